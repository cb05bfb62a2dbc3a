/*
 * Declares the host's function tables for walking project items, reading compositions and their
 * selections, and reading and changing layers and their effects. Each table is acquired by its
 * name string and version number and then called only through its slots. A typical path goes from
 * the active item to its comp, then to the selection collection, its layer entries, and each
 * layer's effects. Handles that a "New" call creates are disposed through the matching suite, and
 * compositions' times feed the layer-time conversions.
 */
#pragma once
// Project suites: items, compositions, selection collections, layers and effects. Every table
// lists all of the host's slots in the host's order; slots the plug-in never calls keep their
// place with simplified parameter types.

#include "ae_basic_types.h"
#include "ae_handles.h"
#include "ae_values.h"

// The name and the number beside it together select this exact table layout when the suite is
// acquired.
#define kAEGPItemSuite "AEGP Item Suite"
#define kAEGPItemSuiteVersion8 13

// The host fills this struct by position. Removing, adding or reordering a slot moves every later
// slot onto the wrong host function. Changing a parameter type keeps the layout, since each slot
// stays one function pointer.
typedef struct {
    // Walk the project by calling GetFirstProjItem, then GetNextProjItem with the previous item,
    // until the next item comes back null.
    SPAPI A_Err (*AEGP_GetFirstProjItem)(AEGP_ProjectH, AEGP_ItemH*);
    SPAPI A_Err (*AEGP_GetNextProjItem)(AEGP_ProjectH, AEGP_ItemH, AEGP_ItemH*);
    // A null item when nothing is active.
    SPAPI A_Err (*AEGP_GetActiveItem)(AEGP_ItemH* itemPH);
    SPAPI A_Err (*AEGP_IsItemSelected)(AEGP_ItemH, A_Boolean*);
    SPAPI A_Err (*AEGP_SelectItem)(AEGP_ItemH, A_Boolean, A_Boolean);
    // Check the type before treating an item as a composition or footage.
    SPAPI A_Err (*AEGP_GetItemType)(AEGP_ItemH itemH, AEGP_ItemType* item_typeP);
    SPAPI A_Err (*AEGP_GetTypeName)(AEGP_ItemType, A_char*);
    SPAPI A_Err (*AEGP_GetItemName)(AEGP_PluginID, AEGP_ItemH, AEGP_MemHandle*);
    SPAPI A_Err (*AEGP_SetItemName)(AEGP_ItemH, const A_UTF16Char*);
    SPAPI A_Err (*AEGP_GetItemID)(AEGP_ItemH, A_long*);
    SPAPI A_Err (*AEGP_GetItemFlags)(AEGP_ItemH, AEGP_ItemFlags*);
    SPAPI A_Err (*AEGP_SetItemUseProxy)(AEGP_ItemH, A_Boolean);
    SPAPI A_Err (*AEGP_GetItemParentFolder)(AEGP_ItemH, AEGP_ItemH*);
    SPAPI A_Err (*AEGP_SetItemParentFolder)(AEGP_ItemH, AEGP_ItemH);
    // Durations and times come back as A_Time, a value over a scale, so compare or convert them
    // through their scale rather than by raw value.
    SPAPI A_Err (*AEGP_GetItemDuration)(AEGP_ItemH itemH, A_Time* durationPT);
    SPAPI A_Err (*AEGP_GetItemCurrentTime)(AEGP_ItemH itemH, A_Time* curr_timePT);
    SPAPI A_Err (*AEGP_GetItemDimensions)(AEGP_ItemH, A_long*, A_long*);
    SPAPI A_Err (*AEGP_GetItemPixelAspectRatio)(AEGP_ItemH, A_Ratio*);
    SPAPI A_Err (*AEGP_DeleteItem)(AEGP_ItemH);
    SPAPI A_Err (*AEGP_CreateNewFolder)(const A_UTF16Char*, AEGP_ItemH, AEGP_ItemH*);
    SPAPI A_Err (*AEGP_SetItemCurrentTime)(AEGP_ItemH, const A_Time*);
    SPAPI A_Err (*AEGP_GetItemCommentLength)(AEGP_ItemH, A_u_long*);
    SPAPI A_Err (*AEGP_GetItemComment)(AEGP_ItemH, A_u_long, A_char*);
    SPAPI A_Err (*AEGP_SetItemComment)(AEGP_ItemH, const A_char*);
    SPAPI A_Err (*AEGP_GetItemLabel)(AEGP_ItemH, AEGP_LabelID*);
    SPAPI A_Err (*AEGP_SetItemLabel)(AEGP_ItemH, AEGP_LabelID);
    SPAPI A_Err (*AEGP_GetItemMRUView)(AEGP_ItemH, AEGP_ItemViewP*);
} AEGP_ItemSuite8;

