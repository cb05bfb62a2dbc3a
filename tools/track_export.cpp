#include "track_export.h"

#include <algorithm>
#include <cstdio>

#include "json_out.h"

namespace tfx {
namespace {

constexpr std::array<const char*, 4> kCornerLabels = {"UL", "UR", "LR", "LL"};

// Fixed notation: the host's keyframe text takes no exponents. A tenth of a thousandth of a
// pixel is far below anything a track can resolve.
std::string FixedNumber(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    std::string out = text;
    if (out == "-0.0000") out = "0.0000";
    return out;
}

std::string Rate(double fps) {
    std::string out;
    AppendJsonNumber(out, fps);
    return out;
}

void AppendBlock(std::string& text, const std::string& title, bool withZ,
                 const CornerSeries& series) {
    text += title + "\n";
    text += withZ ? "\tFrame\tX pixels\tY pixels\tZ pixels\n" : "\tFrame\tX pixels\tY pixels\n";
    for (const auto& [frame, value] : series.values) {
        text += "\t" + std::to_string(frame) + "\t" + FixedNumber(value[0]) + "\t" +
                FixedNumber(value[1]);
        if (withZ) text += "\t" + FixedNumber(0.0);
        text += "\n";
    }
    text += "\n";
}

void AppendPoint(std::string& out, const std::array<double, 2>& point) {
    out += '[';
    AppendJsonNumber(out, point[0]);
    out += ", ";
    AppendJsonNumber(out, point[1]);
    out += ']';
}

}  // namespace

std::string FormatKeyframeData(const TrackScene& scene, const TrackRunResult& result) {
    std::string text = "Adobe After Effects 8.0 Keyframe Data\n\n";
    text += "\tUnits Per Second\t" + Rate(scene.fps) + "\n";
    text += "\tSource Width\t" + std::to_string(scene.width) + "\n";
    text += "\tSource Height\t" + std::to_string(scene.height) + "\n";
    text += "\tSource Pixel Aspect Ratio\t1\n";
    text += "\tComp Pixel Aspect Ratio\t1\n\n";
    for (const CornerSeries& null : result.nulls) {
        if (!null.values.empty()) AppendBlock(text, "Transform\tPosition", true, null);
    }
    std::vector<const CornerSeries*> pins;
    for (const CornerSeries& pin : result.pin) {
        if (!pin.values.empty() && pin.paramNumber > 0) pins.push_back(&pin);
    }
    std::sort(pins.begin(), pins.end(), [](const CornerSeries* a, const CornerSeries* b) {
        return a->paramNumber < b->paramNumber;
    });
    for (const CornerSeries* pin : pins) {
        AppendBlock(
            text,
            "Effects\tCC Power Pin #1\t" + pin->name + " #" + std::to_string(pin->paramNumber),
            false, *pin);
    }
    text += "End of Keyframe Data\n";
    return text;
}

std::string FormatTrackJson(const TrackScene& scene, const TrackRunResult& result) {
    std::string out = "{\n  \"frames\": " + std::to_string(result.frameCount);
    out += ",\n  \"width\": " + std::to_string(scene.width);
    out += ",\n  \"height\": " + std::to_string(scene.height);
    out += ",\n  \"fps\": ";
    AppendJsonNumber(out, scene.fps);
    out += ",\n  \"settings\": {";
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
    out += "],\n  \"per_frame\": [";
    for (int frame = 0; frame < result.frameCount; ++frame) {
        out += frame == 0 ? "\n    {" : ",\n    {";
        out += "\"frame\": " + std::to_string(frame);
        const std::string& why = result.skipped[static_cast<size_t>(frame)];
        if (!why.empty()) {
            out += ", \"skipped\": ";
            AppendJsonString(out, why);
        }
        std::string comp;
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
        if (!pin.empty()) out += ", \"layer_b\": {" + pin + "}";
        const auto index = static_cast<size_t>(frame);
        const std::string source = index < scene.framePaths.size() ? scene.framePaths[index] : "";
        out += ", \"source\": ";
        if (source.empty()) {
            out += "null";
        } else {
            AppendJsonString(out, source);
        }
        out += "}";
    }
    out += result.frameCount > 0 ? "\n  ]\n}\n" : "]\n}\n";
    return out;
}

}  // namespace tfx
