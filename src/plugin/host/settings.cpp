/*
 * Reads the run's integer settings from the host's application preferences and writes the plug-in
 * version string back into them. LoadSettings first resets the struct to defaults. It then opens a
 * SuiteScope for the persistent-data suite and walks kSettingSpecs in order. Each key is read
 * through ReadIntSetting with the spec's default as fallback, passed through ClampSetting, and
 * stored by its index.
 */
#include "plugin/host/settings.h"

#include <cstdlib>

#include "plugin/host/suite_scope.h"

namespace tfx {

namespace {

// One byte is reserved for the terminator forced after the read, so at most 31 characters of a
// value are parsed.
constexpr A_u_long kValueBufferSize = 32;

}  // namespace

int ReadIntSetting(const AEGP_PersistentDataSuite3& prefs, AEGP_PersistentBlobH blob,
                   const char* key, int current, int minimum, int maximum) {
    A_Boolean exists = 1;
    // A failed existence query is not proof of absence: try the read anyway.
    if (prefs.AEGP_DoesKeyExist(blob, kSettingsSection, key, &exists) == 0 && !exists) {
        // exists starts true, so only a successful query that answers no skips the read.
        return current;
    }
    char buffer[kValueBufferSize] = {};
    if (prefs.AEGP_GetString(blob, kSettingsSection, key, nullptr, kValueBufferSize, buffer,
                             nullptr) != 0) {
        return current;
    }
    // Forces termination in case the host filled the whole buffer.
    buffer[kValueBufferSize - 1] = '\0';
    if (buffer[0] == '\0') return current;

    // strtoll so that "beyond 32 bits" saturates the same way whatever the width of long.
    char* end = nullptr;
    const long long parsed = std::strtoll(buffer, &end, 10);
    // No digits consumed, as with "abc". Text after the digits is ignored, so "12px" reads as 12.
    if (end == buffer) return current;
    // Out-of-range values saturate. With range [0, 100], "250" gives 100 and "-5" gives 0.
    // strtoll's own saturated results for huge inputs land here too.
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
    // Without a blob, every field keeps its default.
    if (prefs.AEGP_GetApplicationBlob(&blob) != 0 || blob == nullptr) return;

    for (size_t i = 0; i < kSettingCount; ++i) {
        const SettingSpec& spec = kSettingSpecs[i];
        const int read = ReadIntSetting(prefs, blob, spec.key, spec.defaultValue, spec.minimum,
                                        spec.readMaximum);
        // The stored value passes through ClampSetting as well, not only the read bounds.
        SetSetting(*settings, i, ClampSetting(spec, read));
    }
}

bool StampPluginVersion() {
    SuiteScope scope;
    const auto& prefs = scope.Get<AEGP_PersistentDataSuite3>();
    AEGP_PersistentBlobH blob = nullptr;
    // No blob means nothing was written.
    if (prefs.AEGP_GetApplicationBlob(&blob) != 0 || blob == nullptr) return false;
    return prefs.AEGP_SetString(blob, kSettingsSection, "PluginVersion", kPluginVersion) == 0;
}

}  // namespace tfx