#define kAEGPCompSuite "AEGP Comp Suite"
#define kAEGPCompSuiteVersion10 21

typedef struct {
    // Call this only on an item whose type says it is a composition.
    SPAPI A_Err (*AEGP_GetCompFromItem)(AEGP_ItemH itemH, AEGP_CompH* compPH);
    SPAPI A_Err (*AEGP_GetItemFromComp)(AEGP_CompH, AEGP_ItemH*);
    SPAPI A_Err (*AEGP_GetCompDownsampleFactor)(AEGP_CompH, AEGP_DownsampleFactor*);
    SPAPI A_Err (*AEGP_SetCompDownsampleFactor)(AEGP_CompH, const AEGP_DownsampleFactor*);
    SPAPI A_Err (*AEGP_GetCompBGColor)(AEGP_CompH, AEGP_ColorVal*);
    SPAPI A_Err (*AEGP_SetCompBGColor)(AEGP_CompH, const AEGP_ColorVal*);
    SPAPI A_Err (*AEGP_GetCompFlags)(AEGP_CompH, AEGP_CompFlags*);
    SPAPI A_Err (*AEGP_GetShowLayerNameOrSourceName)(AEGP_CompH, A_Boolean*);
    SPAPI A_Err (*AEGP_SetShowLayerNameOrSourceName)(AEGP_CompH, A_Boolean);
    SPAPI A_Err (*AEGP_GetShowBlendModes)(AEGP_CompH, A_Boolean*);
    SPAPI A_Err (*AEGP_SetShowBlendModes)(AEGP_CompH, A_Boolean);
    SPAPI A_Err (*AEGP_GetCompFramerate)(AEGP_CompH, A_FpLong*);
    SPAPI A_Err (*AEGP_SetCompFrameRate)(AEGP_CompH, const A_FpLong*);
    SPAPI A_Err (*AEGP_GetCompShutterAnglePhase)(AEGP_CompH, A_Ratio*, A_Ratio*);
    SPAPI A_Err (*AEGP_GetCompShutterFrameRange)(AEGP_CompH, const A_Time*, A_Time*, A_Time*);
    SPAPI A_Err (*AEGP_GetCompSuggestedMotionBlurSamples)(AEGP_CompH, A_long*);
    SPAPI A_Err (*AEGP_SetCompSuggestedMotionBlurSamples)(AEGP_CompH, A_long);
    SPAPI A_Err (*AEGP_GetCompMotionBlurAdaptiveSampleLimit)(AEGP_CompH, A_long*);
    SPAPI A_Err (*AEGP_SetCompMotionBlurAdaptiveSampleLimit)(AEGP_CompH, A_long);
    // The work area start and duration are composition times.
    SPAPI A_Err (*AEGP_GetCompWorkAreaStart)(AEGP_CompH compH, A_Time* work_area_startPT);
    SPAPI A_Err (*AEGP_GetCompWorkAreaDuration)(AEGP_CompH compH, A_Time* work_area_durationPT);
    SPAPI A_Err (*AEGP_SetCompWorkAreaStartAndDuration)(AEGP_CompH, const A_Time*, const A_Time*);
    SPAPI A_Err (*AEGP_CreateSolidInComp)(const A_UTF16Char*, A_long, A_long, const AEGP_ColorVal*,
                                          AEGP_CompH, const A_Time*, AEGP_LayerH*);
    SPAPI A_Err (*AEGP_CreateCameraInComp)(const A_UTF16Char*, A_FloatPoint, AEGP_CompH,
                                           AEGP_LayerH*);
    SPAPI A_Err (*AEGP_CreateLightInComp)(const A_UTF16Char*, A_FloatPoint, AEGP_CompH,
                                          AEGP_LayerH*);
    SPAPI A_Err (*AEGP_CreateComp)(AEGP_ItemH, const A_UTF16Char*, A_long, A_long, const A_Ratio*,
                                   const A_Time*, const A_Ratio*, AEGP_CompH*);
    // The caller owns the returned collection and frees it with AEGP_DisposeCollection from the
    // collection suite. The collection reflects the selection at the time of the call only.
    SPAPI A_Err (*AEGP_GetNewCollectionFromCompSelection)(AEGP_PluginID plugin_id, AEGP_CompH compH,
                                                          AEGP_Collection2H* collectionPH);
    // Replaces the composition's selection with the collection's contents. The caller still owns
    // the collection afterwards.
    SPAPI A_Err (*AEGP_SetSelection)(AEGP_CompH compH, AEGP_Collection2H collectionH);
    SPAPI A_Err (*AEGP_GetCompDisplayStartTime)(AEGP_CompH, A_Time*);
    SPAPI A_Err (*AEGP_SetCompDisplayStartTime)(AEGP_CompH, const A_Time*);
    SPAPI A_Err (*AEGP_SetCompDuration)(AEGP_CompH, const A_Time*);
    // durationPT sets the new null layer's length.
    SPAPI A_Err (*AEGP_CreateNullInComp)(const A_UTF16Char* utf16_nameZ, AEGP_CompH parent_compH,
                                         const A_Time* durationPT, AEGP_LayerH* new_null_layerPH);
    SPAPI A_Err (*AEGP_SetCompPixelAspectRatio)(AEGP_CompH, const A_Ratio*);
    SPAPI A_Err (*AEGP_CreateTextLayerInComp)(AEGP_CompH, A_Boolean, AEGP_LayerH*);
    SPAPI A_Err (*AEGP_CreateBoxTextLayerInComp)(AEGP_CompH, A_Boolean, A_FloatPoint, AEGP_LayerH*);
    SPAPI A_Err (*AEGP_SetCompDimensions)(AEGP_CompH, A_long, A_long);
    SPAPI A_Err (*AEGP_DuplicateComp)(AEGP_CompH, AEGP_CompH*);
    // Gives the length of one frame, for stepping a time forward frame by frame.
    SPAPI A_Err (*AEGP_GetCompFrameDuration)(AEGP_CompH compH, A_Time* timeP);
    SPAPI A_Err (*AEGP_GetMostRecentlyUsedComp)(AEGP_CompH*);
    SPAPI A_Err (*AEGP_CreateVectorLayerInComp)(AEGP_CompH, AEGP_LayerH*);
    SPAPI A_Err (*AEGP_GetNewCompMarkerStream)(AEGP_PluginID, AEGP_CompH, AEGP_StreamRefH*);
    SPAPI A_Err (*AEGP_GetCompDisplayDropFrame)(AEGP_CompH, A_Boolean*);
    SPAPI A_Err (*AEGP_SetCompDisplayDropFrame)(AEGP_CompH, A_Boolean);
} AEGP_CompSuite10;

