// The slots of every suite table, in table order, for filling the ones the simulated host does not
// implement.

#include "sim/unimplemented.h"

#include <cstring>
#include <string>

#include "sim/state.h"

namespace tfx::sim {

namespace {

// The primary template is only declared, never defined. Only the function-pointer specialization
// below can be instantiated, so a member whose type is not a plain function pointer fails to
// compile at the macro that names it.
template <auto Member, class F>
struct Unimplemented;

// R and Args are deduced from the slot's own function-pointer type, so Slot has exactly the
// signature the table expects and can be stored there without a cast. Member is the
// pointer-to-member of the slot, which makes each slot a separate instantiation. Two slots with
// the same signature, in the same or in different suites, therefore each get their own Slot
// address and their own name.
template <auto Member, class R, class... Args>
struct Unimplemented<Member, R (*)(Args...)> {
    // Holds the stringized member name for this one slot. It is one variable per instantiation
    // because it is an inline static. The macro assigns it before installing Slot, so a stub is
    // never reachable while its name is still the initial value.
    static inline const char* name = "";
    // The arguments are taken and ignored; none of them is read. The function hands the slot's
    // name and a failure-producing lambda to Call, and whatever Call yields is returned as R.
    static R Slot(Args...) {
        return Call(name, [](State& s) -> A_Err {
            // The message ends with the slot name, for example "call through a slot the host does
            // not implement: AEGP_DoCommand". That lets a failing test point at the exact entry a
            // plug-in reached.
            return s.Bad(std::string("call through a slot the host does not implement: ") + name);
        });
    }
};

// The macro needs a variable named table in scope, which each FillUnimplemented provides as its
// parameter. It only replaces a null slot, so entries the simulated host has already set are kept,
// and the fill is meant to run after them. &Suite::Member is a pointer to the data member, while
// decltype(Suite::Member) is that member's function-pointer type. #Member turns the member token
// into the name string. A second fill of the same table finds no null slots and changes nothing.
#define TFX_UNIMPLEMENTED(Suite, Member)                                     \
    if (table.Member == nullptr) {                                           \
        using Stub = Unimplemented<&Suite::Member, decltype(Suite::Member)>; \
        Stub::name = #Member;                                                \
        table.Member = &Stub::Slot;                                          \
    }

}  // namespace

// Each overload names the members of one suite struct. Any member left off its list stays null if
// the host did not set it, and AllSlotsFilled over that table would then return false. A member
// spelled wrongly here is a compile error rather than a silent gap, because &Suite::Member must
// resolve.
void FillUnimplemented(AEGP_CommandSuite1& table) {
    TFX_UNIMPLEMENTED(AEGP_CommandSuite1, AEGP_GetUniqueCommand);
    TFX_UNIMPLEMENTED(AEGP_CommandSuite1, AEGP_InsertMenuCommand);
    TFX_UNIMPLEMENTED(AEGP_CommandSuite1, AEGP_RemoveMenuCommand);
    TFX_UNIMPLEMENTED(AEGP_CommandSuite1, AEGP_SetMenuCommandName);
    TFX_UNIMPLEMENTED(AEGP_CommandSuite1, AEGP_EnableCommand);
    TFX_UNIMPLEMENTED(AEGP_CommandSuite1, AEGP_DisableCommand);
    TFX_UNIMPLEMENTED(AEGP_CommandSuite1, AEGP_CheckMarkMenuCommand);
    TFX_UNIMPLEMENTED(AEGP_CommandSuite1, AEGP_DoCommand);
}

// A plug-in that tries to register any hook through an unfilled slot of this suite reaches the
// stub and gets the Bad result instead of a call through null.
void FillUnimplemented(AEGP_RegisterSuite5& table) {
    TFX_UNIMPLEMENTED(AEGP_RegisterSuite5, AEGP_RegisterCommandHook);
    TFX_UNIMPLEMENTED(AEGP_RegisterSuite5, AEGP_RegisterUpdateMenuHook);
    TFX_UNIMPLEMENTED(AEGP_RegisterSuite5, AEGP_RegisterDeathHook);
    TFX_UNIMPLEMENTED(AEGP_RegisterSuite5, AEGP_RegisterVersionHook);
    TFX_UNIMPLEMENTED(AEGP_RegisterSuite5, AEGP_RegisterAboutStringHook);
    TFX_UNIMPLEMENTED(AEGP_RegisterSuite5, AEGP_RegisterAboutHook);
    TFX_UNIMPLEMENTED(AEGP_RegisterSuite5, AEGP_RegisterArtisan);
    TFX_UNIMPLEMENTED(AEGP_RegisterSuite5, AEGP_RegisterIO);
    TFX_UNIMPLEMENTED(AEGP_RegisterSuite5, AEGP_RegisterIdleHook);
    TFX_UNIMPLEMENTED(AEGP_RegisterSuite5, AEGP_RegisterTracker);
    TFX_UNIMPLEMENTED(AEGP_RegisterSuite5, AEGP_RegisterInteractiveArtisan);
    TFX_UNIMPLEMENTED(AEGP_RegisterSuite5, AEGP_RegisterPresetLocalizationString);
}

// Getter and setter slots of this suite are filled independently. A host that implements only some
// of them leaves the others as stubs, so the stubs can appear side by side with working entries in
// one table.
void FillUnimplemented(AEGP_PersistentDataSuite3& table) {
    TFX_UNIMPLEMENTED(AEGP_PersistentDataSuite3, AEGP_GetApplicationBlob);
    TFX_UNIMPLEMENTED(AEGP_PersistentDataSuite3, AEGP_GetNumSections);
    TFX_UNIMPLEMENTED(AEGP_PersistentDataSuite3, AEGP_GetSectionKeyByIndex);
    TFX_UNIMPLEMENTED(AEGP_PersistentDataSuite3, AEGP_DoesKeyExist);
    TFX_UNIMPLEMENTED(AEGP_PersistentDataSuite3, AEGP_GetNumKeys);
    TFX_UNIMPLEMENTED(AEGP_PersistentDataSuite3, AEGP_GetValueKeyByIndex);
    TFX_UNIMPLEMENTED(AEGP_PersistentDataSuite3, AEGP_GetDataHandle);
    TFX_UNIMPLEMENTED(AEGP_PersistentDataSuite3, AEGP_GetData);
    TFX_UNIMPLEMENTED(AEGP_PersistentDataSuite3, AEGP_GetString);
    TFX_UNIMPLEMENTED(AEGP_PersistentDataSuite3, AEGP_GetLong);
    TFX_UNIMPLEMENTED(AEGP_PersistentDataSuite3, AEGP_GetFpLong);
    TFX_UNIMPLEMENTED(AEGP_PersistentDataSuite3, AEGP_SetDataHandle);
    TFX_UNIMPLEMENTED(AEGP_PersistentDataSuite3, AEGP_SetData);
    TFX_UNIMPLEMENTED(AEGP_PersistentDataSuite3, AEGP_SetString);
    TFX_UNIMPLEMENTED(AEGP_PersistentDataSuite3, AEGP_SetLong);
    TFX_UNIMPLEMENTED(AEGP_PersistentDataSuite3, AEGP_SetFpLong);
    TFX_UNIMPLEMENTED(AEGP_PersistentDataSuite3, AEGP_DeleteEntry);
    TFX_UNIMPLEMENTED(AEGP_PersistentDataSuite3, AEGP_GetPrefsDirectory);
}

// Every slot of this suite goes through the same null check. A host that fills only a few utility
// entries keeps those, and every remaining one reports its own name when called.
void FillUnimplemented(AEGP_UtilitySuite6& table) {
    TFX_UNIMPLEMENTED(AEGP_UtilitySuite6, AEGP_ReportInfo);
    TFX_UNIMPLEMENTED(AEGP_UtilitySuite6, AEGP_ReportInfoUnicode);
    TFX_UNIMPLEMENTED(AEGP_UtilitySuite6, AEGP_GetDriverPluginInitFuncVersion);
    TFX_UNIMPLEMENTED(AEGP_UtilitySuite6, AEGP_GetDriverImplementationVersion);
    TFX_UNIMPLEMENTED(AEGP_UtilitySuite6, AEGP_StartQuietErrors);
    TFX_UNIMPLEMENTED(AEGP_UtilitySuite6, AEGP_EndQuietErrors);
    TFX_UNIMPLEMENTED(AEGP_UtilitySuite6, AEGP_GetLastErrorMessage);
    TFX_UNIMPLEMENTED(AEGP_UtilitySuite6, AEGP_StartUndoGroup);
    TFX_UNIMPLEMENTED(AEGP_UtilitySuite6, AEGP_EndUndoGroup);
    TFX_UNIMPLEMENTED(AEGP_UtilitySuite6, AEGP_RegisterWithAEGP);
    TFX_UNIMPLEMENTED(AEGP_UtilitySuite6, AEGP_GetMainHWND);
    TFX_UNIMPLEMENTED(AEGP_UtilitySuite6, AEGP_ShowHideAllFloaters);
    TFX_UNIMPLEMENTED(AEGP_UtilitySuite6, AEGP_PaintPalGetForeColor);
    TFX_UNIMPLEMENTED(AEGP_UtilitySuite6, AEGP_PaintPalGetBackColor);
    TFX_UNIMPLEMENTED(AEGP_UtilitySuite6, AEGP_PaintPalSetForeColor);
    TFX_UNIMPLEMENTED(AEGP_UtilitySuite6, AEGP_PaintPalSetBackColor);
    TFX_UNIMPLEMENTED(AEGP_UtilitySuite6, AEGP_CharPalGetFillColor);
    TFX_UNIMPLEMENTED(AEGP_UtilitySuite6, AEGP_CharPalGetStrokeColor);
    TFX_UNIMPLEMENTED(AEGP_UtilitySuite6, AEGP_CharPalSetFillColor);
    TFX_UNIMPLEMENTED(AEGP_UtilitySuite6, AEGP_CharPalSetStrokeColor);
    TFX_UNIMPLEMENTED(AEGP_UtilitySuite6, AEGP_CharPalIsFillColorUIFrontmost);
    TFX_UNIMPLEMENTED(AEGP_UtilitySuite6, AEGP_ConvertFpLongToHSFRatio);
    TFX_UNIMPLEMENTED(AEGP_UtilitySuite6, AEGP_ConvertHSFRatioToFpLong);
    TFX_UNIMPLEMENTED(AEGP_UtilitySuite6, AEGP_CauseIdleRoutinesToBeCalled);
    TFX_UNIMPLEMENTED(AEGP_UtilitySuite6, AEGP_GetSuppressInteractiveUI);
    TFX_UNIMPLEMENTED(AEGP_UtilitySuite6, AEGP_WriteToOSConsole);
    TFX_UNIMPLEMENTED(AEGP_UtilitySuite6, AEGP_WriteToDebugLog);
    TFX_UNIMPLEMENTED(AEGP_UtilitySuite6, AEGP_IsScriptingAvailable);
    TFX_UNIMPLEMENTED(AEGP_UtilitySuite6, AEGP_ExecuteScript);
    TFX_UNIMPLEMENTED(AEGP_UtilitySuite6, AEGP_HostIsActivated);
    TFX_UNIMPLEMENTED(AEGP_UtilitySuite6, AEGP_GetPluginPlatformRef);
    TFX_UNIMPLEMENTED(AEGP_UtilitySuite6, AEGP_UpdateFontList);
    TFX_UNIMPLEMENTED(AEGP_UtilitySuite6, AEGP_GetPluginPaths);
}

// The memory-handle slots get stubs like any other. A plug-in that allocates through an unfilled
// one gets the Bad result and no handle from this code.
void FillUnimplemented(AEGP_MemorySuite1& table) {
    TFX_UNIMPLEMENTED(AEGP_MemorySuite1, AEGP_NewMemHandle);
    TFX_UNIMPLEMENTED(AEGP_MemorySuite1, AEGP_FreeMemHandle);
    TFX_UNIMPLEMENTED(AEGP_MemorySuite1, AEGP_LockMemHandle);
    TFX_UNIMPLEMENTED(AEGP_MemorySuite1, AEGP_UnlockMemHandle);
    TFX_UNIMPLEMENTED(AEGP_MemorySuite1, AEGP_GetMemHandleSize);
    TFX_UNIMPLEMENTED(AEGP_MemorySuite1, AEGP_ResizeMemHandle);
    TFX_UNIMPLEMENTED(AEGP_MemorySuite1, AEGP_SetMemReportingOn);
    TFX_UNIMPLEMENTED(AEGP_MemorySuite1, AEGP_GetMemStats);
}

// The table type here is a PF suite, not an AEGP suite. The macro only needs a struct of
// function-pointer members, so the same template serves both families.
void FillUnimplemented(PFAppSuite6& table) {
    TFX_UNIMPLEMENTED(PFAppSuite6, PF_AppGetBgColor);
    TFX_UNIMPLEMENTED(PFAppSuite6, PF_AppGetColor);
    TFX_UNIMPLEMENTED(PFAppSuite6, PF_AppGetLanguage);
    TFX_UNIMPLEMENTED(PFAppSuite6, PF_GetPersonalInfo);
    TFX_UNIMPLEMENTED(PFAppSuite6, PF_GetFontStyleSheet);
    TFX_UNIMPLEMENTED(PFAppSuite6, PF_SetCursor);
    TFX_UNIMPLEMENTED(PFAppSuite6, PF_IsRenderEngine);
    TFX_UNIMPLEMENTED(PFAppSuite6, PF_AppColorPickerDialog);
    TFX_UNIMPLEMENTED(PFAppSuite6, PF_GetMouse);
    TFX_UNIMPLEMENTED(PFAppSuite6, PF_InvalidateRect);
    TFX_UNIMPLEMENTED(PFAppSuite6, PF_ConvertLocalToGlobal);
    TFX_UNIMPLEMENTED(PFAppSuite6, PF_GetColorAtGlobalPoint);
    TFX_UNIMPLEMENTED(PFAppSuite6, PF_CreateNewAppProgressDialog);
    TFX_UNIMPLEMENTED(PFAppSuite6, PF_AppProgressDialogUpdate);
    TFX_UNIMPLEMENTED(PFAppSuite6, PF_DisposeAppProgressDialog);
}

// Item-suite slots are filled the same way. Each listed name must be an actual member of
// AEGP_ItemSuite8, or the pointer-to-member in the macro will not compile.
void FillUnimplemented(AEGP_ItemSuite8& table) {
    TFX_UNIMPLEMENTED(AEGP_ItemSuite8, AEGP_GetFirstProjItem);
    TFX_UNIMPLEMENTED(AEGP_ItemSuite8, AEGP_GetNextProjItem);
    TFX_UNIMPLEMENTED(AEGP_ItemSuite8, AEGP_GetActiveItem);
    TFX_UNIMPLEMENTED(AEGP_ItemSuite8, AEGP_IsItemSelected);
    TFX_UNIMPLEMENTED(AEGP_ItemSuite8, AEGP_SelectItem);
    TFX_UNIMPLEMENTED(AEGP_ItemSuite8, AEGP_GetItemType);
    TFX_UNIMPLEMENTED(AEGP_ItemSuite8, AEGP_GetTypeName);
    TFX_UNIMPLEMENTED(AEGP_ItemSuite8, AEGP_GetItemName);
    TFX_UNIMPLEMENTED(AEGP_ItemSuite8, AEGP_SetItemName);
    TFX_UNIMPLEMENTED(AEGP_ItemSuite8, AEGP_GetItemID);
    TFX_UNIMPLEMENTED(AEGP_ItemSuite8, AEGP_GetItemFlags);
    TFX_UNIMPLEMENTED(AEGP_ItemSuite8, AEGP_SetItemUseProxy);
    TFX_UNIMPLEMENTED(AEGP_ItemSuite8, AEGP_GetItemParentFolder);
    TFX_UNIMPLEMENTED(AEGP_ItemSuite8, AEGP_SetItemParentFolder);
    TFX_UNIMPLEMENTED(AEGP_ItemSuite8, AEGP_GetItemDuration);
    TFX_UNIMPLEMENTED(AEGP_ItemSuite8, AEGP_GetItemCurrentTime);
    TFX_UNIMPLEMENTED(AEGP_ItemSuite8, AEGP_GetItemDimensions);
    TFX_UNIMPLEMENTED(AEGP_ItemSuite8, AEGP_GetItemPixelAspectRatio);
    TFX_UNIMPLEMENTED(AEGP_ItemSuite8, AEGP_DeleteItem);
    TFX_UNIMPLEMENTED(AEGP_ItemSuite8, AEGP_CreateNewFolder);
    TFX_UNIMPLEMENTED(AEGP_ItemSuite8, AEGP_SetItemCurrentTime);
    TFX_UNIMPLEMENTED(AEGP_ItemSuite8, AEGP_GetItemCommentLength);
    TFX_UNIMPLEMENTED(AEGP_ItemSuite8, AEGP_GetItemComment);
    TFX_UNIMPLEMENTED(AEGP_ItemSuite8, AEGP_SetItemComment);
    TFX_UNIMPLEMENTED(AEGP_ItemSuite8, AEGP_GetItemLabel);
    TFX_UNIMPLEMENTED(AEGP_ItemSuite8, AEGP_SetItemLabel);
    TFX_UNIMPLEMENTED(AEGP_ItemSuite8, AEGP_GetItemMRUView);
}

// This is the longest member list of the comp-related suites. Adding or removing a member in the
// suite struct means adding or removing its line here to keep AllSlotsFilled true after a fill.
void FillUnimplemented(AEGP_CompSuite10& table) {
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_GetCompFromItem);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_GetItemFromComp);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_GetCompDownsampleFactor);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_SetCompDownsampleFactor);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_GetCompBGColor);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_SetCompBGColor);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_GetCompFlags);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_GetShowLayerNameOrSourceName);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_SetShowLayerNameOrSourceName);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_GetShowBlendModes);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_SetShowBlendModes);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_GetCompFramerate);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_SetCompFrameRate);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_GetCompShutterAnglePhase);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_GetCompShutterFrameRange);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_GetCompSuggestedMotionBlurSamples);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_SetCompSuggestedMotionBlurSamples);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_GetCompMotionBlurAdaptiveSampleLimit);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_SetCompMotionBlurAdaptiveSampleLimit);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_GetCompWorkAreaStart);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_GetCompWorkAreaDuration);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_SetCompWorkAreaStartAndDuration);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_CreateSolidInComp);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_CreateCameraInComp);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_CreateLightInComp);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_CreateComp);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_GetNewCollectionFromCompSelection);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_SetSelection);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_GetCompDisplayStartTime);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_SetCompDisplayStartTime);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_SetCompDuration);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_CreateNullInComp);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_SetCompPixelAspectRatio);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_CreateTextLayerInComp);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_CreateBoxTextLayerInComp);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_SetCompDimensions);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_DuplicateComp);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_GetCompFrameDuration);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_GetMostRecentlyUsedComp);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_CreateVectorLayerInComp);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_GetNewCompMarkerStream);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_GetCompDisplayDropFrame);
    TFX_UNIMPLEMENTED(AEGP_CompSuite10, AEGP_SetCompDisplayDropFrame);
}

