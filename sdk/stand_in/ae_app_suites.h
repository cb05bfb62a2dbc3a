#pragma once
// Application-level suites: menu commands, hooks, preferences, undo, scripts, messages, memory,
// language and the progress dialog.

#include "ae_basic_types.h"
#include "ae_handles.h"
#include "ae_hooks.h"
#include "ae_values.h"

#define kAEGPCommandSuite "AEGP Command Suite"
#define kAEGPCommandSuiteVersion1 1

typedef struct {
    SPAPI A_Err (*AEGP_GetUniqueCommand)(AEGP_Command* unique_commandP);
    SPAPI A_Err (*AEGP_InsertMenuCommand)(AEGP_Command command, const A_char* nameZ,
                                          AEGP_MenuID menu_id, A_long after_itemL);
    SPAPI A_Err (*AEGP_EnableCommand)(AEGP_Command command);
    SPAPI A_Err (*AEGP_DisableCommand)(AEGP_Command command);
} AEGP_CommandSuite1;

#define kAEGPRegisterSuite "AEGP Register Suite"
#define kAEGPRegisterSuiteVersion5 6

typedef struct {
    SPAPI A_Err (*AEGP_RegisterCommandHook)(AEGP_PluginID aegp_plugin_id,
                                            AEGP_HookPriority hook_priority, AEGP_Command command,
                                            AEGP_CommandHook command_hook_func,
                                            AEGP_CommandRefcon refconP);
    SPAPI A_Err (*AEGP_RegisterUpdateMenuHook)(AEGP_PluginID aegp_plugin_id,
                                               AEGP_UpdateMenuHook update_menu_hook_func,
                                               AEGP_UpdateMenuRefcon refconP);
} AEGP_RegisterSuite5;

#define kAEGPPersistentDataSuite "AEGP Persistent Data Suite"
#define kAEGPPersistentDataSuiteVersion3 3

typedef struct {
    SPAPI A_Err (*AEGP_GetApplicationBlob)(AEGP_PersistentBlobH* blobPH);
    SPAPI A_Err (*AEGP_DoesKeyExist)(AEGP_PersistentBlobH blobH, const A_char* section_keyZ,
                                     const A_char* value_keyZ, A_Boolean* existsPB);
    // Copies at most buf_sizeLu - 1 bytes and terminates; actual_buf_sizeLu0 receives the length
    // the whole value needs, terminator included. A missing key takes defaultZ0 when given.
    SPAPI A_Err (*AEGP_GetString)(AEGP_PersistentBlobH blobH, const A_char* section_keyZ,
                                  const A_char* value_keyZ, const A_char* defaultZ0,
                                  A_u_long buf_sizeLu, A_char* bufZ, A_u_long* actual_buf_sizeLu0);
    SPAPI A_Err (*AEGP_SetString)(AEGP_PersistentBlobH blobH, const A_char* section_keyZ,
                                  const A_char* value_keyZ, const A_char* valueZ);
} AEGP_PersistentDataSuite3;

#define kAEGPUtilitySuite "AEGP Utility Suite"
#define kAEGPUtilitySuiteVersion6 13

typedef struct {
    SPAPI A_Err (*AEGP_ReportInfoUnicode)(AEGP_PluginID aegp_plugin_id,
                                          const A_UTF16Char* info_stringP);
    // The name is in the platform's OEM code page.
    SPAPI A_Err (*AEGP_StartUndoGroup)(const A_char* undo_nameZ);
    SPAPI A_Err (*AEGP_EndUndoGroup)(void);
    SPAPI A_Err (*AEGP_ExecuteScript)(AEGP_PluginID aegp_plugin_id, const A_char* scriptZ,
                                      const A_Boolean platform_encodingB, AEGP_MemHandle* resultPH0,
                                      AEGP_MemHandle* error_stringPH0);
} AEGP_UtilitySuite6;

#define kAEGPMemorySuite "AEGP Memory Suite"
#define kAEGPMemorySuiteVersion1 1

typedef struct {
    SPAPI A_Err (*AEGP_LockMemHandle)(AEGP_MemHandle memH, void** ptr_to_ptr);
    SPAPI A_Err (*AEGP_UnlockMemHandle)(AEGP_MemHandle memH);
    SPAPI A_Err (*AEGP_FreeMemHandle)(AEGP_MemHandle memH);
} AEGP_MemorySuite1;

#define kPFAppSuite "PF AE App Suite"
#define kPFAppSuiteVersion6 1

typedef struct {
    // Fills a tag such as "en_US" or "ja_JP", terminated, in PF_APP_LANG_TAG_SIZE bytes.
    SPAPI PF_Err (*PF_AppGetLanguage)(A_char lang_tagZ[PF_APP_LANG_TAG_SIZE]);
    SPAPI PF_Err (*PF_CreateNewAppProgressDialog)(const A_UTF16Char* titleZ,
                                                  const A_UTF16Char* cancel_strZ0,
                                                  PF_Boolean indeterminate_barB,
                                                  PF_AppProgressDialogP* prog_dlgP);
    // Returns PF_Interrupt_CANCEL once the user has pressed the dialog's Cancel button.
    SPAPI PF_Err (*PF_AppProgressDialogUpdate)(PF_AppProgressDialogP prog_dlgP, A_long countL,
                                               A_long totalL);
    SPAPI PF_Err (*PF_DisposeAppProgressDialog)(PF_AppProgressDialogP prog_dlgP);
} PFAppSuite6;