#define kAEGPCollectionSuite "AEGP Collection Suite"
#define kAEGPCollectionSuiteVersion2 2

// Only the version-2 collection handle is used here, matching what the comp suite's selection call
// returns.
typedef struct {
    SPAPI A_Err (*AEGP_NewCollection)(AEGP_PluginID plugin_id, AEGP_Collection2H* collectionPH);
    SPAPI A_Err (*AEGP_DisposeCollection)(AEGP_Collection2H collectionH);
    // Valid indexes for GetCollectionItemByIndex run from 0 to the returned count minus 1. A count
    // of 0 means the selection is empty.
    SPAPI A_Err (*AEGP_GetCollectionNumItems)(AEGP_Collection2H collectionH, A_u_long* num_itemsPL);
    SPAPI A_Err (*AEGP_GetCollectionItemByIndex)(AEGP_Collection2H collectionH, A_u_long indexL,
                                                 AEGP_CollectionItemV2* collection_itemP);
    SPAPI A_Err (*AEGP_CollectionPushBack)(AEGP_Collection2H collectionH,
                                           const AEGP_CollectionItemV2* collection_itemP);
    SPAPI A_Err (*AEGP_CollectionErase)(AEGP_Collection2H, A_u_long, A_u_long);
} AEGP_CollectionSuite2;

