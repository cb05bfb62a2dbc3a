// Stand-in entry point for proving the loading chain before the plug-in's own entry exists: it
// shows that it was entered with the host's arguments by asking the basic suite for a marker suite.

#include "ae_sdk.h"

extern "C" A_Err EntryPointFunc(SPBasicSuite* basicSuite, A_long majorVersion, A_long minorVersion,
                                AEGP_PluginID pluginId, AEGP_GlobalRefcon* globalRefcon) {
    if (globalRefcon != nullptr) *globalRefcon = nullptr;
    if (basicSuite == nullptr) return 1;
    const void* suite = nullptr;
    return basicSuite->AcquireSuite("Tetrafix Fake Entry", pluginId + majorVersion + minorVersion,
                                    &suite);
}
