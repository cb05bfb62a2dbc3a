#include "host/settings.h"

#include <cstdlib>

#include "host/suite_scope.h"

namespace tfx {

namespace {

constexpr A_u_long kValueBufferSize = 32;

bool ReadFlag(const AEGP_PersistentDataSuite3& prefs, AEGP_PersistentBlobH blob, const char* key,
              bool current) {
    return ReadIntSetting(prefs, blob, key, current ? 1 : 0, 0, 1) != 0;
}

}  // namespace

int ReadIntSetting(const AEGP_PersistentDataSuite3& prefs, AEGP_PersistentBlobH blob,
                   const char* key, int current, int minimum, int maximum) {
    A_Boolean exists = 1;
    // A failed existence query is not proof of absence: try the read anyway.
    if (prefs.AEGP_DoesKeyExist(blob, kSettingsSection, key, &exists) == 0 && !exists) {
        return current;
    }
    char buffer[kValueBufferSize] = {};
    if (prefs.AEGP_GetString(blob, kSettingsSection, key, nullptr, kValueBufferSize, buffer,
                             nullptr) != 0) {
        return current;
    }
    buffer[kValueBufferSize - 1] = '\0';
    if (buffer[0] == '\0') return current;

    // strtoll so that "beyond 32 bits" saturates the same way whatever the width of long.
    char* end = nullptr;
    const long long parsed = std::strtoll(buffer, &end, 10);
    if (end == buffer) return current;
    if (parsed < minimum) return minimum;
    if (parsed > maximum) return maximum;
    return static_cast<int>(parsed);
}

void LoadSettings(TrackSettings* settings) {
    if (settings == nullptr) return;
    *settings = TrackSettings{};

    SuiteScope scope;
    const auto& prefs = scope.Get<AEGP_PersistentDataSuite3>();
    AEGP_PersistentBlobH blob = nullptr;
    if (prefs.AEGP_GetApplicationBlob(&blob) != 0 || blob == nullptr) return;

    TrackSettings& s = *settings;
    // Read over 0..2 so that a stored 2 (out of range) falls back to the boundary shape rather
    // than clamping to the row-extent shape.
    s.TargetShape = ReadIntSetting(prefs, blob, "TargetShape", s.TargetShape, 0, 2);
    if (s.TargetShape > 1) s.TargetShape = 0;
    s.AlphaThreshold = ReadIntSetting(prefs, blob, "AlphaThreshold", s.AlphaThreshold, 1, 255);
    s.AnalyzeRange = ReadIntSetting(prefs, blob, "AnalyzeRange", s.AnalyzeRange, 0, 2);
    s.TrackingMode = ReadIntSetting(prefs, blob, "TrackingMode", s.TrackingMode, 0, 1);
    s.CreateCornerNulls = ReadFlag(prefs, blob, "CreateCornerNulls", s.CreateCornerNulls);
    s.PowerPinOrientation =
        ReadIntSetting(prefs, blob, "PowerPinOrientation", s.PowerPinOrientation, -90, 180);
    s.SwapAB = ReadFlag(prefs, blob, "SwapAB", s.SwapAB);
}

bool StampPluginVersion() {
    SuiteScope scope;
    const auto& prefs = scope.Get<AEGP_PersistentDataSuite3>();
    AEGP_PersistentBlobH blob = nullptr;
    if (prefs.AEGP_GetApplicationBlob(&blob) != 0 || blob == nullptr) return false;
    return prefs.AEGP_SetString(blob, kSettingsSection, "PluginVersion", kPluginVersion) == 0;
}

}  // namespace tfx