// Collection slots are filled here. Callers that pass collections between the comp and layer
// suites can still hit a stub here even when those other suites are implemented.
void FillUnimplemented(AEGP_CollectionSuite2& table) {
    TFX_UNIMPLEMENTED(AEGP_CollectionSuite2, AEGP_NewCollection);
    TFX_UNIMPLEMENTED(AEGP_CollectionSuite2, AEGP_DisposeCollection);
    TFX_UNIMPLEMENTED(AEGP_CollectionSuite2, AEGP_GetCollectionNumItems);
    TFX_UNIMPLEMENTED(AEGP_CollectionSuite2, AEGP_GetCollectionItemByIndex);
    TFX_UNIMPLEMENTED(AEGP_CollectionSuite2, AEGP_CollectionPushBack);
    TFX_UNIMPLEMENTED(AEGP_CollectionSuite2, AEGP_CollectionErase);
}

// Layer-suite slots, filled only where still null. Slots that take or return time or transform
// values need nothing special, since Slot ignores all arguments whatever their types.
void FillUnimplemented(AEGP_LayerSuite8& table) {
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_GetCompNumLayers);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_GetCompLayerByIndex);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_GetActiveLayer);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_GetLayerIndex);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_GetLayerSourceItem);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_GetLayerSourceItemID);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_GetLayerParentComp);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_GetLayerName);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_GetLayerQuality);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_SetLayerQuality);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_GetLayerFlags);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_SetLayerFlag);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_IsLayerVideoReallyOn);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_IsLayerAudioReallyOn);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_GetLayerCurrentTime);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_GetLayerInPoint);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_GetLayerDuration);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_SetLayerInPointAndDuration);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_GetLayerOffset);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_SetLayerOffset);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_GetLayerStretch);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_SetLayerStretch);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_GetLayerTransferMode);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_SetLayerTransferMode);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_IsAddLayerValid);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_AddLayer);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_ReorderLayer);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_GetLayerMaskedBounds);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_GetLayerObjectType);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_IsLayer3D);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_IsLayer2D);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_IsVideoActive);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_IsLayerUsedAsTrackMatte);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_DoesLayerHaveTrackMatte);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_ConvertCompToLayerTime);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_ConvertLayerToCompTime);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_GetLayerDancingRandValue);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_GetLayerID);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_GetLayerToWorldXform);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_GetLayerToWorldXformFromView);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_SetLayerName);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_GetLayerParent);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_SetLayerParent);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_DeleteLayer);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_DuplicateLayer);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_GetLayerFromLayerID);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_GetLayerLabel);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_SetLayerLabel);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_GetLayerSamplingQuality);
    TFX_UNIMPLEMENTED(AEGP_LayerSuite8, AEGP_SetLayerSamplingQuality);
}