#define kAEGPLayerSuite "AEGP Layer Suite"
#define kAEGPLayerSuiteVersion8 14

// Layer handles from this suite identify layers by the host's own references. Nothing here needs
// disposing, unlike effect refs.
typedef struct {
    SPAPI A_Err (*AEGP_GetCompNumLayers)(AEGP_CompH, A_long*);
    SPAPI A_Err (*AEGP_GetCompLayerByIndex)(AEGP_CompH, A_long, AEGP_LayerH*);
    SPAPI A_Err (*AEGP_GetActiveLayer)(AEGP_LayerH*);
    SPAPI A_Err (*AEGP_GetLayerIndex)(AEGP_LayerH, A_long*);
    SPAPI A_Err (*AEGP_GetLayerSourceItem)(AEGP_LayerH, AEGP_ItemH*);
    SPAPI A_Err (*AEGP_GetLayerSourceItemID)(AEGP_LayerH, A_long*);
    SPAPI A_Err (*AEGP_GetLayerParentComp)(AEGP_LayerH, AEGP_CompH*);
    // The two memory handles hold the layer name and the source name, and the caller frees both.
    SPAPI A_Err (*AEGP_GetLayerName)(AEGP_PluginID, AEGP_LayerH, AEGP_MemHandle*, AEGP_MemHandle*);
    SPAPI A_Err (*AEGP_GetLayerQuality)(AEGP_LayerH, AEGP_LayerQuality*);
    SPAPI A_Err (*AEGP_SetLayerQuality)(AEGP_LayerH, AEGP_LayerQuality);
    SPAPI A_Err (*AEGP_GetLayerFlags)(AEGP_LayerH, AEGP_LayerFlags*);
    SPAPI A_Err (*AEGP_SetLayerFlag)(AEGP_LayerH, AEGP_LayerFlags, A_Boolean);
    SPAPI A_Err (*AEGP_IsLayerVideoReallyOn)(AEGP_LayerH, A_Boolean*);
    SPAPI A_Err (*AEGP_IsLayerAudioReallyOn)(AEGP_LayerH, A_Boolean*);
    // The AEGP_LTimeMode argument chooses whether the time is read in composition or layer time.
    // Mixing the two modes gives times that do not match.
    SPAPI A_Err (*AEGP_GetLayerCurrentTime)(AEGP_LayerH, AEGP_LTimeMode, A_Time*);
    SPAPI A_Err (*AEGP_GetLayerInPoint)(AEGP_LayerH, AEGP_LTimeMode, A_Time*);
    SPAPI A_Err (*AEGP_GetLayerDuration)(AEGP_LayerH layerH, AEGP_LTimeMode time_mode,
                                         A_Time* durationPT);
    SPAPI A_Err (*AEGP_SetLayerInPointAndDuration)(AEGP_LayerH, AEGP_LTimeMode, const A_Time*,
                                                   const A_Time*);
    SPAPI A_Err (*AEGP_GetLayerOffset)(AEGP_LayerH, A_Time*);
    SPAPI A_Err (*AEGP_SetLayerOffset)(AEGP_LayerH, const A_Time*);
    SPAPI A_Err (*AEGP_GetLayerStretch)(AEGP_LayerH, A_Ratio*);
    SPAPI A_Err (*AEGP_SetLayerStretch)(AEGP_LayerH, const A_Ratio*);
    SPAPI A_Err (*AEGP_GetLayerTransferMode)(AEGP_LayerH, void*);
    SPAPI A_Err (*AEGP_SetLayerTransferMode)(AEGP_LayerH, const void*);
    SPAPI A_Err (*AEGP_IsAddLayerValid)(AEGP_ItemH, AEGP_CompH, A_Boolean*);
    SPAPI A_Err (*AEGP_AddLayer)(AEGP_ItemH, AEGP_CompH, AEGP_LayerH*);
    SPAPI A_Err (*AEGP_ReorderLayer)(AEGP_LayerH, A_long);
    SPAPI A_Err (*AEGP_GetLayerMaskedBounds)(AEGP_LayerH, AEGP_LTimeMode, const A_Time*,
                                             A_FloatRect*);
    SPAPI A_Err (*AEGP_GetLayerObjectType)(AEGP_LayerH, AEGP_ObjectType*);
    SPAPI A_Err (*AEGP_IsLayer3D)(AEGP_LayerH, A_Boolean*);
    SPAPI A_Err (*AEGP_IsLayer2D)(AEGP_LayerH, A_Boolean*);
    SPAPI A_Err (*AEGP_IsVideoActive)(AEGP_LayerH, AEGP_LTimeMode, const A_Time*, A_Boolean*);
    SPAPI A_Err (*AEGP_IsLayerUsedAsTrackMatte)(AEGP_LayerH, A_Boolean, A_Boolean*);
    SPAPI A_Err (*AEGP_DoesLayerHaveTrackMatte)(AEGP_LayerH, A_Boolean*);
    // Render options expect a layer time. Convert the composition's current time with this call
    // before passing it to AEGP_SetTime.
    SPAPI A_Err (*AEGP_ConvertCompToLayerTime)(AEGP_LayerH layerH, const A_Time* comp_timeP,
                                               A_Time* layer_timeP);
    SPAPI A_Err (*AEGP_ConvertLayerToCompTime)(AEGP_LayerH, const A_Time*, A_Time*);
    SPAPI A_Err (*AEGP_GetLayerDancingRandValue)(AEGP_LayerH, const A_Time*, A_long*);
    // The layer id stays the same when the layer is reordered, unlike its index.
    // GetLayerFromLayerID finds the layer again inside a given composition.
    SPAPI A_Err (*AEGP_GetLayerID)(AEGP_LayerH, AEGP_LayerIDVal*);
    // Layer space to composition space at a composition time.
    SPAPI A_Err (*AEGP_GetLayerToWorldXform)(AEGP_LayerH layerH, const A_Time* comp_timeP,
                                             A_Matrix4* transformP);
    // Takes a view time as well as a composition time.
    SPAPI A_Err (*AEGP_GetLayerToWorldXformFromView)(AEGP_LayerH, const A_Time*, const A_Time*,
                                                     A_Matrix4*);
    SPAPI A_Err (*AEGP_SetLayerName)(AEGP_LayerH, const A_UTF16Char*);
    SPAPI A_Err (*AEGP_GetLayerParent)(const AEGP_LayerH, AEGP_LayerH*);
    SPAPI A_Err (*AEGP_SetLayerParent)(AEGP_LayerH, const AEGP_LayerH);
    // The handle must not be used after the layer is deleted.
    SPAPI A_Err (*AEGP_DeleteLayer)(AEGP_LayerH);
    SPAPI A_Err (*AEGP_DuplicateLayer)(AEGP_LayerH, AEGP_LayerH*);
    SPAPI A_Err (*AEGP_GetLayerFromLayerID)(AEGP_CompH, AEGP_LayerIDVal, AEGP_LayerH*);
    SPAPI A_Err (*AEGP_GetLayerLabel)(AEGP_LayerH, AEGP_LabelID*);
    SPAPI A_Err (*AEGP_SetLayerLabel)(AEGP_LayerH, AEGP_LabelID);
    SPAPI A_Err (*AEGP_GetLayerSamplingQuality)(AEGP_LayerH, AEGP_LayerSamplingQuality*);
    SPAPI A_Err (*AEGP_SetLayerSamplingQuality)(AEGP_LayerH, AEGP_LayerSamplingQuality);
} AEGP_LayerSuite8;

