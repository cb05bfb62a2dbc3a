// The Marker Suite: marker values live until their maker disposes of them; a layer's marker
// stream keeps copies (suites_stream.cpp).

#include <cstring>

#include "sim/state.h"
#include "sim/unimplemented.h"

namespace tfx::sim {

namespace {

// Labels 0 through 16 inclusive are accepted, 17 values in all.
constexpr A_long kLabelCount = 16;

// The const is cast away because the store looks markers up by the non-const handle type. The
// const getters go through this too.
Marker* FindMarker(State& s, AEGP_ConstMarkerValP marker) {
    return s.markerValues.Find(const_cast<AEGP_MarkerValP>(marker));
}

// Valid string types lie strictly between `AEGP_MarkerString_NONE` and
// `AEGP_MarkerString_NUMTYPES`.
bool IsStringType(AEGP_MarkerStringType type) {
    return type > AEGP_MarkerString_NONE && type < AEGP_MarkerString_NUMTYPES;
}

// Maps a flag to its field in `Marker`. Any other flag yields `nullptr`, which callers report as
// an unknown flag.
bool* FlagOf(Marker& marker, AEGP_MarkerFlagType flag) {
    if (flag == AEGP_MarkerFlag_NAVIGATION) return &marker.navigation;
    if (flag == AEGP_MarkerFlag_PROTECT_REGION) return &marker.protectRegion;
    return nullptr;
}

const AEGP_MarkerSuite3 kMarkerSuite = [] {
    AEGP_MarkerSuite3 t{};
    t.AEGP_NewMarker = [](AEGP_MarkerValP* marker) -> A_Err {
        return Call("AEGP_NewMarker", [&](State& s) -> A_Err {
            if (marker == nullptr) return s.Bad("null out marker");
            *marker = s.markerValues.Add(s.NextKey(), Marker{});
            return A_Err_NONE;
        });
    };
    t.AEGP_DisposeMarker = [](AEGP_MarkerValP marker) -> A_Err {
        return Call("AEGP_DisposeMarker", [&](State& s) -> A_Err {
            // `Erase` fails for handles never issued or already disposed, so a double dispose is
            // reported.
            if (!s.markerValues.Erase(marker)) return s.Bad("unknown or disposed marker");
            return A_Err_NONE;
        });
    };
    t.AEGP_DuplicateMarker = [](AEGP_MarkerValP marker, AEGP_MarkerValP* copy) -> A_Err {
        return Call("AEGP_DuplicateMarker", [&](State& s) -> A_Err {
            const Marker* found = FindMarker(s, marker);
            if (found == nullptr) return s.Bad("unknown or disposed marker");
            if (copy == nullptr) return s.Bad("null out marker");
            // The copy is taken into a local before `Add`, so the new entry does not depend on
            // `found` staying valid while the store grows.
            const Marker duplicate = *found;
            *copy = s.markerValues.Add(s.NextKey(), duplicate);
            return A_Err_NONE;
        });
    };
    t.AEGP_SetMarkerFlag = [](AEGP_MarkerValP marker, AEGP_MarkerFlagType flag,
                              A_Boolean value) -> A_Err {
        return Call("AEGP_SetMarkerFlag", [&](State& s) -> A_Err {
            Marker* found = FindMarker(s, marker);
            if (found == nullptr) return s.Bad("unknown or disposed marker");
            bool* field = FlagOf(*found, flag);
            if (field == nullptr) return s.Bad("unknown marker flag");
            *field = value != 0;
            return A_Err_NONE;
        });
    };
    t.AEGP_GetMarkerFlag = [](AEGP_ConstMarkerValP marker, AEGP_MarkerFlagType flag,
                              A_Boolean* value) -> A_Err {
        return Call("AEGP_GetMarkerFlag", [&](State& s) -> A_Err {
            Marker* found = FindMarker(s, marker);
            if (found == nullptr) return s.Bad("unknown or disposed marker");
            const bool* field = FlagOf(*found, flag);
            if (field == nullptr) return s.Bad("unknown marker flag");
            // The flag is validated before the output pointer, so an unknown flag is reported
            // first.
            if (value == nullptr) return s.Bad("null out value");
            *value = *field ? 1 : 0;
            return A_Err_NONE;
        });
    };
    t.AEGP_GetMarkerString = [](AEGP_PluginID plugin, AEGP_ConstMarkerValP marker,
                                AEGP_MarkerStringType type, AEGP_MemHandle* text) -> A_Err {
        return Call("AEGP_GetMarkerString", [&](State& s) -> A_Err {
            if (A_Err err = s.CheckPlugin(plugin)) return err;
            const Marker* found = FindMarker(s, marker);
            if (found == nullptr) return s.Bad("unknown or disposed marker");
            if (!IsStringType(type)) return s.Bad("unknown marker string type");
            if (text == nullptr) return s.Bad("null out handle");
            // UTF-16 with its terminator, as the host gives it.
            const std::u16string& value = found->strings[static_cast<size_t>(type)];
            // The buffer is zero-filled and one unit longer than the text, so its last two bytes
            // form the terminator. "Hi" becomes 6 bytes.
            std::vector<char> bytes((value.size() + 1) * sizeof(char16_t), '\0');
            std::memcpy(bytes.data(), value.data(), value.size() * sizeof(char16_t));
            *text = NewMemHandle(s, std::move(bytes));
            return A_Err_NONE;
        });
    };
    t.AEGP_SetMarkerString = [](AEGP_MarkerValP marker, AEGP_MarkerStringType type,
                                const A_u_short* text, A_long length) -> A_Err {
        return Call("AEGP_SetMarkerString", [&](State& s) -> A_Err {
            Marker* found = FindMarker(s, marker);
            if (found == nullptr) return s.Bad("unknown or disposed marker");
            if (!IsStringType(type)) return s.Bad("unknown marker string type");
            if (length < 0) return s.Bad("negative length");
            // Null text is allowed when the length is 0 and yields an empty string.
            if (text == nullptr && length > 0) return s.Bad("null text");
            // Exactly `length` characters: the host reads no further, terminator or not.
            std::u16string value(static_cast<size_t>(length), u'\0');
            // Each `A_u_short` is copied into one `char16_t` unit, with no decoding.
            for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<char16_t>(text[i]);
            found->strings[static_cast<size_t>(type)] = std::move(value);
            return A_Err_NONE;
        });
    };
    t.AEGP_SetMarkerDuration = [](AEGP_MarkerValP marker, const A_Time* duration) -> A_Err {
        return Call("AEGP_SetMarkerDuration", [&](State& s) -> A_Err {
            Marker* found = FindMarker(s, marker);
            if (found == nullptr) return s.Bad("unknown or disposed marker");
            if (duration == nullptr) return s.Bad("null duration");
            // A zero duration is accepted; only scale 0 and negative values are rejected.
            if (duration->scale == 0) return s.Bad("duration with scale 0");
            if (duration->value < 0) return s.Bad("negative duration");
            found->duration = *duration;
            return A_Err_NONE;
        });
    };
    t.AEGP_GetMarkerDuration = [](AEGP_ConstMarkerValP marker, A_Time* duration) -> A_Err {
        return Call("AEGP_GetMarkerDuration", [&](State& s) -> A_Err {
            const Marker* found = FindMarker(s, marker);
            if (found == nullptr) return s.Bad("unknown or disposed marker");
            if (duration == nullptr) return s.Bad("null out duration");
            *duration = found->duration;
            return A_Err_NONE;
        });
    };
    t.AEGP_SetMarkerLabel = [](AEGP_MarkerValP marker, A_long label) -> A_Err {
        return Call("AEGP_SetMarkerLabel", [&](State& s) -> A_Err {
            Marker* found = FindMarker(s, marker);
            if (found == nullptr) return s.Bad("unknown or disposed marker");
            // Accepts 0 through `kLabelCount`, so 16 passes and 17 fails.
            if (label < 0 || label > kLabelCount) return s.Bad("label outside 0 to 16");
            found->label = label;
            return A_Err_NONE;
        });
    };
    t.AEGP_GetMarkerLabel = [](AEGP_ConstMarkerValP marker, A_long* label) -> A_Err {
        return Call("AEGP_GetMarkerLabel", [&](State& s) -> A_Err {
            const Marker* found = FindMarker(s, marker);
            if (found == nullptr) return s.Bad("unknown or disposed marker");
            if (label == nullptr) return s.Bad("null out label");
            *label = found->label;
            return A_Err_NONE;
        });
    };
    FillUnimplemented(t);
    return t;
}();

}  // namespace

void AddMarkerSuites(SuiteMap& suites) {
    suites[{kAEGPMarkerSuite, kAEGPMarkerSuiteVersion3}] = &kMarkerSuite;
}

}  // namespace tfx::sim