// Effect-suite slots. The stubs do not look at the effect references passed in, so a call with
// null or invalid refs behaves the same as one with valid refs.
void FillUnimplemented(AEGP_EffectSuite4& table) {
    TFX_UNIMPLEMENTED(AEGP_EffectSuite4, AEGP_GetLayerNumEffects);
    TFX_UNIMPLEMENTED(AEGP_EffectSuite4, AEGP_GetLayerEffectByIndex);
    TFX_UNIMPLEMENTED(AEGP_EffectSuite4, AEGP_GetInstalledKeyFromLayerEffect);
    TFX_UNIMPLEMENTED(AEGP_EffectSuite4, AEGP_GetEffectParamUnionByIndex);
    TFX_UNIMPLEMENTED(AEGP_EffectSuite4, AEGP_GetEffectFlags);
    TFX_UNIMPLEMENTED(AEGP_EffectSuite4, AEGP_SetEffectFlags);
    TFX_UNIMPLEMENTED(AEGP_EffectSuite4, AEGP_ReorderEffect);
    TFX_UNIMPLEMENTED(AEGP_EffectSuite4, AEGP_EffectCallGeneric);
    TFX_UNIMPLEMENTED(AEGP_EffectSuite4, AEGP_DisposeEffect);
    TFX_UNIMPLEMENTED(AEGP_EffectSuite4, AEGP_ApplyEffect);
    TFX_UNIMPLEMENTED(AEGP_EffectSuite4, AEGP_DeleteLayerEffect);
    TFX_UNIMPLEMENTED(AEGP_EffectSuite4, AEGP_GetNumInstalledEffects);
    TFX_UNIMPLEMENTED(AEGP_EffectSuite4, AEGP_GetNextInstalledEffect);
    TFX_UNIMPLEMENTED(AEGP_EffectSuite4, AEGP_GetEffectName);
    TFX_UNIMPLEMENTED(AEGP_EffectSuite4, AEGP_GetEffectMatchName);
    TFX_UNIMPLEMENTED(AEGP_EffectSuite4, AEGP_GetEffectCategory);
    TFX_UNIMPLEMENTED(AEGP_EffectSuite4, AEGP_DuplicateEffect);
    TFX_UNIMPLEMENTED(AEGP_EffectSuite4, AEGP_NumEffectMask);
    TFX_UNIMPLEMENTED(AEGP_EffectSuite4, AEGP_GetEffectMaskID);
    TFX_UNIMPLEMENTED(AEGP_EffectSuite4, AEGP_AddEffectMask);
    TFX_UNIMPLEMENTED(AEGP_EffectSuite4, AEGP_RemoveEffectMask);
    TFX_UNIMPLEMENTED(AEGP_EffectSuite4, AEGP_SetEffectMask);
}

