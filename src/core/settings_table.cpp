/*
 * Maps the settings table's row indices onto TrackSettings fields through one switch, so writing
 * and reading by index agree on which field each row names.
 */
#include "core/settings_table.h"

#include <type_traits>

namespace tfx {
namespace {

// Calls use(field) with the record's field of the table's row `index`; nothing past the table.
template <class Settings, class Use>
void WithField(Settings& s, size_t index, Use use) {
    // Each case hands the field itself to use, so a generic lambda sees its real type, bool or
    // int32_t.
    switch (index) {
        case kTargetShapeSetting:
            return use(s.TargetShape);
        case kAlphaThresholdSetting:
            return use(s.AlphaThreshold);
        case kAnalyzeRangeSetting:
            return use(s.AnalyzeRange);
        case kTrackingModeSetting:
            return use(s.TrackingMode);
        case kCreateCornerNullsSetting:
            return use(s.CreateCornerNulls);
        case kPowerPinOrientationSetting:
            return use(s.PowerPinOrientation);
        case kSwapABSetting:
            return use(s.SwapAB);
        case kSubpixelCornersSetting:
            return use(s.SubpixelCorners);
        case kMarkSuspectFramesSetting:
            return use(s.MarkSuspectFrames);
        // An index at or past kSettingCount calls nothing.
        default:
            return;
    }
}

}  // namespace

void SetSetting(TrackSettings& settings, size_t index, int32_t value) {
    WithField(settings, index, [value](auto& field) {
        // Switch fields store any nonzero value as true: 5 becomes true and reads back as 1.
        if constexpr (std::is_same_v<std::decay_t<decltype(field)>, bool>) {
            field = value != 0;
        } else {
            field = value;
        }
    });
}

int32_t SettingValue(const TrackSettings& settings, size_t index) {
    // Starts at 0, so an index past the table reads 0.
    int32_t value = 0;
    WithField(settings, index,
              [&value](const auto& field) { value = static_cast<int32_t>(field); });
    return value;
}

}  // namespace tfx
