#pragma once
// Functions the host calls into the plug-in: the entry point and the two hooks it registers.

#include "ae_basic_types.h"
#include "ae_handles.h"
#include "ae_values.h"
#include "sp_basic_suite.h"

typedef A_Err(AEGP_PluginInitFuncPrototype)(struct SPBasicSuite* pica_basicP, A_long major_versionL,
                                            A_long minor_versionL, AEGP_PluginID aegp_plugin_id,
                                            AEGP_GlobalRefcon* global_refconP);
typedef AEGP_PluginInitFuncPrototype* AEGP_PluginInitFunc;

typedef A_Err (*AEGP_CommandHook)(AEGP_GlobalRefcon plugin_refconP, AEGP_CommandRefcon refconP,
                                  AEGP_Command command, AEGP_HookPriority hook_priority,
                                  A_Boolean already_handledB, A_Boolean* handledPB);

typedef A_Err (*AEGP_UpdateMenuHook)(AEGP_GlobalRefcon plugin_refconP,
                                     AEGP_UpdateMenuRefcon refconP, AEGP_WindowType active_window);

// Polled by a render to learn whether to stop early.
typedef A_Err (*AEGP_CancelFunc)(AEGP_CancelRefcon refcon, A_Boolean* cancelPB);