// Several member names here, such as AEGP_Dispose, recur in AEGP_WorldSuite3. They still get
// separate stubs and separate name strings because &Suite::Member differs by suite.
void FillUnimplemented(AEGP_LayerRenderOptionsSuite2& table) {
    TFX_UNIMPLEMENTED(AEGP_LayerRenderOptionsSuite2, AEGP_NewFromLayer);
    TFX_UNIMPLEMENTED(AEGP_LayerRenderOptionsSuite2, AEGP_NewFromUpstreamOfEffect);
    TFX_UNIMPLEMENTED(AEGP_LayerRenderOptionsSuite2, AEGP_NewFromDownstreamOfEffect);
    TFX_UNIMPLEMENTED(AEGP_LayerRenderOptionsSuite2, AEGP_Duplicate);
    TFX_UNIMPLEMENTED(AEGP_LayerRenderOptionsSuite2, AEGP_Dispose);
    TFX_UNIMPLEMENTED(AEGP_LayerRenderOptionsSuite2, AEGP_SetTime);
    TFX_UNIMPLEMENTED(AEGP_LayerRenderOptionsSuite2, AEGP_GetTime);
    TFX_UNIMPLEMENTED(AEGP_LayerRenderOptionsSuite2, AEGP_SetTimeStep);
    TFX_UNIMPLEMENTED(AEGP_LayerRenderOptionsSuite2, AEGP_GetTimeStep);
    TFX_UNIMPLEMENTED(AEGP_LayerRenderOptionsSuite2, AEGP_SetWorldType);
    TFX_UNIMPLEMENTED(AEGP_LayerRenderOptionsSuite2, AEGP_GetWorldType);
    TFX_UNIMPLEMENTED(AEGP_LayerRenderOptionsSuite2, AEGP_SetDownsampleFactor);
    TFX_UNIMPLEMENTED(AEGP_LayerRenderOptionsSuite2, AEGP_GetDownsampleFactor);
    TFX_UNIMPLEMENTED(AEGP_LayerRenderOptionsSuite2, AEGP_SetMatteMode);
    TFX_UNIMPLEMENTED(AEGP_LayerRenderOptionsSuite2, AEGP_GetMatteMode);
}

