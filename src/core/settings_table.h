#pragma once
// The nine settings as stored in the host's preferences: key, default and range, in the order
// they are read, and the record a run reads them into. The plug-in, the `tetrafix` program and
// the settings panel all take them from here, so none of them can drift from the others; the
// detector, continuity and the analysis range take their values' names from here. No host
// types, so tools include it too.
#include <cstddef>
#include <cstdint>

namespace tfx {

// The TargetShape setting's values.
inline constexpr int32_t kTargetShapeBoundary = 0;
inline constexpr int32_t kTargetShapeRowExtent = 1;
// The AnalyzeRange setting's values.
inline constexpr int32_t kRangeComposition = 0;
inline constexpr int32_t kRangeWorkArea = 1;
inline constexpr int32_t kRangeCurrentFrame = 2;
// The TrackingMode setting's values.
inline constexpr int32_t kTrackByCentroid = 0;
inline constexpr int32_t kTrackByFit = 1;

enum class SettingKind { kChoice, kNumber, kSwitch };

struct SettingSpec {
    const char* key;
    SettingKind kind;
    int32_t defaultValue;
    int32_t minimum;
    int32_t maximum;
    // A stored value is clamped to [minimum, readMaximum]; one above maximum then falls back to
    // the default (a stored TargetShape of 2 means the boundary shape, not the row extent).
    int32_t readMaximum;
};

enum SettingIndex : size_t {
    kTargetShapeSetting,
    kAlphaThresholdSetting,
    kAnalyzeRangeSetting,
    kTrackingModeSetting,
    kCreateCornerNullsSetting,
    kPowerPinOrientationSetting,
    kSwapABSetting,
    kSubpixelCornersSetting,
    kMarkSuspectFramesSetting,
    kSettingCount
};

inline constexpr SettingSpec kSettingSpecs[kSettingCount] = {
    {"TargetShape", SettingKind::kChoice, kTargetShapeBoundary, 0, 1, 2},
    {"AlphaThreshold", SettingKind::kNumber, 16, 1, 255, 255},
    {"AnalyzeRange", SettingKind::kChoice, kRangeComposition, 0, 2, 2},
    {"TrackingMode", SettingKind::kChoice, kTrackByCentroid, 0, 1, 1},
    {"CreateCornerNulls", SettingKind::kSwitch, 1, 0, 1, 1},
    {"PowerPinOrientation", SettingKind::kNumber, 0, -90, 180, 180},
    {"SwapAB", SettingKind::kSwitch, 0, 0, 1, 1},
    {"SubpixelCorners", SettingKind::kSwitch, 0, 0, 1, 1},
    {"MarkSuspectFrames", SettingKind::kSwitch, 1, 0, 1, 1},
};

// What the plug-in makes of a stored integer (already saturated to 32 bits).
constexpr int32_t ClampSetting(const SettingSpec& spec, int64_t stored) {
    int64_t value = stored < spec.minimum ? spec.minimum : stored;
    if (value > spec.readMaximum) value = spec.readMaximum;
    if (value > spec.maximum) value = spec.defaultValue;
    return static_cast<int32_t>(value);
}

// A run's settings; field names match the preference keys they come from.
struct TrackSettings {
    int32_t TargetShape = kSettingSpecs[kTargetShapeSetting].defaultValue;
    int32_t AlphaThreshold = kSettingSpecs[kAlphaThresholdSetting].defaultValue;
    int32_t AnalyzeRange = kSettingSpecs[kAnalyzeRangeSetting].defaultValue;
    int32_t TrackingMode = kSettingSpecs[kTrackingModeSetting].defaultValue;
    bool CreateCornerNulls = kSettingSpecs[kCreateCornerNullsSetting].defaultValue != 0;
    bool SwapAB = kSettingSpecs[kSwapABSetting].defaultValue != 0;
    int32_t PowerPinOrientation =
        kSettingSpecs[kPowerPinOrientationSetting].defaultValue;  // degrees
    bool SubpixelCorners = kSettingSpecs[kSubpixelCornersSetting].defaultValue != 0;
    // Layer markers at the frames the track's judge doubts.
    bool MarkSuspectFrames = kSettingSpecs[kMarkSuspectFramesSetting].defaultValue != 0;
};

// The one mapping between the table's rows and the record's fields. An index past the table is
// ignored (and reads 0).
void SetSetting(TrackSettings& settings, size_t index, int32_t value);
int32_t SettingValue(const TrackSettings& settings, size_t index);

}  // namespace tfx
