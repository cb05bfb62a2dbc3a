#pragma once
// The run's options, read from the host's application preferences at the start of every run.
#include <cstdint>

#include "ae_sdk.h"

namespace tfx {

inline constexpr char kSettingsSection[] = "Settings_Tetrafix";
inline constexpr char kPluginVersion[] = "1.0.0";

// Field names match the preference keys they come from.
struct TrackSettings {
    int32_t TargetShape = 0;  // 0 boundary, 1 row extent
    int32_t AlphaThreshold = 16;
    int32_t AnalyzeRange = 0;  // 0 composition, 1 work area, 2 current frame
    int32_t TrackingMode = 0;
    bool CreateCornerNulls = true;
    bool SwapAB = false;
    int32_t PowerPinOrientation = 0;  // degrees, -90 to 180
};

// Defaults, then whatever the preferences hold. Any problem with one key keeps that field's
// default; only a missing preferences suite escapes (as kMissingSuiteError).
void LoadSettings(TrackSettings* settings);

// The key's integer, clamped to [minimum, maximum]; current when the key is absent, empty,
// unreadable or holds no digits.
int ReadIntSetting(const AEGP_PersistentDataSuite3& prefs, AEGP_PersistentBlobH blob,
                   const char* key, int current, int minimum, int maximum);

// Writes "PluginVersion"; true when the host took it.
bool StampPluginVersion();

}  // namespace tfx
