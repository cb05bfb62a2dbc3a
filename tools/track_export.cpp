/*
 * Builds the JSON record of a track run as one string, escaping names and numbers through
 * AppendJsonString and AppendJsonNumber. FormatTrackJson writes the run-level fields first: size,
 * rate, settings, flags and messages. An index of suspect frames by kind follows when notes are
 * given. Then comes one object per frame with its skip reason, the null corners, the layer B pin
 * corners, its notes and its source path. The helpers in the anonymous namespace only append to
 * the string the caller passes in.
 */
#include "track_export.h"

#include <algorithm>
#include <cstdio>

#include "json_out.h"

namespace tfx {
namespace {

// Index k here matches result.nulls[k], so each null's series is labelled by its corner.
constexpr std::array<const char*, 4> kCornerLabels = {"UL", "UR", "LR", "LL"};

void AppendPoint(std::string& out, const std::array<double, 2>& point) {
    out += '[';
    AppendJsonNumber(out, point[0]);
    out += ", ";
    AppendJsonNumber(out, point[1]);
    out += ']';
}

// "suspect_frames": {"border": [3, 4], ...}, every kind listed.
void AppendSuspectIndex(std::string& out, const std::vector<std::vector<SuspectNote>>& notes) {
    // The leading comma is there because this block always follows the "messages" array.
    out += ",\n  \"suspect_frames\": {";
    bool firstKind = true;
    // Every kind gets a key, even with an empty list, so a reader can look up any kind without
    // checking that it exists.
    for (SuspectKind kind : kSuspectKinds) {
        out += firstKind ? "" : ", ";
        firstKind = false;
        AppendJsonString(out, SuspectKindKey(kind));
        out += ": [";
        bool firstFrame = true;
        for (size_t i = 0; i < notes.size(); ++i) {
            // A frame is listed once per kind, however many notes of that kind it has: with notes
            // {[], [border], [border, border]} the border list is [1, 2].
            if (std::none_of(notes[i].begin(), notes[i].end(),
                             [&](const SuspectNote& n) { return n.kind == kind; })) {
                continue;
            }
            out += (firstFrame ? "" : ", ") + std::to_string(i);
            firstFrame = false;
        }
        out += "]";
    }
    out += "}";
}

void AppendSuspectNotes(std::string& out, const std::vector<SuspectNote>& notes) {
    // Frames without notes get no "suspect" key at all, not an empty array.
    if (notes.empty()) return;
    out += ", \"suspect\": [";
    for (size_t i = 0; i < notes.size(); ++i) {
        out += i == 0 ? "{\"kind\": " : ", {\"kind\": ";
        AppendJsonString(out, SuspectKindKey(notes[i].kind));
        out += ", \"reason\": ";
        AppendJsonString(out, notes[i].reason);
        out += "}";
    }
    out += "]";
}

}  // namespace

std::string FormatTrackJson(const TrackScene& scene, const TrackRunResult& result,
                            const std::vector<std::vector<SuspectNote>>* suspects) {
    // The frame count comes from the run, and the per-frame loop below uses it, so result.skipped
    // must have at least this many entries.
    std::string out = "{\n  \"frames\": " + std::to_string(result.frameCount);
    out += ",\n  \"width\": " + std::to_string(scene.width);
    out += ",\n  \"height\": " + std::to_string(scene.height);
    out += ",\n  \"fps\": ";
    AppendJsonNumber(out, scene.fps);
    out += ",\n  \"settings\": {";
    // Settings keep the order of scene.prefs, and every value is written as a JSON string.
    for (size_t i = 0; i < scene.prefs.size(); ++i) {
        out += i == 0 ? "" : ", ";
        AppendJsonString(out, scene.prefs[i].first);
        out += ": ";
        AppendJsonString(out, scene.prefs[i].second);
    }
    out += "},\n  \"composition_space\": \"layer A pixels: frame top-left corner at (0, 0)\"";
    out += ",\n  \"static_values\": ";
    out += result.staticValues ? "true" : "false";
    out += ",\n  \"canceled\": ";
    out += result.canceled ? "true" : "false";
    out += ",\n  \"tracked_frames\": " + std::to_string(result.trackedFrames);
    out += ",\n  \"messages\": [";
    for (size_t i = 0; i < result.messages.size(); ++i) {
        out += i == 0 ? "" : ", ";
        AppendJsonString(out, result.messages[i]);
    }
    out += "]";
    if (suspects != nullptr) AppendSuspectIndex(out, *suspects);
    out += ",\n  \"per_frame\": [";
    for (int frame = 0; frame < result.frameCount; ++frame) {
        out += frame == 0 ? "\n    {" : ",\n    {";
        out += "\"frame\": " + std::to_string(frame);
        // An empty reason marks a tracked frame, and then the "skipped" key is left out.
        const std::string& why = result.skipped[static_cast<size_t>(frame)];
        if (!why.empty()) {
            out += ", \"skipped\": ";
            AppendJsonString(out, why);
        }
        std::string comp;
        // Corners without a value at this frame are left out, and with none at all the
        // "composition" object is omitted.
        for (size_t k = 0; k < 4; ++k) {
            const auto it = result.nulls[k].values.find(frame);
            if (it == result.nulls[k].values.end()) continue;
            comp += comp.empty() ? "" : ", ";
            comp += std::string("\"") + kCornerLabels[k] + "\": ";
            AppendPoint(comp, it->second);
        }
        if (!comp.empty()) out += ", \"composition\": {" + comp + "}";
        std::string pin;
        for (const CornerSeries& series : result.pin) {
            const auto it = series.values.find(frame);
            if (it == series.values.end()) continue;
            pin += pin.empty() ? "" : ", ";
            AppendJsonString(pin, series.name);
            pin += ": ";
            AppendPoint(pin, it->second);
        }
        // As with the composition corners, the key appears only if some pin series has a value at
        // this frame.
        if (!pin.empty()) out += ", \"layer_b\": {" + pin + "}";
        const auto index = static_cast<size_t>(frame);
        // When the notes list is shorter than the run, the later frames simply get no notes.
        if (suspects != nullptr && index < suspects->size()) {
            AppendSuspectNotes(out, (*suspects)[index]);
        }
        // A frame with no path, or one beyond the list, gets "source": null.
        const std::string source = index < scene.framePaths.size() ? scene.framePaths[index] : "";
        out += ", \"source\": ";
        if (source.empty()) {
            out += "null";
        } else {
            AppendJsonString(out, source);
        }
        out += "}";
    }
    // With no frames the array closes on the same line as "[]"; otherwise the bracket goes on its
    // own line after the last frame.
    out += result.frameCount > 0 ? "\n  ]\n}\n" : "]\n}\n";
    return out;
}

}  // namespace tfx
