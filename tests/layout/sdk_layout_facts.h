/*
 * Expands five static_assert macros over a table of facts about the host SDK's declarations, so
 * including this header in any translation unit checks all of them without emitting runtime code.
 * Slot facts compare a member's byte offset with its index times the pointer size, which holds
 * only for suite structs made purely of function pointers. Each suite's slot count is checked as
 * well, so a member added or dropped anywhere in the table fails even where no listed slot moves.
 * Size, offset and value facts compare bytes and constants directly, each assert naming the broken
 * fact in its message.
 */
#pragma once
// The host's binary interface as the plug-in relies on it: the slot of every function it calls,
// the size of every suite table and value type, and the values of the constants it passes or
// compares. Every fact is checked at compile time, so a declaration that drifts stops the build.
// Only the host API header is needed: the native tests check our own declarations with it, and the
// build against the real SDK checks the SDK's headers with the same table.

#include <cstddef>

#include "ae_sdk.h"

// Slot n must sit n pointers from the start of the suite: with the 8-byte pointers that the handle
// sizes below require, AEGP_ExecuteScript at slot 28 lies at byte 224. The message is built by
// string-literal concatenation of the stringized arguments, so a failure reads
// "AEGP_UtilitySuite6::AEGP_ExecuteScript is not slot 28". Index must be an integer constant
// expression.
#define TFX_SLOT(Suite, Function, Index)                                \
    static_assert(offsetof(Suite, Function) == (Index) * sizeof(void*), \
                  #Suite "::" #Function " is not slot " #Index);
// Checks the whole table's size, which catches members added, dropped or padded past the listed
// slots; suites such as AEGP_RegisterSuite5, with only slots 0 and 1 checked out of 12, rely on
// this for the rest. SPBasicSuite's 7 slots times 8 bytes must also agree with its 56-byte size
// checked below, so changing one fact means changing the other.
#define TFX_SLOTS(Suite, Count)                             \
    static_assert(sizeof(Suite) == (Count) * sizeof(void*), \
                  #Suite " does not have " #Count " slots");
// A scalar whose size drifts fails here before the host can write more or fewer bytes than the
// declaration holds. The 8-byte handle sizes tie the whole table to builds with 8-byte pointers;
// with 4-byte pointers those facts, and every slot fact, fail.
#define TFX_SIZE(Type, Bytes) \
    static_assert(sizeof(Type) == (Bytes), #Type " is not " #Bytes " bytes");
#define TFX_OFFSET(Type, Field, Bytes) \
    static_assert(offsetof(Type, Field) == (Bytes), #Type "::" #Field " is not at " #Bytes);
// Compares with ==, so it takes enumerators and macro constants alike; the parentheses keep an
// operand such as -2 whole. #Value stringizes the literal as written, so the message shows
// "AEGP_MENU_INSERT_SORTED is not -2".
#define TFX_VALUE(Name, Value) static_assert((Name) == (Value), #Name " is not " #Value);

// clang-format off
// Suite tables: every slot the plug-in calls, and the table's slot count.
TFX_SLOTS(SPBasicSuite, 7)
TFX_SLOT(SPBasicSuite, AcquireSuite, 0)
TFX_SLOT(SPBasicSuite, ReleaseSuite, 1)

TFX_SLOTS(AEGP_CommandSuite1, 8)
TFX_SLOT(AEGP_CommandSuite1, AEGP_GetUniqueCommand, 0)
TFX_SLOT(AEGP_CommandSuite1, AEGP_InsertMenuCommand, 1)
TFX_SLOT(AEGP_CommandSuite1, AEGP_EnableCommand, 4)
TFX_SLOT(AEGP_CommandSuite1, AEGP_DisableCommand, 5)

TFX_SLOTS(AEGP_RegisterSuite5, 12)
TFX_SLOT(AEGP_RegisterSuite5, AEGP_RegisterCommandHook, 0)
TFX_SLOT(AEGP_RegisterSuite5, AEGP_RegisterUpdateMenuHook, 1)

TFX_SLOTS(AEGP_PersistentDataSuite3, 18)
TFX_SLOT(AEGP_PersistentDataSuite3, AEGP_GetApplicationBlob, 0)
TFX_SLOT(AEGP_PersistentDataSuite3, AEGP_DoesKeyExist, 3)
TFX_SLOT(AEGP_PersistentDataSuite3, AEGP_GetString, 8)
TFX_SLOT(AEGP_PersistentDataSuite3, AEGP_SetString, 13)

TFX_SLOTS(AEGP_UtilitySuite6, 33)
TFX_SLOT(AEGP_UtilitySuite6, AEGP_ReportInfoUnicode, 1)
TFX_SLOT(AEGP_UtilitySuite6, AEGP_StartUndoGroup, 7)
TFX_SLOT(AEGP_UtilitySuite6, AEGP_EndUndoGroup, 8)
TFX_SLOT(AEGP_UtilitySuite6, AEGP_ExecuteScript, 28)

TFX_SLOTS(AEGP_MemorySuite1, 8)
TFX_SLOT(AEGP_MemorySuite1, AEGP_FreeMemHandle, 1)
TFX_SLOT(AEGP_MemorySuite1, AEGP_LockMemHandle, 2)
TFX_SLOT(AEGP_MemorySuite1, AEGP_UnlockMemHandle, 3)

TFX_SLOTS(PFAppSuite6, 15)
TFX_SLOT(PFAppSuite6, PF_AppGetLanguage, 2)
TFX_SLOT(PFAppSuite6, PF_CreateNewAppProgressDialog, 12)
TFX_SLOT(PFAppSuite6, PF_AppProgressDialogUpdate, 13)
TFX_SLOT(PFAppSuite6, PF_DisposeAppProgressDialog, 14)

TFX_SLOTS(AEGP_ItemSuite8, 27)
TFX_SLOT(AEGP_ItemSuite8, AEGP_GetActiveItem, 2)
TFX_SLOT(AEGP_ItemSuite8, AEGP_GetItemType, 5)
TFX_SLOT(AEGP_ItemSuite8, AEGP_GetItemDuration, 14)
TFX_SLOT(AEGP_ItemSuite8, AEGP_GetItemCurrentTime, 15)

TFX_SLOTS(AEGP_CompSuite10, 43)
TFX_SLOT(AEGP_CompSuite10, AEGP_GetCompFromItem, 0)
TFX_SLOT(AEGP_CompSuite10, AEGP_GetCompWorkAreaStart, 19)
TFX_SLOT(AEGP_CompSuite10, AEGP_GetCompWorkAreaDuration, 20)
TFX_SLOT(AEGP_CompSuite10, AEGP_GetNewCollectionFromCompSelection, 26)
TFX_SLOT(AEGP_CompSuite10, AEGP_SetSelection, 27)
TFX_SLOT(AEGP_CompSuite10, AEGP_CreateNullInComp, 31)
TFX_SLOT(AEGP_CompSuite10, AEGP_GetCompFrameDuration, 37)

TFX_SLOTS(AEGP_CollectionSuite2, 6)
TFX_SLOT(AEGP_CollectionSuite2, AEGP_NewCollection, 0)
TFX_SLOT(AEGP_CollectionSuite2, AEGP_DisposeCollection, 1)
TFX_SLOT(AEGP_CollectionSuite2, AEGP_GetCollectionNumItems, 2)
TFX_SLOT(AEGP_CollectionSuite2, AEGP_GetCollectionItemByIndex, 3)
TFX_SLOT(AEGP_CollectionSuite2, AEGP_CollectionPushBack, 4)

TFX_SLOTS(AEGP_LayerSuite8, 50)
TFX_SLOT(AEGP_LayerSuite8, AEGP_GetLayerInPoint, 15)
TFX_SLOT(AEGP_LayerSuite8, AEGP_GetLayerDuration, 16)
TFX_SLOT(AEGP_LayerSuite8, AEGP_ConvertCompToLayerTime, 34)
TFX_SLOT(AEGP_LayerSuite8, AEGP_GetLayerToWorldXform, 38)

TFX_SLOTS(AEGP_LayerRenderOptionsSuite2, 15)
TFX_SLOT(AEGP_LayerRenderOptionsSuite2, AEGP_NewFromLayer, 0)
TFX_SLOT(AEGP_LayerRenderOptionsSuite2, AEGP_Dispose, 4)
TFX_SLOT(AEGP_LayerRenderOptionsSuite2, AEGP_SetTime, 5)
TFX_SLOT(AEGP_LayerRenderOptionsSuite2, AEGP_SetWorldType, 9)
TFX_SLOT(AEGP_LayerRenderOptionsSuite2, AEGP_SetDownsampleFactor, 11)

TFX_SLOTS(AEGP_RenderSuite5, 14)
TFX_SLOT(AEGP_RenderSuite5, AEGP_RenderAndCheckoutLayerFrame, 1)
TFX_SLOT(AEGP_RenderSuite5, AEGP_CheckinFrame, 4)
TFX_SLOT(AEGP_RenderSuite5, AEGP_GetReceiptWorld, 5)

TFX_SLOTS(AEGP_WorldSuite3, 13)
TFX_SLOT(AEGP_WorldSuite3, AEGP_GetSize, 3)
TFX_SLOT(AEGP_WorldSuite3, AEGP_GetRowBytes, 4)
TFX_SLOT(AEGP_WorldSuite3, AEGP_GetBaseAddr8, 5)

TFX_SLOTS(AEGP_StreamSuite2, 22)
TFX_SLOT(AEGP_StreamSuite2, AEGP_GetNewLayerStream, 3)
TFX_SLOT(AEGP_StreamSuite2, AEGP_GetEffectNumParamStreams, 4)
TFX_SLOT(AEGP_StreamSuite2, AEGP_GetNewEffectStreamByIndex, 5)
TFX_SLOT(AEGP_StreamSuite2, AEGP_DisposeStream, 7)
TFX_SLOT(AEGP_StreamSuite2, AEGP_GetStreamName, 8)
TFX_SLOT(AEGP_StreamSuite2, AEGP_GetStreamType, 12)

TFX_SLOTS(AEGP_StreamSuite4, 22)
TFX_SLOT(AEGP_StreamSuite4, AEGP_GetNewStreamValue, 13)
TFX_SLOT(AEGP_StreamSuite4, AEGP_DisposeStreamValue, 14)
TFX_SLOT(AEGP_StreamSuite4, AEGP_SetStreamValue, 15)

TFX_SLOTS(AEGP_KeyframeSuite4, 20)
TFX_SLOT(AEGP_KeyframeSuite4, AEGP_GetStreamNumKFs, 0)
TFX_SLOT(AEGP_KeyframeSuite4, AEGP_InsertKeyframe, 2)
TFX_SLOT(AEGP_KeyframeSuite4, AEGP_SetKeyframeValue, 5)
TFX_SLOT(AEGP_KeyframeSuite4, AEGP_StartAddKeyframes, 16)
TFX_SLOT(AEGP_KeyframeSuite4, AEGP_AddKeyframes, 17)
TFX_SLOT(AEGP_KeyframeSuite4, AEGP_SetAddKeyframe, 18)
TFX_SLOT(AEGP_KeyframeSuite4, AEGP_EndAddKeyframes, 19)

TFX_SLOTS(AEGP_EffectSuite4, 22)
TFX_SLOT(AEGP_EffectSuite4, AEGP_GetLayerNumEffects, 0)
TFX_SLOT(AEGP_EffectSuite4, AEGP_DisposeEffect, 8)
TFX_SLOT(AEGP_EffectSuite4, AEGP_ApplyEffect, 9)
TFX_SLOT(AEGP_EffectSuite4, AEGP_DeleteLayerEffect, 10)
TFX_SLOT(AEGP_EffectSuite4, AEGP_GetNextInstalledEffect, 12)
TFX_SLOT(AEGP_EffectSuite4, AEGP_GetEffectName, 13)
TFX_SLOT(AEGP_EffectSuite4, AEGP_GetEffectMatchName, 14)

// Scalars: the host writes exactly this many bytes through an out-pointer.
TFX_SIZE(A_long, 4)
TFX_SIZE(A_u_long, 4)
TFX_SIZE(A_short, 2)
TFX_SIZE(A_char, 1)
TFX_SIZE(A_Boolean, 1)
TFX_SIZE(A_FpLong, 8)
TFX_SIZE(A_UTF16Char, 2)
TFX_SIZE(A_Err, 4)
TFX_SIZE(PF_Err, 4)
TFX_SIZE(PF_Boolean, 1)
TFX_SIZE(SPErr, 4)
TFX_SIZE(SPBoolean, 4)
TFX_SIZE(AEGP_PluginID, 4)
TFX_SIZE(AEGP_Command, 4)
TFX_SIZE(AEGP_HookPriority, 4)
TFX_SIZE(AEGP_MenuID, 1)
TFX_SIZE(AEGP_WindowType, 1)
TFX_SIZE(AEGP_CollectionItemType, 1)
TFX_SIZE(AEGP_ItemType, 2)
TFX_SIZE(AEGP_LTimeMode, 2)
TFX_SIZE(AEGP_StreamType, 4)
TFX_SIZE(AEGP_LayerStream, 4)
TFX_SIZE(AEGP_WorldType, 4)
TFX_SIZE(AEGP_InstalledEffectKey, 4)
TFX_SIZE(AEGP_KeyframeIndex, 4)
TFX_SIZE(AEGP_EffectIndex, 4)
TFX_SIZE(PF_ParamIndex, 4)
TFX_SIZE(AEGP_ItemH, 8)
TFX_SIZE(AEGP_MemHandle, 8)
TFX_SIZE(AEGP_CancelRefcon, 8)
TFX_SIZE(PF_AppProgressDialogP, 8)

// Value records.
TFX_SIZE(SPBasicSuite, 56)
TFX_SIZE(A_Time, 8)
TFX_OFFSET(A_Time, scale, 4)
TFX_SIZE(A_Matrix4, 128)
TFX_SIZE(PF_Pixel8, 4)
TFX_OFFSET(PF_Pixel8, alpha, 0)
TFX_OFFSET(PF_Pixel8, red, 1)
TFX_OFFSET(PF_Pixel8, green, 2)
TFX_OFFSET(PF_Pixel8, blue, 3)
TFX_SIZE(AEGP_TwoDVal, 16)
TFX_SIZE(AEGP_ThreeDVal, 24)
TFX_OFFSET(AEGP_ThreeDVal, z, 16)
TFX_SIZE(AEGP_FourDVal, 32)
TFX_SIZE(AEGP_ColorVal, 32)
TFX_SIZE(AEGP_StreamVal2, 32)
TFX_SIZE(AEGP_StreamValue2, 40)
TFX_OFFSET(AEGP_StreamValue2, val, 8)
TFX_SIZE(AEGP_LayerCollectionItem, 8)
TFX_SIZE(AEGP_EffectCollectionItem, 16)
TFX_OFFSET(AEGP_EffectCollectionItem, index, 8)
TFX_SIZE(AEGP_CollectionItemV2, 56)
TFX_OFFSET(AEGP_CollectionItemV2, u, 8)
TFX_OFFSET(AEGP_CollectionItemV2, stream_refH, 48)

// Constants.
TFX_VALUE(kSPBasicSuiteVersion, 4)
TFX_VALUE(kAEGPCommandSuiteVersion1, 1)
TFX_VALUE(kAEGPRegisterSuiteVersion5, 6)
TFX_VALUE(kAEGPPersistentDataSuiteVersion3, 3)
TFX_VALUE(kAEGPUtilitySuiteVersion6, 13)
TFX_VALUE(kAEGPMemorySuiteVersion1, 1)
TFX_VALUE(kPFAppSuiteVersion6, 1)
TFX_VALUE(kAEGPItemSuiteVersion8, 13)
TFX_VALUE(kAEGPCompSuiteVersion10, 21)
TFX_VALUE(kAEGPCollectionSuiteVersion2, 2)
TFX_VALUE(kAEGPLayerSuiteVersion8, 14)
TFX_VALUE(kAEGPLayerRenderOptionsSuiteVersion2, 2)
TFX_VALUE(kAEGPRenderSuiteVersion5, 8)
TFX_VALUE(kAEGPWorldSuiteVersion3, 3)
TFX_VALUE(kAEGPStreamSuiteVersion2, 7)
TFX_VALUE(kAEGPStreamSuiteVersion4, 9)
TFX_VALUE(kAEGPKeyframeSuiteVersion4, 4)
TFX_VALUE(kAEGPEffectSuiteVersion4, 4)
TFX_VALUE(A_Err_NONE, 0)
TFX_VALUE(A_Err_GENERIC, 1)
TFX_VALUE(A_Err_PARAMETER, 3)
TFX_VALUE(A_Err_ALLOC, 4)
TFX_VALUE(A_Err_MISSING_SUITE, 13)
TFX_VALUE(PF_Err_NONE, 0)
TFX_VALUE(PF_Err_OUT_OF_MEMORY, 4)
TFX_VALUE(PF_Err_BAD_CALLBACK_PARAM, 516)
TFX_VALUE(PF_Interrupt_CANCEL, 517)
TFX_VALUE(AEGP_ItemType_COMP, 2)
TFX_VALUE(AEGP_ItemType_FOOTAGE, 4)
TFX_VALUE(AEGP_LTimeMode_LayerTime, 0)
TFX_VALUE(AEGP_LTimeMode_CompTime, 1)
TFX_VALUE(AEGP_LayerStream_POSITION, 1)
TFX_VALUE(AEGP_StreamType_TwoD_SPATIAL, 3)
TFX_VALUE(AEGP_StreamType_ThreeD_SPATIAL, 1)
TFX_VALUE(AEGP_CollectionItemType_LAYER, 1)
TFX_VALUE(AEGP_CollectionItemType_EFFECT, 3)
TFX_VALUE(AEGP_WorldType_8, 1)
TFX_VALUE(AEGP_HP_BeforeAE, 1)
TFX_VALUE(AEGP_HP_AfterAE, 2)
TFX_VALUE(AEGP_Command_ALL, 0)
TFX_VALUE(AEGP_Menu_LAYER, 5)
TFX_VALUE(AEGP_MENU_INSERT_SORTED, -2)
TFX_VALUE(AEGP_MENU_INSERT_AT_BOTTOM, -1)
TFX_VALUE(AEGP_MENU_INSERT_AT_TOP, 0)
TFX_VALUE(AEGP_WindType_COMP, 2)
TFX_VALUE(AEGP_MAX_EFFECT_NAME_SIZE, 48)
TFX_VALUE(AEGP_MAX_EFFECT_MATCH_NAME_SIZE, 48)
TFX_VALUE(AEGP_MAX_STREAM_NAME_SIZE, 32)
TFX_VALUE(PF_APP_LANG_TAG_SIZE, 6)
// clang-format on
