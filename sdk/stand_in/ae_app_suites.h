/*
 * Declares each application-level suite as a name string, a version number and a struct of
 * function pointers in the host's slot order. A table is reached by its name and version, and code
 * then calls through its slots, so the layout is positional: adding, removing or moving a slot
 * shifts every later one and sends calls to the wrong host function. Each slot returns an error
 * code, A_Err or PF_Err, and hands its results back through pointer parameters. Handle, hook and
 * value types come from the included headers.
 */
#pragma once
// Application-level suites: menu commands, hooks, preferences, undo, scripts, messages, memory,
// language and the progress dialog. Every table lists all of the host's slots in the host's order;
// slots the plug-in never calls keep their place with simplified parameter types.

#include "ae_basic_types.h"
#include "ae_handles.h"
#include "ae_hooks.h"
#include "ae_values.h"

#define kAEGPCommandSuite "AEGP Command Suite"
#define kAEGPCommandSuiteVersion1 1

// Commands are plain ids. One taken from AEGP_GetUniqueCommand is what the insert, rename, enable,
// disable, check-mark, do and remove slots take, and after_itemL places the new item within
// menu_id.
typedef struct {
    SPAPI A_Err (*AEGP_GetUniqueCommand)(AEGP_Command* unique_commandP);
    SPAPI A_Err (*AEGP_InsertMenuCommand)(AEGP_Command command, const A_char* nameZ,
                                          AEGP_MenuID menu_id, A_long after_itemL);
    SPAPI A_Err (*AEGP_RemoveMenuCommand)(AEGP_Command command);
    SPAPI A_Err (*AEGP_SetMenuCommandName)(AEGP_Command command, const A_char* nameZ);
    SPAPI A_Err (*AEGP_EnableCommand)(AEGP_Command command);
    SPAPI A_Err (*AEGP_DisableCommand)(AEGP_Command command);
    SPAPI A_Err (*AEGP_CheckMarkMenuCommand)(AEGP_Command command, A_Boolean checkB);
    SPAPI A_Err (*AEGP_DoCommand)(AEGP_Command command);
} AEGP_CommandSuite1;

#define kAEGPRegisterSuite "AEGP Register Suite"
#define kAEGPRegisterSuiteVersion5 6

// Each Register slot pairs the plug-in's id with a callback and a refcon of the matching type from
// ae_hooks.h. The command hook also takes a priority and the command it answers.
typedef struct {
    SPAPI A_Err (*AEGP_RegisterCommandHook)(AEGP_PluginID aegp_plugin_id,
                                            AEGP_HookPriority hook_priority, AEGP_Command command,
                                            AEGP_CommandHook command_hook_func,
                                            AEGP_CommandRefcon refconP);
    SPAPI A_Err (*AEGP_RegisterUpdateMenuHook)(AEGP_PluginID aegp_plugin_id,
                                               AEGP_UpdateMenuHook update_menu_hook_func,
                                               AEGP_UpdateMenuRefcon refconP);
    SPAPI A_Err (*AEGP_RegisterDeathHook)(AEGP_PluginID, AEGP_DeathHook, AEGP_DeathRefcon);
    SPAPI A_Err (*AEGP_RegisterVersionHook)(AEGP_PluginID, AEGP_VersionHook, AEGP_VersionRefcon);
    SPAPI A_Err (*AEGP_RegisterAboutStringHook)(AEGP_PluginID, AEGP_AboutStringHook,
                                                AEGP_AboutStringRefcon);
    SPAPI A_Err (*AEGP_RegisterAboutHook)(AEGP_PluginID, AEGP_AboutHook, AEGP_AboutRefcon);
    SPAPI A_Err (*AEGP_RegisterArtisan)(A_long, A_long, AEGP_PluginID, void*, const A_char*,
                                        const A_char*, void*);
    SPAPI A_Err (*AEGP_RegisterIO)(AEGP_PluginID, AEGP_IORefcon, const void*, const void*);
    SPAPI A_Err (*AEGP_RegisterIdleHook)(AEGP_PluginID, AEGP_IdleHook, AEGP_IdleRefcon);
    SPAPI A_Err (*AEGP_RegisterTracker)(A_long, A_long, AEGP_PluginID, const AEGP_GlobalRefcon,
                                        const A_char*, const A_char*, const void*);
    SPAPI A_Err (*AEGP_RegisterInteractiveArtisan)(A_long, A_long, AEGP_PluginID, void*,
                                                   const A_char*, const A_char*, void*);
    SPAPI A_Err (*AEGP_RegisterPresetLocalizationString)(const A_char*, const A_char*);
} AEGP_RegisterSuite5;