// The asynchronous render slot is filled like the synchronous ones. Its stub fails at the call
// itself and starts nothing that could complete later.
void FillUnimplemented(AEGP_RenderSuite5& table) {
    TFX_UNIMPLEMENTED(AEGP_RenderSuite5, AEGP_RenderAndCheckoutFrame);
    TFX_UNIMPLEMENTED(AEGP_RenderSuite5, AEGP_RenderAndCheckoutLayerFrame);
    TFX_UNIMPLEMENTED(AEGP_RenderSuite5, AEGP_RenderAndCheckoutLayerFrame_Async);
    TFX_UNIMPLEMENTED(AEGP_RenderSuite5, AEGP_CancelAsyncRequest);
    TFX_UNIMPLEMENTED(AEGP_RenderSuite5, AEGP_CheckinFrame);
    TFX_UNIMPLEMENTED(AEGP_RenderSuite5, AEGP_GetReceiptWorld);
    TFX_UNIMPLEMENTED(AEGP_RenderSuite5, AEGP_GetRenderedRegion);
    TFX_UNIMPLEMENTED(AEGP_RenderSuite5, AEGP_IsRenderedFrameSufficient);
    TFX_UNIMPLEMENTED(AEGP_RenderSuite5, AEGP_RenderNewItemSoundData);
    TFX_UNIMPLEMENTED(AEGP_RenderSuite5, AEGP_GetCurrentTimestamp);
    TFX_UNIMPLEMENTED(AEGP_RenderSuite5, AEGP_HasItemChangedSinceTimestamp);
    TFX_UNIMPLEMENTED(AEGP_RenderSuite5, AEGP_IsItemWorthwhileToRender);
    TFX_UNIMPLEMENTED(AEGP_RenderSuite5, AEGP_CheckinRenderedFrame);
    TFX_UNIMPLEMENTED(AEGP_RenderSuite5, AEGP_GetReceiptGuid);
}

