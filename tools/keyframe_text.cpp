/*
 * Builds keyframe text from a track result: a header with the scene's rate and size, one block per
 * target series, then the footer. FormatKeyframeData puts every null block and pin block into one
 * text, while FormatKeyframeFiles gives each non-empty null its own file and all pin blocks one
 * shared file. KeyframeFileNames lists every name those files can take, whether or not a run
 * produced them, and IsKeyframeFileName tests a name against that list.
 */
#include "keyframe_text.h"

#include <algorithm>
#include <cstdio>

#include "json_out.h"
#include "core/output_names.h"

namespace tfx {
namespace {

constexpr const char* kPinFileName = "CC_Power_Pin.txt";

// Fixed notation: the host's keyframe text takes no exponents. A tenth of a thousandth of a
// pixel is far below anything a track can resolve.
std::string FixedNumber(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    std::string out = text;
    // A small negative value such as -0.00001 prints as "-0.0000"; it is written as "0.0000" so
    // zero has one spelling.
    if (out == "-0.0000") out = "0.0000";
    return out;
}

std::string Header(double fps, int32_t width, int32_t height) {
    std::string rate;
    AppendJsonNumber(rate, fps);
    std::string text = "Adobe After Effects 8.0 Keyframe Data\n\n";
    text += "\tUnits Per Second\t" + rate + "\n";
    text += "\tSource Width\t" + std::to_string(width) + "\n";
    text += "\tSource Height\t" + std::to_string(height) + "\n";
    text += "\tSource Pixel Aspect Ratio\t1\n";
    text += "\tComp Pixel Aspect Ratio\t1\n\n";
    return text;
}

constexpr const char* kFooter = "End of Keyframe Data\n";

// Each entry of series.values becomes one tab-separated line: frame, X, Y and, with withZ, a Z
// column that is always 0.0000.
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

void AppendNullBlock(std::string& text, const CornerSeries& null) {
    AppendBlock(text, "Transform\tPosition", true, null);
}

// The pin's blocks in parameter order, each named by its parameter's match name.
void AppendPinBlocks(std::string& text, const TrackRunResult& result) {
    // Indices rather than series are kept because the index also picks the block's name from
    // kPinParamMatchNames.
    std::vector<size_t> corners;
    for (size_t k = 0; k < result.pin.size(); ++k) {
        // A corner counts only when it has keys and a positive paramNumber; the others get no
        // block.
        if (!result.pin[k].values.empty() && result.pin[k].paramNumber > 0) corners.push_back(k);
    }
    // Blocks follow paramNumber, not the corners' order in result.pin.
    std::sort(corners.begin(), corners.end(), [&](size_t a, size_t b) {
        return result.pin[a].paramNumber < result.pin[b].paramNumber;
    });
    for (size_t k : corners) {
        AppendBlock(text, std::string("Effects\tCC Power Pin #1\t") + kPinParamMatchNames[k], false,
                    result.pin[k]);
    }
}

// Uses the same rule as AppendPinBlocks, so the pin file is written exactly when it would hold at
// least one block.
bool HasPinKeys(const TrackRunResult& result) {
    return std::any_of(result.pin.begin(), result.pin.end(), [](const CornerSeries& s) {
        return !s.values.empty() && s.paramNumber > 0;
    });
}

}  // namespace

std::string FormatKeyframeData(const TrackScene& scene, const TrackRunResult& result) {
    std::string text = Header(scene.fps, scene.width, scene.height);
    for (const CornerSeries& null : result.nulls) {
        // Nulls without keys are left out of the combined text.
        if (!null.values.empty()) AppendNullBlock(text, null);
    }
    AppendPinBlocks(text, result);
    return text + kFooter;
}

std::vector<KeyframeFile> FormatKeyframeFiles(const TrackScene& scene,
                                              const TrackRunResult& result) {
    std::vector<KeyframeFile> files;
    for (size_t k = 0; k < result.nulls.size(); ++k) {
        if (result.nulls[k].values.empty()) continue;
        std::string text = Header(scene.fps, scene.width, scene.height);
        AppendNullBlock(text, result.nulls[k]);
        // The null's index into result.nulls also picks its name from kNullNames, so the two are
        // parallel.
        files.push_back({std::string(kNullNames[k]) + ".txt", text + kFooter});
    }
    if (HasPinKeys(result)) {
        // With SwapAB the pin sits on the footage, which is then layer B.
        const bool onFootage = scene.swapAB && scene.pinWidth > 0;
        std::string text = Header(scene.fps, onFootage ? scene.width : scene.pinWidth,
                                  onFootage ? scene.height : scene.pinHeight);
        AppendPinBlocks(text, result);
        files.push_back({kPinFileName, text + kFooter});
    }
    return files;
}

std::vector<std::string> KeyframeFileNames() {
    std::vector<std::string> names;
    // Every null's name is listed, whether it has keys or not, together with the pin file.
    for (const char* null : kNullNames) names.push_back(std::string(null) + ".txt");
    names.emplace_back(kPinFileName);
    return names;
}

bool IsKeyframeFileName(const std::string& name) {
    // The list is rebuilt on each call and searched linearly; it holds one name per null plus one.
    const std::vector<std::string> names = KeyframeFileNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace tfx