#define kAEGPPersistentDataSuite "AEGP Persistent Data Suite"
#define kAEGPPersistentDataSuiteVersion3 3

// Entries are addressed by a blob and a pair of keys, a section key and a value key.
// AEGP_GetApplicationBlob supplies the blob that the key, read and write slots take first. The
// settings fuzzer fills only GetApplicationBlob, DoesKeyExist, GetString and SetString, and leaves
// every other slot null.
typedef struct {
    SPAPI A_Err (*AEGP_GetApplicationBlob)(AEGP_PersistentBlobH* blobPH);
    SPAPI A_Err (*AEGP_GetNumSections)(AEGP_PersistentBlobH, A_long*);
    SPAPI A_Err (*AEGP_GetSectionKeyByIndex)(AEGP_PersistentBlobH, A_long, A_long, A_char*);
    // In the settings fuzzer's fake, existsPB is written only when the call returns no error.
    SPAPI A_Err (*AEGP_DoesKeyExist)(AEGP_PersistentBlobH blobH, const A_char* section_keyZ,
                                     const A_char* value_keyZ, A_Boolean* existsPB);
    SPAPI A_Err (*AEGP_GetNumKeys)(AEGP_PersistentBlobH, const A_char*, A_long*);
    SPAPI A_Err (*AEGP_GetValueKeyByIndex)(AEGP_PersistentBlobH, const A_char*, A_long, A_long,
                                           A_char*);
    SPAPI A_Err (*AEGP_GetDataHandle)(AEGP_PluginID, AEGP_PersistentBlobH, const A_char*,
                                      const A_char*, AEGP_MemHandle, AEGP_MemHandle*);
    SPAPI A_Err (*AEGP_GetData)(AEGP_PersistentBlobH, const A_char*, const A_char*, A_u_long,
                                const void*, void*);
    // Copies at most buf_sizeLu - 1 bytes and terminates; actual_buf_sizeLu0 receives the length
    // the whole value needs, terminator included. A missing key takes defaultZ0 when given.
    SPAPI A_Err (*AEGP_GetString)(AEGP_PersistentBlobH blobH, const A_char* section_keyZ,
                                  const A_char* value_keyZ, const A_char* defaultZ0,
                                  A_u_long buf_sizeLu, A_char* bufZ, A_u_long* actual_buf_sizeLu0);
    SPAPI A_Err (*AEGP_GetLong)(AEGP_PersistentBlobH, const A_char*, const A_char*, A_long,
                                A_long*);
    SPAPI A_Err (*AEGP_GetFpLong)(AEGP_PersistentBlobH, const A_char*, const A_char*, A_FpLong,
                                  A_FpLong*);
    SPAPI A_Err (*AEGP_SetDataHandle)(AEGP_PersistentBlobH, const A_char*, const A_char*,
                                      const AEGP_MemHandle);
    SPAPI A_Err (*AEGP_SetData)(AEGP_PersistentBlobH, const A_char*, const A_char*, A_u_long,
                                const void*);
    // Takes the value as one terminated string for the same two keys that GetString reads.
    SPAPI A_Err (*AEGP_SetString)(AEGP_PersistentBlobH blobH, const A_char* section_keyZ,
                                  const A_char* value_keyZ, const A_char* valueZ);
    SPAPI A_Err (*AEGP_SetLong)(AEGP_PersistentBlobH, const A_char*, const A_char*, A_long);
    SPAPI A_Err (*AEGP_SetFpLong)(AEGP_PersistentBlobH, const A_char*, const A_char*, A_FpLong);
    SPAPI A_Err (*AEGP_DeleteEntry)(AEGP_PersistentBlobH, const A_char*, const A_char*);
    // Answers with a memory handle, the type that the memory suite below locks, sizes and frees.
    SPAPI A_Err (*AEGP_GetPrefsDirectory)(AEGP_MemHandle*);
} AEGP_PersistentDataSuite3;