// World-suite slots, covering creation, pixel access and disposal. Base-address getters reached
// through a stub yield the Bad result and no pixel pointer from this code.
void FillUnimplemented(AEGP_WorldSuite3& table) {
    TFX_UNIMPLEMENTED(AEGP_WorldSuite3, AEGP_New);
    TFX_UNIMPLEMENTED(AEGP_WorldSuite3, AEGP_Dispose);
    TFX_UNIMPLEMENTED(AEGP_WorldSuite3, AEGP_GetType);
    TFX_UNIMPLEMENTED(AEGP_WorldSuite3, AEGP_GetSize);
    TFX_UNIMPLEMENTED(AEGP_WorldSuite3, AEGP_GetRowBytes);
    TFX_UNIMPLEMENTED(AEGP_WorldSuite3, AEGP_GetBaseAddr8);
    TFX_UNIMPLEMENTED(AEGP_WorldSuite3, AEGP_GetBaseAddr16);
    TFX_UNIMPLEMENTED(AEGP_WorldSuite3, AEGP_GetBaseAddr32);
    TFX_UNIMPLEMENTED(AEGP_WorldSuite3, AEGP_FillOutPFEffectWorld);
    TFX_UNIMPLEMENTED(AEGP_WorldSuite3, AEGP_FastBlur);
    TFX_UNIMPLEMENTED(AEGP_WorldSuite3, AEGP_NewPlatformWorld);
    TFX_UNIMPLEMENTED(AEGP_WorldSuite3, AEGP_DisposePlatformWorld);
    TFX_UNIMPLEMENTED(AEGP_WorldSuite3, AEGP_NewReferenceFromPlatformWorld);
}

