#pragma once
// Project suites: items, compositions, selection collections, layers and effects.

#include "ae_basic_types.h"
#include "ae_handles.h"
#include "ae_values.h"

#define kAEGPItemSuite "AEGP Item Suite"
#define kAEGPItemSuiteVersion8 13

typedef struct {
    // A null item when nothing is active.
    SPAPI A_Err (*AEGP_GetActiveItem)(AEGP_ItemH* itemPH);
    SPAPI A_Err (*AEGP_GetItemType)(AEGP_ItemH itemH, AEGP_ItemType* item_typeP);
    SPAPI A_Err (*AEGP_GetItemDuration)(AEGP_ItemH itemH, A_Time* durationPT);
    SPAPI A_Err (*AEGP_GetItemCurrentTime)(AEGP_ItemH itemH, A_Time* curr_timePT);
} AEGP_ItemSuite8;

#define kAEGPCompSuite "AEGP Comp Suite"
#define kAEGPCompSuiteVersion10 21

typedef struct {
    SPAPI A_Err (*AEGP_GetCompFromItem)(AEGP_ItemH itemH, AEGP_CompH* compPH);
    SPAPI A_Err (*AEGP_GetNewCollectionFromCompSelection)(AEGP_PluginID plugin_id, AEGP_CompH compH,
                                                          AEGP_Collection2H* collectionPH);
    SPAPI A_Err (*AEGP_SetSelection)(AEGP_CompH compH, AEGP_Collection2H collectionH);
    SPAPI A_Err (*AEGP_GetCompFrameDuration)(AEGP_CompH compH, A_Time* timeP);
    SPAPI A_Err (*AEGP_GetCompWorkAreaStart)(AEGP_CompH compH, A_Time* work_area_startPT);
    SPAPI A_Err (*AEGP_GetCompWorkAreaDuration)(AEGP_CompH compH, A_Time* work_area_durationPT);
    SPAPI A_Err (*AEGP_CreateNullInComp)(const A_UTF16Char* utf16_nameZ, AEGP_CompH parent_compH,
                                         const A_Time* durationPT, AEGP_LayerH* new_null_layerPH);
} AEGP_CompSuite10;

#define kAEGPCollectionSuite "AEGP Collection Suite"
#define kAEGPCollectionSuiteVersion2 2

typedef struct {
    SPAPI A_Err (*AEGP_NewCollection)(AEGP_PluginID plugin_id, AEGP_Collection2H* collectionPH);
    SPAPI A_Err (*AEGP_DisposeCollection)(AEGP_Collection2H collectionH);
    SPAPI A_Err (*AEGP_GetCollectionNumItems)(AEGP_Collection2H collectionH, A_u_long* num_itemsPL);
    SPAPI A_Err (*AEGP_GetCollectionItemByIndex)(AEGP_Collection2H collectionH, A_u_long indexL,
                                                 AEGP_CollectionItemV2* collection_itemP);
    SPAPI A_Err (*AEGP_CollectionPushBack)(AEGP_Collection2H collectionH,
                                           const AEGP_CollectionItemV2* collection_itemP);
} AEGP_CollectionSuite2;

#define kAEGPLayerSuite "AEGP Layer Suite"
#define kAEGPLayerSuiteVersion8 14

typedef struct {
    SPAPI A_Err (*AEGP_ConvertCompToLayerTime)(AEGP_LayerH layerH, const A_Time* comp_timeP,
                                               A_Time* layer_timeP);
    SPAPI A_Err (*AEGP_GetLayerDuration)(AEGP_LayerH layerH, AEGP_LTimeMode time_mode,
                                         A_Time* durationPT);
    // Layer space to composition space at a composition time.
    SPAPI A_Err (*AEGP_GetLayerToWorldXform)(AEGP_LayerH layerH, const A_Time* comp_timeP,
                                             A_Matrix4* transformP);
} AEGP_LayerSuite8;

#define kAEGPEffectSuite "AEGP Effect Suite"
#define kAEGPEffectSuiteVersion4 4

typedef struct {
    SPAPI A_Err (*AEGP_GetLayerNumEffects)(AEGP_LayerH layerH, A_long* num_effectsPL);
    SPAPI A_Err (*AEGP_DisposeEffect)(AEGP_EffectRefH effectH);
    // Starting from AEGP_InstalledEffectKey_NONE; a next key of NONE ends the list.
    SPAPI A_Err (*AEGP_GetNextInstalledEffect)(AEGP_InstalledEffectKey key,
                                               AEGP_InstalledEffectKey* next_keyPH);
    // nameZ holds AEGP_MAX_EFFECT_NAME_SIZE bytes.
    SPAPI A_Err (*AEGP_GetEffectName)(AEGP_InstalledEffectKey installed_key, A_char* nameZ);
    // match_nameZ holds AEGP_MAX_EFFECT_MATCH_NAME_SIZE bytes.
    SPAPI A_Err (*AEGP_GetEffectMatchName)(AEGP_InstalledEffectKey installed_key,
                                           A_char* match_nameZ);
    // The new instance goes to the end of the layer's effect list.
    SPAPI A_Err (*AEGP_ApplyEffect)(AEGP_PluginID aegp_plugin_id, AEGP_LayerH layerH,
                                    AEGP_InstalledEffectKey installed_key,
                                    AEGP_EffectRefH* effect_refPH);
    // Removes the effect from its layer; the handle still needs AEGP_DisposeEffect.
    SPAPI A_Err (*AEGP_DeleteLayerEffect)(AEGP_EffectRefH effect_refH);
} AEGP_EffectSuite4;
