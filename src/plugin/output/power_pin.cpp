#include "plugin/output/power_pin.h"

#include <cstddef>
#include <utility>

#include "plugin/host/plugin_globals.h"
#include "core/output_names.h"

namespace tfx {

namespace {

// The host starts and ends its list of installed effects with key 0.
constexpr AEGP_InstalledEffectKey kNoInstalledEffect = 0;

static_assert(kOutputCorners == kCornerCount);
// The effect's own parameter order is Top Left, Top Right, Bottom Left, Bottom Right.
constexpr int kSlotByPointOrder[kCornerCount] = {0, 1, 3, 2};

char FoldCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Case-insensitive (A-Z only) substring test. The text is read only up to its capacity, so a name
// the host left unterminated cannot run past its buffer.
bool NameContains(const char* text, std::size_t capacity, const char* pattern) {
    std::size_t length = 0;
    while (length < capacity && text[length] != '\0') ++length;
    if (length == 0) return false;
    std::size_t patternLength = 0;
    while (pattern[patternLength] != '\0') ++patternLength;
    if (patternLength > length) return false;
    for (std::size_t start = 0; start + patternLength <= length; ++start) {
        std::size_t i = 0;
        while (i < patternLength && FoldCase(text[start + i]) == FoldCase(pattern[i])) ++i;
        if (i == patternLength) return true;
    }
    return false;
}

// A host error is returned as is; a stream that came back with it is still owned and released.
A_Err GetParamStream(const AEGP_StreamSuite2& streams, AEGP_EffectRefH effect, A_long index,
                     OwnedStream& stream) {
    return streams.AEGP_GetNewEffectStreamByIndex(Globals().pluginId, effect, index, stream.Out());
}

bool AllFilled(const std::array<OwnedStream, kCornerCount>& slots) {
    for (const OwnedStream& s : slots) {
        if (!s) return false;
    }
    return true;
}

bool ResolveByName(SuiteScope& scope, const AEGP_StreamSuite2& streams, AEGP_EffectRefH effect,
                   A_long count, std::array<OwnedStream, kCornerCount>& slots) {
    for (A_long i = 1; i < count; ++i) {
        OwnedStream stream(scope);
        if (GetParamStream(streams, effect, i, stream) != A_Err_NONE) break;
        if (!stream) continue;
        A_char name[AEGP_MAX_STREAM_NAME_SIZE] = {};
        streams.AEGP_GetStreamName(stream.Get(), 1, name);
        for (int slot = 0; slot < kCornerCount; ++slot) {
            if (!slots[slot] && NameContains(name, sizeof name, kPinParamNames[slot])) {
                slots[slot] = std::move(stream);
                break;
            }
        }
        // A stream no row took is disposed as it goes out of scope.
    }
    return AllFilled(slots);
}

bool ResolveByType(SuiteScope& scope, const AEGP_StreamSuite2& streams, AEGP_EffectRefH effect,
                   A_long count, std::array<OwnedStream, kCornerCount>& slots) {
    std::array<OwnedStream, kCornerCount> points = BoundOwners<OwnedStream, kCornerCount>(scope);
    int kept = 0;
    for (A_long i = 1; i < count && kept < kCornerCount; ++i) {
        OwnedStream stream(scope);
        if (GetParamStream(streams, effect, i, stream) != A_Err_NONE) break;
        if (!stream) continue;
        AEGP_StreamType type = AEGP_StreamType_NO_DATA;
        streams.AEGP_GetStreamType(stream.Get(), &type);
        if (type == AEGP_StreamType_TwoD_SPATIAL) points[kept++] = std::move(stream);
    }
    if (kept < kCornerCount) return false;
    for (int n = 0; n < kCornerCount; ++n) slots[kSlotByPointOrder[n]] = std::move(points[n]);
    return true;
}

}  // namespace

bool FindPowerPinEffect(SuiteScope& scope, AEGP_InstalledEffectKey& key) {
    const auto& effects = scope.Get<AEGP_EffectSuite4>();
    AEGP_InstalledEffectKey current = kNoInstalledEffect;
    for (;;) {
        AEGP_InstalledEffectKey next = kNoInstalledEffect;
        if (effects.AEGP_GetNextInstalledEffect(current, &next) != A_Err_NONE ||
            next == kNoInstalledEffect) {
            return false;
        }
        A_char name[AEGP_MAX_EFFECT_NAME_SIZE] = {};
        A_char matchName[AEGP_MAX_EFFECT_MATCH_NAME_SIZE] = {};
        effects.AEGP_GetEffectName(next, name);
        effects.AEGP_GetEffectMatchName(next, matchName);
        if (NameContains(name, sizeof name, kPowerPinEffectName) ||
            NameContains(matchName, sizeof matchName, kPowerPinEffectName)) {
            key = next;
            return true;
        }
        current = next;
    }
}

bool ApplyPowerPin(SuiteScope& scope, AEGP_LayerH layerB, CornerOutputs& outputs,
                   PowerPinOutcome& outcome) {
    outcome = PowerPinOutcome{};
    outputs.powerPinApplied = false;
    outputs.powerPinEffect.Reset();
    for (OwnedStream& s : outputs.pinCornerStreams) s.Reset();

    AEGP_InstalledEffectKey key = kNoInstalledEffect;
    if (!FindPowerPinEffect(scope, key)) {
        outcome.notFound = true;
        return false;
    }
    const auto& effects = scope.Get<AEGP_EffectSuite4>();
    // Taken before the effect is applied, so that a missing suite cannot strand it on the layer.
    const auto& streams = scope.Get<AEGP_StreamSuite2>();

    OwnedEffect& effect = outputs.powerPinEffect;
    // Streams are bound where the outputs release, which may outlive this call's scope; that
    // scope too must hold the stream suite before the effect exists.
    SuiteScope& owners = effect.Scope();
    owners.Get<AEGP_StreamSuite2>();
    // Always a new instance: one already on layer B is left as it is.
    if (effects.AEGP_ApplyEffect(Globals().pluginId, layerB, key, effect.Out()) != A_Err_NONE ||
        !effect) {
        effect.Reset();
        return false;
    }
    A_long effectCount = 0;
    if (effects.AEGP_GetLayerNumEffects(layerB, &effectCount) == A_Err_NONE && effectCount > 0) {
        outcome.effectIndex = effectCount - 1;
    }

    A_long paramCount = 0;
    if (streams.AEGP_GetEffectNumParamStreams(effect.Get(), &paramCount) != A_Err_NONE) {
        paramCount = 0;
    }
    auto& slots = outputs.pinCornerStreams;
    bool resolved = ResolveByName(owners, streams, effect.Get(), paramCount, slots);
    if (!resolved) {
        for (OwnedStream& s : slots) s.Reset();
        resolved = ResolveByType(owners, streams, effect.Get(), paramCount, slots);
    }
    if (resolved) {
        outputs.powerPinApplied = true;
        return true;
    }

    for (OwnedStream& s : slots) s.Reset();
    effects.AEGP_DeleteLayerEffect(effect.Get());
    effect.Reset();
    outcome.effectIndex = -1;
    return false;
}

}  // namespace tfx