// AEGP_StreamSuite2 and AEGP_StreamSuite4 list the same member names, but each needs its own
// overload. The pointer-to-member type, and so the instantiation, differs per struct, which keeps
// their name variables apart.
void FillUnimplemented(AEGP_StreamSuite2& table) {
    TFX_UNIMPLEMENTED(AEGP_StreamSuite2, AEGP_IsStreamLegal);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite2, AEGP_CanVaryOverTime);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite2, AEGP_GetValidInterpolations);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite2, AEGP_GetNewLayerStream);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite2, AEGP_GetEffectNumParamStreams);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite2, AEGP_GetNewEffectStreamByIndex);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite2, AEGP_GetNewMaskStream);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite2, AEGP_DisposeStream);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite2, AEGP_GetStreamName);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite2, AEGP_GetStreamUnitsText);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite2, AEGP_GetStreamProperties);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite2, AEGP_IsStreamTimevarying);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite2, AEGP_GetStreamType);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite2, AEGP_GetNewStreamValue);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite2, AEGP_DisposeStreamValue);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite2, AEGP_SetStreamValue);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite2, AEGP_GetLayerStreamValue);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite2, AEGP_GetExpressionState);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite2, AEGP_SetExpressionState);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite2, AEGP_GetExpression);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite2, AEGP_SetExpression);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite2, AEGP_DuplicateStreamRef);
}

// This mirrors the StreamSuite2 list member for member. A member that exists only in one of the
// two structs must be added to that overload alone.
void FillUnimplemented(AEGP_StreamSuite4& table) {
    TFX_UNIMPLEMENTED(AEGP_StreamSuite4, AEGP_IsStreamLegal);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite4, AEGP_CanVaryOverTime);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite4, AEGP_GetValidInterpolations);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite4, AEGP_GetNewLayerStream);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite4, AEGP_GetEffectNumParamStreams);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite4, AEGP_GetNewEffectStreamByIndex);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite4, AEGP_GetNewMaskStream);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite4, AEGP_DisposeStream);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite4, AEGP_GetStreamName);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite4, AEGP_GetStreamUnitsText);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite4, AEGP_GetStreamProperties);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite4, AEGP_IsStreamTimevarying);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite4, AEGP_GetStreamType);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite4, AEGP_GetNewStreamValue);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite4, AEGP_DisposeStreamValue);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite4, AEGP_SetStreamValue);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite4, AEGP_GetLayerStreamValue);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite4, AEGP_GetExpressionState);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite4, AEGP_SetExpressionState);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite4, AEGP_GetExpression);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite4, AEGP_SetExpression);
    TFX_UNIMPLEMENTED(AEGP_StreamSuite4, AEGP_DuplicateStreamRef);
}