#define kAEGPUtilitySuite "AEGP Utility Suite"
#define kAEGPUtilitySuiteVersion6 13

// ReportInfo takes a narrow string, and ReportInfoUnicode takes a terminated UTF-16 one.
typedef struct {
    SPAPI A_Err (*AEGP_ReportInfo)(AEGP_PluginID, const A_char*);
    SPAPI A_Err (*AEGP_ReportInfoUnicode)(AEGP_PluginID aegp_plugin_id,
                                          const A_UTF16Char* info_stringP);
    SPAPI A_Err (*AEGP_GetDriverPluginInitFuncVersion)(A_short*, A_short*);
    SPAPI A_Err (*AEGP_GetDriverImplementationVersion)(A_short*, A_short*);
    SPAPI A_Err (*AEGP_StartQuietErrors)(void*);
    SPAPI A_Err (*AEGP_EndQuietErrors)(A_Boolean, void*);
    SPAPI A_Err (*AEGP_GetLastErrorMessage)(A_long, A_char*, A_Err*);
    // The name is in the platform's OEM code page.
    SPAPI A_Err (*AEGP_StartUndoGroup)(const A_char* undo_nameZ);
    // Closes the group that StartUndoGroup opened, so the edits made between the two calls form
    // one undo step.
    SPAPI A_Err (*AEGP_EndUndoGroup)(void);
    SPAPI A_Err (*AEGP_RegisterWithAEGP)(AEGP_GlobalRefcon, const A_char*, AEGP_PluginID*);
    SPAPI A_Err (*AEGP_GetMainHWND)(void*);
    SPAPI A_Err (*AEGP_ShowHideAllFloaters)(A_Boolean);
    SPAPI A_Err (*AEGP_PaintPalGetForeColor)(AEGP_ColorVal*);
    SPAPI A_Err (*AEGP_PaintPalGetBackColor)(AEGP_ColorVal*);
    SPAPI A_Err (*AEGP_PaintPalSetForeColor)(const AEGP_ColorVal*);
    SPAPI A_Err (*AEGP_PaintPalSetBackColor)(const AEGP_ColorVal*);
    SPAPI A_Err (*AEGP_CharPalGetFillColor)(A_Boolean*, AEGP_ColorVal*);
    SPAPI A_Err (*AEGP_CharPalGetStrokeColor)(A_Boolean*, AEGP_ColorVal*);
    SPAPI A_Err (*AEGP_CharPalSetFillColor)(const AEGP_ColorVal*);
    SPAPI A_Err (*AEGP_CharPalSetStrokeColor)(const AEGP_ColorVal*);
    SPAPI A_Err (*AEGP_CharPalIsFillColorUIFrontmost)(A_Boolean*);
    SPAPI A_Err (*AEGP_ConvertFpLongToHSFRatio)(A_FpLong, A_Ratio*);
    SPAPI A_Err (*AEGP_ConvertHSFRatioToFpLong)(A_Ratio, A_FpLong*);
    SPAPI A_Err (*AEGP_CauseIdleRoutinesToBeCalled)(void);
    SPAPI A_Err (*AEGP_GetSuppressInteractiveUI)(A_Boolean*);
    SPAPI A_Err (*AEGP_WriteToOSConsole)(const A_char*);
    SPAPI A_Err (*AEGP_WriteToDebugLog)(const A_char*, const A_char*, const A_char*);
    SPAPI A_Err (*AEGP_IsScriptingAvailable)(A_Boolean*);
    // platform_encodingB chooses scriptZ's encoding. The two handle pointers end in 0, which in
    // this file marks a parameter that may be left out, as with defaultZ0. Results come back as
    // memory handles.
    SPAPI A_Err (*AEGP_ExecuteScript)(AEGP_PluginID aegp_plugin_id, const A_char* scriptZ,
                                      const A_Boolean platform_encodingB, AEGP_MemHandle* resultPH0,
                                      AEGP_MemHandle* error_stringPH0);
    SPAPI A_Err (*AEGP_HostIsActivated)(A_Boolean*);
    SPAPI A_Err (*AEGP_GetPluginPlatformRef)(AEGP_PluginID, void**);
    SPAPI A_Err (*AEGP_UpdateFontList)(void);
    SPAPI A_Err (*AEGP_GetPluginPaths)(AEGP_PluginID, AEGP_GetPathTypes, AEGP_MemHandle*);
} AEGP_UtilitySuite6;

