/*
 * Builds the run's JSON report as text. RunHeader writes the scene, settings, messages, missing
 * frames, suspect index and corner-mode notes. FormatTrackJson then streams one per_frame object
 * at a time through `put`, so the whole report is never held at once. The per-frame entries merge
 * two lists that are both in composition order, the sequence's files and the run's records. A
 * frame can therefore have a record, a file or both, and a missing side shows as "skipped" or as a
 * null source.
 */
#include "tools/track/track_json.h"

#include <algorithm>
#include <limits>

#include "core/output_names.h"
#include "core/track/suspect_judge.h"
#include "tools/io/json_out.h"
#include "tools/track/track_plan.h"
#include "tools/track/track_run.h"

namespace tfx {
namespace {

void AppendPoint(std::string& out, const Point2d& point) {
    out += '[';
    AppendJsonNumber(out, point.x);
    out += ", ";
    AppendJsonNumber(out, point.y);
    out += ']';
}

// Frames are printed one by one, not grouped into spans.
void AppendFrames(std::string& out, const std::vector<int64_t>& frames) {
    out += '[';
    for (size_t i = 0; i < frames.size(); ++i) {
        out += (i == 0 ? "" : ", ") + std::to_string(frames[i]);
    }
    out += ']';
}

// "suspect_frames": {"border": [3, 4], ...}, every kind listed.
void AppendSuspectIndex(std::string& out, const TrackRun& run) {
    out += ",\n  \"suspect_frames\": {";
    bool firstKind = true;
    // Every kind appears, with an empty list if need be, so the object always has the same keys.
    for (SuspectKind kind : kSuspectKinds) {
        const std::vector<int64_t> frames = FramesSuspectOf(run, kind);
        out += firstKind ? "" : ", ";
        firstKind = false;
        AppendJsonString(out, SuspectKindKey(kind));
        out += ": ";
        AppendFrames(out, frames);
    }
    out += "}";
}

// ["UL", "LR"]: the corners of a note's mask.
void AppendCorners(std::string& out, uint8_t mask) {
    out += '[';
    bool first = true;
    for (int k = 0; k < kCornerCount; ++k) {
        // Bit k of the mask stands for corner k.
        if ((mask & (1u << k)) == 0) continue;
        out += first ? "\"" : ", \"";
        out += std::string(kCornerLabels[k]) + "\"";
        first = false;
    }
    out += ']';
}

// {"kind": ..., "corners": [...], "figure": ..., "reason": ...}
template <class Note, class KeyOf>
void AppendNotes(std::string& out, const char* key, const std::vector<Note>& notes, KeyOf keyOf) {
    // An empty list leaves its key out entirely, unlike the suspect index.
    if (notes.empty()) return;
    out += std::string(", \"") + key + "\": [";
    for (size_t i = 0; i < notes.size(); ++i) {
        out += i == 0 ? "{\"kind\": " : ", {\"kind\": ";
        AppendJsonString(out, keyOf(notes[i].kind));
        out += ", \"corners\": ";
        AppendCorners(out, notes[i].corners);
        out += ", \"figure\": ";
        AppendJsonNumber(out, notes[i].figure);
        out += ", \"reason\": ";
        AppendJsonString(out, notes[i].reason);
        out += "}";
    }
    out += "]";
}

void AppendRecord(std::string& out, const TrackPlan& plan, const FrameRecord& record) {
    const char* why = SkipReason(record.outcome);
    // An empty SkipReason means the frame was not skipped, and the key is omitted.
    if (*why != '\0') {
        out += ", \"skipped\": ";
        AppendJsonString(out, why);
    }
    if (record.outcome == FrameOutcome::kTracked) {
        // Composition corners appear only with nulls, and layer B corners only with the pin
        // applied.
        if (plan.nulls) {
            out += ", \"composition\": {";
            for (int k = 0; k < kCornerCount; ++k) {
                out += std::string(k == 0 ? "\"" : ", \"") + kCornerLabels[k] + "\": ";
                AppendPoint(out, record.composition.p[k]);
            }
            out += "}";
        }
        if (plan.pinApplied) {
            out += ", \"layer_b\": {";
            for (int slot = 0; slot < kOutputCorners; ++slot) {
                out += slot == 0 ? "" : ", ";
                AppendJsonString(out, kPinParamNames[slot]);
                out += ": ";
                AppendPoint(out, record.layerB.p[slot]);
            }
            out += "}";
        }
        // Layer A pixels, for the corners of both spaces.
        out += ", \"uncertainty_px\": {";
        for (int k = 0; k < kCornerCount; ++k) {
            out += std::string(k == 0 ? "\"" : ", \"") + kCornerLabels[k] + "\": ";
            AppendJsonNumber(out, record.uncertainty[k].px);
        }
        out += "}";
        // The sub-pixel outcome is written only for frames that kept pixel-level corners.
        if (record.pixelLevel) {
            out += ", \"subpixel\": ";
            AppendJsonString(out, SubpixelOutcomeText(record.subpixel));
        }
    }
    AppendNotes(out, "suspect", record.suspect, SuspectKindKey);
    AppendNotes(out, "info", record.info, InfoKindKey);
}

// Without sub-pixel corners, the blur's push is the mode's known bias: said once, not flagged.
// With them, the frames that kept their pixel-level corners.
void AppendCornerModeNotes(std::string& out, const TrackPlan& plan, const TrackRun& run) {
    const BlurNotice blur = PixelLevelBlurNotice(run);
    out += ",\n  \"pixel_level_blur\": ";
    // The key is null when no frame shows the blur's push.
    if (blur.frames.empty()) {
        out += "null";
    } else {
        out += "{\"most_px\": ";
        AppendJsonNumber(out, blur.mostPx);
        out += ", \"frames\": ";
        AppendFrames(out, blur.frames);
        out += ", \"note\": ";
        AppendJsonString(out, PixelLevelBlurText(blur));
        out += "}";
    }
    // This key appears only when sub-pixel corners are on, and may hold an empty array.
    if (plan.options.Setting(kSubpixelCornersSetting) != 0) {
        std::vector<int64_t> kept;
        for (const FrameRecord& record : run.records) {
            if (record.pixelLevel) kept.push_back(record.planned.frame);
        }
        out += ",\n  \"pixel_level_corners\": ";
        AppendFrames(out, kept);
    }
}

// The run as a whole: the scene, the settings, what was said, and the frames in doubt.
std::string RunHeader(const TrackPlan& plan, const TrackRun& run) {
    const TrackOptions& options = plan.options;
    std::string out = "{\n  \"frames\": " + std::to_string(plan.compFrames);
    out += ",\n  \"width\": " + std::to_string(plan.width);
    out += ",\n  \"height\": " + std::to_string(plan.height);
    out += ",\n  \"fps\": ";
    AppendJsonNumber(out, plan.fps);
    out += ",\n  \"settings\": {";
    for (size_t i = 0; i < kSettingCount; ++i) {
        out += i == 0 ? "" : ", ";
        AppendJsonString(out, kSettingSpecs[i].key);
        out += ": " + std::to_string(SettingValue(options.settings, i));
    }
    out += "},\n  \"language\": ";
    // Any language other than Japanese is reported as "en".
    out += options.language == kLanguageJapanese ? "\"ja\"" : "\"en\"";
    out += ",\n  \"composition_space\": \"layer A pixels: frame top-left corner at (0, 0)\"";
    out += ",\n  \"static_values\": ";
    out += plan.staticValues ? "true" : "false";
    out += ",\n  \"canceled\": ";
    out += run.canceled ? "true" : "false";
    out += ",\n  \"tracked_frames\": " + std::to_string(run.loop.tracked);
    out += ",\n  \"messages\": [";
    for (size_t i = 0; i < run.messages.size(); ++i) {
        out += i == 0 ? "" : ", ";
        AppendJsonString(out, run.messages[i]);
    }
    out += "]";
    // Composition frames without a file, first and last of each run.
    out += ",\n  \"missing_frames\": [";
    const FrameSequence& sequence = plan.sequence;
    for (size_t i = 0; i < sequence.gaps.size(); ++i) {
        out += i == 0 ? "[" : ", [";
        // Gap bounds are file numbers; subtracting firstNumber gives composition frames, so with
        // firstNumber 1001 a gap 1004-1005 becomes [3, 4].
        out += std::to_string(sequence.gaps[i].first - sequence.firstNumber) + ", " +
               std::to_string(sequence.gaps[i].last - sequence.firstNumber) + "]";
    }
    out += "]";
    out += ",\n  \"suspect_tolerance_px\": ";
    AppendJsonNumber(out, options.suspectTolerance);
    AppendSuspectIndex(out, run);
    AppendCornerModeNotes(out, plan, run);
    // Overlays in the folder that are not this run's: the folder is not one run's set.
    if (!options.overlay.empty()) {
        out += ",\n  \"stray_overlays\": [";
        for (size_t i = 0; i < run.strayOverlays.size(); ++i) {
            out += i == 0 ? "" : ", ";
            AppendJsonString(out, run.strayOverlays[i]);
        }
        out += "]";
    }
    return out;
}

}  // namespace

void FormatTrackJson(const TrackPlan& plan, const TrackRun& run, const TextPut& put) {
    std::string out = RunHeader(plan, run);
    out += ",\n  \"per_frame\": [";
    // The header is sent before any record, so only one frame's object is built at a time.
    put(out);

    // Every frame with a file or analysed, in composition order: the files and the records are
    // both in that order.
    const FrameSequence& sequence = plan.sequence;
    size_t file = 0;
    size_t next = 0;
    bool first = true;
    while (file < sequence.frames.size() || next < run.records.size()) {
        const int64_t fileFrame = file < sequence.frames.size()
                                      ? plan.FrameOfFile(file)
                                      : std::numeric_limits<int64_t>::max();
        const int64_t recordFrame = next < run.records.size() ? run.records[next].planned.frame
                                                              : std::numeric_limits<int64_t>::max();
        // An exhausted list gives the int64 maximum, so the smaller frame is always the one still
        // pending. With files at 0-2 and records at 1-3, frame 0 has only a file, frames 1-2 have
        // both, and frame 3 has a null source.
        const int64_t frame = std::min(fileFrame, recordFrame);
        out = first ? "\n    {" : ",\n    {";
        first = false;
        out += "\"frame\": " + std::to_string(frame);
        if (recordFrame == frame) {
            AppendRecord(out, plan, run.records[next++]);
        } else {
            out += ", \"skipped\": ";
            // A frame with only a file reads as outside the range once the run started, and
            // otherwise as having nothing to output.
            AppendJsonString(out, run.started ? "outside the analysis range" : "nothing to output");
        }
        out += ", \"source\": ";
        if (fileFrame == frame) {
            AppendJsonString(out, sequence.frames[file++].path);
        } else {
            out += "null";
        }
        out += "}";
        put(out);
    }
    // An empty per_frame list closes on the same line as its bracket.
    put(first ? "]\n}\n" : "\n  ]\n}\n");
}

}  // namespace tfx