// Keyframe slots include the Start/Add/End batch sequence. Each of those slots is filled
// separately, so a host may implement some steps of the sequence and not others.
void FillUnimplemented(AEGP_KeyframeSuite4& table) {
    TFX_UNIMPLEMENTED(AEGP_KeyframeSuite4, AEGP_GetStreamNumKFs);
    TFX_UNIMPLEMENTED(AEGP_KeyframeSuite4, AEGP_GetKeyframeTime);
    TFX_UNIMPLEMENTED(AEGP_KeyframeSuite4, AEGP_InsertKeyframe);
    TFX_UNIMPLEMENTED(AEGP_KeyframeSuite4, AEGP_DeleteKeyframe);
    TFX_UNIMPLEMENTED(AEGP_KeyframeSuite4, AEGP_GetNewKeyframeValue);
    TFX_UNIMPLEMENTED(AEGP_KeyframeSuite4, AEGP_SetKeyframeValue);
    TFX_UNIMPLEMENTED(AEGP_KeyframeSuite4, AEGP_GetStreamValueDimensionality);
    TFX_UNIMPLEMENTED(AEGP_KeyframeSuite4, AEGP_GetStreamTemporalDimensionality);
    TFX_UNIMPLEMENTED(AEGP_KeyframeSuite4, AEGP_GetNewKeyframeSpatialTangents);
    TFX_UNIMPLEMENTED(AEGP_KeyframeSuite4, AEGP_SetKeyframeSpatialTangents);
    TFX_UNIMPLEMENTED(AEGP_KeyframeSuite4, AEGP_GetKeyframeTemporalEase);
    TFX_UNIMPLEMENTED(AEGP_KeyframeSuite4, AEGP_SetKeyframeTemporalEase);
    TFX_UNIMPLEMENTED(AEGP_KeyframeSuite4, AEGP_GetKeyframeFlags);
    TFX_UNIMPLEMENTED(AEGP_KeyframeSuite4, AEGP_SetKeyframeFlag);
    TFX_UNIMPLEMENTED(AEGP_KeyframeSuite4, AEGP_GetKeyframeInterpolation);
    TFX_UNIMPLEMENTED(AEGP_KeyframeSuite4, AEGP_SetKeyframeInterpolation);
    TFX_UNIMPLEMENTED(AEGP_KeyframeSuite4, AEGP_StartAddKeyframes);
    TFX_UNIMPLEMENTED(AEGP_KeyframeSuite4, AEGP_AddKeyframes);
    TFX_UNIMPLEMENTED(AEGP_KeyframeSuite4, AEGP_SetAddKeyframe);
    TFX_UNIMPLEMENTED(AEGP_KeyframeSuite4, AEGP_EndAddKeyframes);
}

// Marker-suite slots. Cue-point accessors and marker flag and label accessors are all independent
// entries, each checked for null on its own.
void FillUnimplemented(AEGP_MarkerSuite3& table) {
    TFX_UNIMPLEMENTED(AEGP_MarkerSuite3, AEGP_NewMarker);
    TFX_UNIMPLEMENTED(AEGP_MarkerSuite3, AEGP_DisposeMarker);
    TFX_UNIMPLEMENTED(AEGP_MarkerSuite3, AEGP_DuplicateMarker);
    TFX_UNIMPLEMENTED(AEGP_MarkerSuite3, AEGP_SetMarkerFlag);
    TFX_UNIMPLEMENTED(AEGP_MarkerSuite3, AEGP_GetMarkerFlag);
    TFX_UNIMPLEMENTED(AEGP_MarkerSuite3, AEGP_GetMarkerString);
    TFX_UNIMPLEMENTED(AEGP_MarkerSuite3, AEGP_SetMarkerString);
    TFX_UNIMPLEMENTED(AEGP_MarkerSuite3, AEGP_CountCuePointParams);
    TFX_UNIMPLEMENTED(AEGP_MarkerSuite3, AEGP_GetIndCuePointParam);
    TFX_UNIMPLEMENTED(AEGP_MarkerSuite3, AEGP_SetIndCuePointParam);
    TFX_UNIMPLEMENTED(AEGP_MarkerSuite3, AEGP_InsertCuePointParam);
    TFX_UNIMPLEMENTED(AEGP_MarkerSuite3, AEGP_DeleteIndCuePointParam);
    TFX_UNIMPLEMENTED(AEGP_MarkerSuite3, AEGP_SetMarkerDuration);
    TFX_UNIMPLEMENTED(AEGP_MarkerSuite3, AEGP_GetMarkerDuration);
    TFX_UNIMPLEMENTED(AEGP_MarkerSuite3, AEGP_SetMarkerLabel);
    TFX_UNIMPLEMENTED(AEGP_MarkerSuite3, AEGP_GetMarkerLabel);
}

// The table is treated as a packed array of pointer-sized words, which holds only if every member
// is a function pointer. The function returns false at the first null word. Trailing bytes too few
// to hold a pointer are not checked: with 8-byte pointers and size 20, offsets 0 and 8 are read,
// and offset 16 is skipped because 16 + 8 > 20. A size of 0 returns true without touching table.
bool AllSlotsFilled(const void* table, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(table);
    for (size_t offset = 0; offset + sizeof(void*) <= size; offset += sizeof(void*)) {
        void* slot = nullptr;
        // The word is copied out with memcpy rather than read through a void** cast. That avoids
        // any alignment or type-punning assumptions about the struct's layout.
        std::memcpy(&slot, bytes + offset, sizeof slot);
        if (slot == nullptr) return false;
    }
    return true;
}

}  // namespace tfx::sim