#define kAEGPMemorySuite "AEGP Memory Suite"
#define kAEGPMemorySuiteVersion1 1

// LockMemHandle writes the data's address through ptr_to_ptr. UnlockMemHandle, GetMemHandleSize,
// ResizeMemHandle and FreeMemHandle take the same handle back, though ResizeMemHandle takes it
// last, after a name and the new size.
typedef struct {
    SPAPI A_Err (*AEGP_NewMemHandle)(AEGP_PluginID, const A_char*, AEGP_MemSize, AEGP_MemFlag,
                                     AEGP_MemHandle*);
    SPAPI A_Err (*AEGP_FreeMemHandle)(AEGP_MemHandle memH);
    SPAPI A_Err (*AEGP_LockMemHandle)(AEGP_MemHandle memH, void** ptr_to_ptr);
    SPAPI A_Err (*AEGP_UnlockMemHandle)(AEGP_MemHandle memH);
    SPAPI A_Err (*AEGP_GetMemHandleSize)(AEGP_MemHandle, AEGP_MemSize*);
    SPAPI A_Err (*AEGP_ResizeMemHandle)(const A_char*, AEGP_MemSize, AEGP_MemHandle);
    SPAPI A_Err (*AEGP_SetMemReportingOn)(A_Boolean);
    SPAPI A_Err (*AEGP_GetMemStats)(AEGP_PluginID, A_long*, A_long*);
} AEGP_MemorySuite1;

#define kPFAppSuite "PF AE App Suite"
#define kPFAppSuiteVersion6 1

// The PF suites answer with PF_Err rather than A_Err.
typedef struct {
    SPAPI PF_Err (*PF_AppGetBgColor)(void*);
    SPAPI PF_Err (*PF_AppGetColor)(PF_App_ColorType, void*);
    // Fills a tag such as "en_US" or "ja_JP", terminated, in PF_APP_LANG_TAG_SIZE bytes.
    SPAPI PF_Err (*PF_AppGetLanguage)(A_char lang_tagZ[PF_APP_LANG_TAG_SIZE]);
    SPAPI PF_Err (*PF_GetPersonalInfo)(void*);
    SPAPI PF_Err (*PF_GetFontStyleSheet)(PF_FontStyleSheet, void*, A_short*, A_short*, A_short*);
    SPAPI PF_Err (*PF_SetCursor)(PF_CursorType);
    SPAPI PF_Err (*PF_IsRenderEngine)(PF_Boolean*);
    SPAPI PF_Err (*PF_AppColorPickerDialog)(const A_char*, const void*, PF_Boolean, void*);
    SPAPI PF_Err (*PF_GetMouse)(void*);
    SPAPI PF_Err (*PF_InvalidateRect)(const void*, const void*);
    SPAPI PF_Err (*PF_ConvertLocalToGlobal)(const void*, void*);
    SPAPI PF_Err (*PF_GetColorAtGlobalPoint)(const void*, A_short, PF_EyeDropperSampleMode, void*);
    // Writes the new dialog through prog_dlgP. That pointer is then given to each update and
    // finally to the dispose slot. Both strings are UTF-16, and the cancel label may be left out.
    SPAPI PF_Err (*PF_CreateNewAppProgressDialog)(const A_UTF16Char* titleZ,
                                                  const A_UTF16Char* cancel_strZ0,
                                                  PF_Boolean indeterminate_barB,
                                                  PF_AppProgressDialogP* prog_dlgP);
    // Returns PF_Interrupt_CANCEL once the user has pressed the dialog's Cancel button.
    SPAPI PF_Err (*PF_AppProgressDialogUpdate)(PF_AppProgressDialogP prog_dlgP, A_long countL,
                                               A_long totalL);
    // Takes the pointer from PF_CreateNewAppProgressDialog as its last use.
    SPAPI PF_Err (*PF_DisposeAppProgressDialog)(PF_AppProgressDialogP prog_dlgP);
} PFAppSuite6;
