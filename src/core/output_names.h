#pragma once
// The names a run leaves in the project, in corner order (upper left, upper right, lower right,
// lower left). Tools that read a run's results back look them up by the same table.
namespace tfx {

inline constexpr int kOutputCorners = 4;

inline constexpr const char* kNullNames[kOutputCorners] = {"Corner_UL", "Corner_UR", "Corner_LR",
                                                           "Corner_LL"};

inline constexpr const char* kPowerPinEffectName = "CC Power Pin";

// The pin's corner parameters by corner; the effect itself orders them Top Left, Top Right,
// Bottom Left, Bottom Right.
inline constexpr const char* kPinParamNames[kOutputCorners] = {"Top Left", "Top Right",
                                                               "Bottom Right", "Bottom Left"};

// The same parameters by match name, which the host pastes keyframe text onto in every interface
// language and which scripts reading corner-pin tracks look for.
inline constexpr const char* kPinParamMatchNames[kOutputCorners] = {
    "CC Power Pin-0002", "CC Power Pin-0003", "CC Power Pin-0005", "CC Power Pin-0004"};

}  // namespace tfx
