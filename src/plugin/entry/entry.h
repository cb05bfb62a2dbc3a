#pragma once
// What the host calls: the entry at start-up and the two hooks it registers, plus the guard that
// starts one Track run at a time.
#include "ae_sdk.h"
#include "plugin/host/settings.h"

extern "C" A_Err EntryPointFunc(SPBasicSuite* pica_basicP, A_long major_versionL,
                                A_long minor_versionL, AEGP_PluginID aegp_plugin_id,
                                AEGP_GlobalRefcon* global_refconP);

namespace tfx {

A_Err CommandHook(AEGP_GlobalRefcon plugin_refconP, AEGP_CommandRefcon refconP,
                  AEGP_Command command, AEGP_HookPriority hook_priority, A_Boolean already_handledB,
                  A_Boolean* handledPB);

A_Err UpdateMenuHook(AEGP_GlobalRefcon plugin_refconP, AEGP_UpdateMenuRefcon refconP,
                     AEGP_WindowType active_window);

// The Track command's result; 0 when a run is already in progress (nothing happens), 1 for a null
// settings pointer or a run ended by an exception (the user is told why).
int RunTrack(const TrackSettings* settings);

}  // namespace tfx
