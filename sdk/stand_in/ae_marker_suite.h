#pragma once
// Marker values: what a layer's marker stream holds at each of its keys. The host copies a value
// it is given, so every marker made here is disposed by its maker.

#include "ae_basic_types.h"
#include "ae_handles.h"
#include "ae_values.h"

#define kAEGPMarkerSuite "AEGP Marker Suite"
#define kAEGPMarkerSuiteVersion3 3

typedef const struct _AEGP_MarkerVal* AEGP_ConstMarkerValP;

typedef A_long AEGP_MarkerStringType;
enum {
    AEGP_MarkerString_NONE = 0,
    AEGP_MarkerString_COMMENT = 1,
    AEGP_MarkerString_CHAPTER = 2,
    AEGP_MarkerString_URL = 3,
    AEGP_MarkerString_FRAME_TARGET = 4,
    AEGP_MarkerString_CUE_POINT_NAME = 5,
    AEGP_MarkerString_NUMTYPES = 6
};

typedef A_long AEGP_MarkerFlagType;
enum {
    AEGP_MarkerFlag_NONE = 0,
    AEGP_MarkerFlag_NAVIGATION = 1,
    AEGP_MarkerFlag_PROTECT_REGION = 2
};

typedef struct {
    SPAPI A_Err (*AEGP_NewMarker)(AEGP_MarkerValP* markerPP);
    SPAPI A_Err (*AEGP_DisposeMarker)(AEGP_MarkerValP markerP);
    SPAPI A_Err (*AEGP_DuplicateMarker)(AEGP_MarkerValP markerP, AEGP_MarkerValP* new_markerP);
    SPAPI A_Err (*AEGP_SetMarkerFlag)(AEGP_MarkerValP markerP, AEGP_MarkerFlagType flagType,
                                      A_Boolean valueB);
    SPAPI A_Err (*AEGP_GetMarkerFlag)(AEGP_ConstMarkerValP markerP, AEGP_MarkerFlagType flagType,
                                      A_Boolean* valueBP);
    // The text comes back as UTF-16 in a memory handle the caller frees.
    SPAPI A_Err (*AEGP_GetMarkerString)(AEGP_PluginID aegp_plugin_id, AEGP_ConstMarkerValP markerP,
                                        AEGP_MarkerStringType strType, AEGP_MemHandle* unicodePH);
    // UTF-16 text and its length in characters; the host copies it.
    SPAPI A_Err (*AEGP_SetMarkerString)(AEGP_MarkerValP markerP, AEGP_MarkerStringType strType,
                                        const A_u_short* unicodeP, A_long lengthL);
    SPAPI A_Err (*AEGP_CountCuePointParams)(AEGP_ConstMarkerValP, A_long*);
    SPAPI A_Err (*AEGP_GetIndCuePointParam)(AEGP_PluginID, AEGP_ConstMarkerValP, A_long,
                                            AEGP_MemHandle*, AEGP_MemHandle*);
    SPAPI A_Err (*AEGP_SetIndCuePointParam)(AEGP_MarkerValP, A_long, const A_u_short*, A_long,
                                            const A_u_short*, A_long);
    SPAPI A_Err (*AEGP_InsertCuePointParam)(AEGP_MarkerValP, A_long);
    SPAPI A_Err (*AEGP_DeleteIndCuePointParam)(AEGP_MarkerValP, A_long);
    // Zero: a point marker.
    SPAPI A_Err (*AEGP_SetMarkerDuration)(AEGP_MarkerValP markerP, const A_Time* durationPT);
    SPAPI A_Err (*AEGP_GetMarkerDuration)(AEGP_ConstMarkerValP markerP, A_Time* durationPT);
    // 0 no label, 1 to 16 the host's label colours.
    SPAPI A_Err (*AEGP_SetMarkerLabel)(AEGP_MarkerValP markerP, A_long value);
    SPAPI A_Err (*AEGP_GetMarkerLabel)(AEGP_ConstMarkerValP markerP, A_long* valueP);
} AEGP_MarkerSuite3;
