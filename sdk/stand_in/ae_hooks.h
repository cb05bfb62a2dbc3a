/*
 * Declares the plug-in's entry point and the signatures of the functions the host calls back. The
 * init call hands the plug-in the basic suite, its plug-in id and a place to store a global
 * refcon. That refcon then returns as the first argument of every hook type here.
 */
#pragma once
// Functions the host calls into the plug-in: the entry point, the hooks it can register and the
// callbacks it passes to the host.

#include "ae_basic_types.h"
#include "ae_handles.h"
#include "ae_values.h"
#include "sp_basic_suite.h"

// A function type, not a pointer type, so it can declare the entry point directly, as in
// `AEGP_PluginInitFuncPrototype EntryPoint;`.
typedef A_Err(AEGP_PluginInitFuncPrototype)(struct SPBasicSuite* pica_basicP, A_long major_versionL,
                                            A_long minor_versionL, AEGP_PluginID aegp_plugin_id,
                                            AEGP_GlobalRefcon* global_refconP);

// Set *handledPB to true only for a command this hook carries out. already_handledB reports
// whether an earlier hook already did so.
typedef A_Err (*AEGP_CommandHook)(AEGP_GlobalRefcon plugin_refconP, AEGP_CommandRefcon refconP,
                                  AEGP_Command command, AEGP_HookPriority hook_priority,
                                  A_Boolean already_handledB, A_Boolean* handledPB);

typedef A_Err (*AEGP_UpdateMenuHook)(AEGP_GlobalRefcon plugin_refconP,
                                     AEGP_UpdateMenuRefcon refconP, AEGP_WindowType active_window);

typedef A_Err (*AEGP_DeathHook)(AEGP_GlobalRefcon plugin_refconP, AEGP_DeathRefcon refconP);
typedef A_Err (*AEGP_VersionHook)(AEGP_GlobalRefcon plugin_refconP, AEGP_VersionRefcon refconP,
                                  A_u_long* pf_versionPLu);
typedef A_Err (*AEGP_AboutStringHook)(AEGP_GlobalRefcon plugin_refconP,
                                      AEGP_AboutStringRefcon refconP, A_char* aboutZ);
typedef A_Err (*AEGP_AboutHook)(AEGP_GlobalRefcon plugin_refconP, AEGP_AboutRefcon refconP);
// The hook may lower *max_sleepPL to be idled again sooner.
typedef A_Err (*AEGP_IdleHook)(AEGP_GlobalRefcon plugin_refconP, AEGP_IdleRefcon refconP,
                               A_long* max_sleepPL);

// Polled by a render to learn whether to stop early.
typedef A_Err (*AEGP_RenderSuiteCheckForCancel)(void* refcon, A_Boolean* cancelPB);

// request_id equals the id the async render call returned. refconP0 is the refcon given to that
// call, and the trailing 0 marks it as possibly null.
typedef A_Err (*AEGP_AsyncFrameReadyCallback)(AEGP_AsyncRequestId request_id,
                                              A_Boolean was_canceled, A_Err error,
                                              AEGP_FrameReceiptH receiptH,
                                              AEGP_AsyncFrameRequestRefcon refconP0);