#define kAEGPEffectSuite "AEGP Effect Suite"
#define kAEGPEffectSuiteVersion4 4

// Effect refs from this table are owned by the caller and each is freed with AEGP_DisposeEffect.
typedef struct {
    SPAPI A_Err (*AEGP_GetLayerNumEffects)(AEGP_LayerH layerH, A_long* num_effectsPL);
    // Returns a new effect ref that the caller must dispose. Indexes run from 0 to the count from
    // GetLayerNumEffects minus 1.
    SPAPI A_Err (*AEGP_GetLayerEffectByIndex)(AEGP_PluginID, AEGP_LayerH, AEGP_EffectIndex,
                                              AEGP_EffectRefH*);
    // Maps an applied effect back to the installed-effect key used by the name, match-name and
    // category calls.
    SPAPI A_Err (*AEGP_GetInstalledKeyFromLayerEffect)(AEGP_EffectRefH, AEGP_InstalledEffectKey*);
    // The void* is the host's parameter union for the given index. The type written to
    // PF_ParamType says which member of the union is valid.
    SPAPI A_Err (*AEGP_GetEffectParamUnionByIndex)(AEGP_PluginID, AEGP_EffectRefH, PF_ParamIndex,
                                                   PF_ParamType*, void*);
    SPAPI A_Err (*AEGP_GetEffectFlags)(AEGP_EffectRefH, AEGP_EffectFlags*);
    SPAPI A_Err (*AEGP_SetEffectFlags)(AEGP_EffectRefH, AEGP_EffectFlags, AEGP_EffectFlags);
    SPAPI A_Err (*AEGP_ReorderEffect)(AEGP_EffectRefH, A_long);
    SPAPI A_Err (*AEGP_EffectCallGeneric)(AEGP_PluginID, AEGP_EffectRefH, const A_Time*, PF_Cmd,
                                          void*);
    // Releases only the plug-in's ref. The effect stays on its layer unless AEGP_DeleteLayerEffect
    // removed it.
    SPAPI A_Err (*AEGP_DisposeEffect)(AEGP_EffectRefH effectH);
    // The new instance goes to the end of the layer's effect list.
    SPAPI A_Err (*AEGP_ApplyEffect)(AEGP_PluginID aegp_plugin_id, AEGP_LayerH layerH,
                                    AEGP_InstalledEffectKey installed_key,
                                    AEGP_EffectRefH* effect_refPH);
    // Removes the effect from its layer; the handle still needs AEGP_DisposeEffect.
    SPAPI A_Err (*AEGP_DeleteLayerEffect)(AEGP_EffectRefH effect_refH);
    // The count of installed effects, useful for bounding a walk that uses GetNextInstalledEffect.
    SPAPI A_Err (*AEGP_GetNumInstalledEffects)(A_long*);
    // Starting from key 0; a next key of 0 ends the list.
    SPAPI A_Err (*AEGP_GetNextInstalledEffect)(AEGP_InstalledEffectKey key,
                                               AEGP_InstalledEffectKey* next_keyPH);
    // nameZ holds AEGP_MAX_EFFECT_NAME_SIZE bytes.
    SPAPI A_Err (*AEGP_GetEffectName)(AEGP_InstalledEffectKey installed_key, A_char* nameZ);
    // match_nameZ holds AEGP_MAX_EFFECT_MATCH_NAME_SIZE bytes.
    SPAPI A_Err (*AEGP_GetEffectMatchName)(AEGP_InstalledEffectKey installed_key,
                                           A_char* match_nameZ);
    // Fills a caller buffer with the effect's category.
    SPAPI A_Err (*AEGP_GetEffectCategory)(AEGP_InstalledEffectKey, A_char*);
    SPAPI A_Err (*AEGP_DuplicateEffect)(AEGP_EffectRefH, AEGP_EffectRefH*);
    SPAPI A_Err (*AEGP_NumEffectMask)(AEGP_EffectRefH, A_u_long*);
    SPAPI A_Err (*AEGP_GetEffectMaskID)(AEGP_EffectRefH, A_u_long, AEGP_MaskIDVal*);
    SPAPI A_Err (*AEGP_AddEffectMask)(AEGP_EffectRefH, AEGP_MaskIDVal, AEGP_StreamRefH*);
    SPAPI A_Err (*AEGP_RemoveEffectMask)(AEGP_EffectRefH, AEGP_MaskIDVal);
    SPAPI A_Err (*AEGP_SetEffectMask)(AEGP_EffectRefH, A_u_long, AEGP_MaskIDVal, AEGP_StreamRefH*);
} AEGP_EffectSuite4;
