#pragma once
// The run's options, read from the host's application preferences at the start of every run.
#include <cstdint>

#include "ae_sdk.h"
#include "core/settings_table.h"

namespace tfx {

inline constexpr char kSettingsSection[] = "Settings_Tetrafix";
inline constexpr char kPluginVersion[] = "1.0.0";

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
