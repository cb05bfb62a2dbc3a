#pragma once
// Process-wide state of the plug-in, written by the entry call and kept until the host unloads us.
#include "ae_sdk.h"

namespace tfx {

struct PluginGlobals {
    SPBasicSuite* basicSuite = nullptr;
    AEGP_PluginID pluginId = 0;
    AEGP_Command commandId = 0;
    bool versionStamped = false;
    bool languageResolved = false;
    bool trackRunning = false;
};

PluginGlobals& Globals();

}  // namespace tfx
