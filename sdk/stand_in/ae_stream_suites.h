/*
 * Declares the two host function tables for streams and the one for keyframes. The plug-in gets
 * each table by passing a name string and a version number to the basic suite's AcquireSuite. A
 * stream reference comes from one of the GetNew...Stream slots and is used to read or set values,
 * expressions and keyframes. It is then handed back through AEGP_DisposeStream. The two stream
 * tables keep the same slot order, but differ in how a stream name is returned and in whether
 * value records are typed as AEGP_StreamValue2 or passed as void pointers. Keyframe batches go
 * Start, then Add and SetAdd per key, then End.
 */
#pragma once
// Streams (layer properties and effect parameters), their values and their keyframes. Every table
// lists all of the host's slots in the host's order; slots the plug-in never calls keep their
// place with simplified parameter types.

#include "ae_basic_types.h"
#include "ae_handles.h"
#include "ae_values.h"

// The suffix of each version macro names the table it yields, while its value is the number
// AcquireSuite receives. Asking for this name with 9 returns the AEGP_StreamSuite4 layout and with
// 7 the AEGP_StreamSuite2 layout, so a table pointer must be cast to the type matching the number
// it was acquired with.
#define kAEGPStreamSuite "AEGP Stream Suite"
#define kAEGPStreamSuiteVersion2 7
#define kAEGPStreamSuiteVersion4 9

// Each slot is a function pointer read by position, so a slot added, dropped or moved here would
// make the plug-in call a different host function than the one it names.
typedef struct {
    SPAPI A_Err (*AEGP_IsStreamLegal)(AEGP_LayerH, AEGP_LayerStream, A_Boolean*);
    SPAPI A_Err (*AEGP_CanVaryOverTime)(AEGP_StreamRefH, A_Boolean*);
    SPAPI A_Err (*AEGP_GetValidInterpolations)(AEGP_StreamRefH, AEGP_KeyInterpolationMask*);
    // The reference written to streamPH is later given back through AEGP_DisposeStream.
    SPAPI A_Err (*AEGP_GetNewLayerStream)(AEGP_PluginID aegp_plugin_id, AEGP_LayerH layerH,
                                          AEGP_LayerStream which_stream, AEGP_StreamRefH* streamPH);
    // Index 0 is the input layer, so param_index values for AEGP_GetNewEffectStreamByIndex run
    // from 0 up to one less than the count written here.
    SPAPI A_Err (*AEGP_GetEffectNumParamStreams)(AEGP_EffectRefH effect_refH, A_long* num_paramsPL);
    // Index 0 is the effect's input layer.
    SPAPI A_Err (*AEGP_GetNewEffectStreamByIndex)(AEGP_PluginID aegp_plugin_id,
                                                  AEGP_EffectRefH effect_refH,
                                                  PF_ParamIndex param_index,
                                                  AEGP_StreamRefH* streamPH);
    SPAPI A_Err (*AEGP_GetNewMaskStream)(AEGP_PluginID, AEGP_MaskRefH, AEGP_MaskStream,
                                         AEGP_StreamRefH*);
    SPAPI A_Err (*AEGP_DisposeStream)(AEGP_StreamRefH streamH);
    // nameZ holds AEGP_MAX_STREAM_NAME_SIZE bytes.
    SPAPI A_Err (*AEGP_GetStreamName)(AEGP_StreamRefH streamH, A_Boolean force_englishB,
                                      A_char* nameZ);
    SPAPI A_Err (*AEGP_GetStreamUnitsText)(AEGP_StreamRefH, A_Boolean, A_char*);
    SPAPI A_Err (*AEGP_GetStreamProperties)(AEGP_StreamRefH, AEGP_StreamFlags*, A_FpLong*,
                                            A_FpLong*);
    SPAPI A_Err (*AEGP_IsStreamTimevarying)(AEGP_StreamRefH, A_Boolean*);
    SPAPI A_Err (*AEGP_GetStreamType)(AEGP_StreamRefH streamH, AEGP_StreamType* stream_typeP);
    // Here the value record and its disposal both travel as void*, so the compiler cannot check
    // which record is passed; the version 9 table types both as AEGP_StreamValue2.
    SPAPI A_Err (*AEGP_GetNewStreamValue)(AEGP_PluginID, AEGP_StreamRefH, AEGP_LTimeMode,
                                          const A_Time*, A_Boolean, void*);
    SPAPI A_Err (*AEGP_DisposeStreamValue)(void*);
    SPAPI A_Err (*AEGP_SetStreamValue)(AEGP_PluginID, AEGP_StreamRefH, void*);
    // Reads a layer's stream by layer and stream code without creating a stream reference. It also
    // reports the stream's type, so the caller knows how to read what was written to the untyped
    // output.
    SPAPI A_Err (*AEGP_GetLayerStreamValue)(AEGP_LayerH, AEGP_LayerStream, AEGP_LTimeMode,
                                            const A_Time*, A_Boolean, void*, AEGP_StreamType*);
    SPAPI A_Err (*AEGP_GetExpressionState)(AEGP_PluginID, AEGP_StreamRefH, A_Boolean*);
    SPAPI A_Err (*AEGP_SetExpressionState)(AEGP_PluginID, AEGP_StreamRefH, A_Boolean);
    // GetExpression hands the text back in an AEGP_MemHandle, while SetExpression takes a plain
    // A_char string.
    SPAPI A_Err (*AEGP_GetExpression)(AEGP_PluginID, AEGP_StreamRefH, AEGP_MemHandle*);
    SPAPI A_Err (*AEGP_SetExpression)(AEGP_PluginID, AEGP_StreamRefH, const A_char*);
    SPAPI A_Err (*AEGP_DuplicateStreamRef)(AEGP_PluginID, AEGP_StreamRefH, AEGP_StreamRefH*);
} AEGP_StreamSuite2;

// Version 9: the stream name comes as a UTF-16 memory handle, values as AEGP_StreamValue2.
typedef struct {
    // Slot order matches AEGP_StreamSuite2 one for one, so only the slots whose signatures differ
    // (the name getter and the value slots) need version-specific calling code.
    SPAPI A_Err (*AEGP_IsStreamLegal)(AEGP_LayerH, AEGP_LayerStream, A_Boolean*);
    SPAPI A_Err (*AEGP_CanVaryOverTime)(AEGP_StreamRefH, A_Boolean*);
    SPAPI A_Err (*AEGP_GetValidInterpolations)(AEGP_StreamRefH, AEGP_KeyInterpolationMask*);
    SPAPI A_Err (*AEGP_GetNewLayerStream)(AEGP_PluginID aegp_plugin_id, AEGP_LayerH layerH,
                                          AEGP_LayerStream which_stream, AEGP_StreamRefH* streamPH);
    SPAPI A_Err (*AEGP_GetEffectNumParamStreams)(AEGP_EffectRefH effect_refH, A_long* num_paramsPL);
    SPAPI A_Err (*AEGP_GetNewEffectStreamByIndex)(AEGP_PluginID aegp_plugin_id,
                                                  AEGP_EffectRefH effect_refH,
                                                  PF_ParamIndex param_index,
                                                  AEGP_StreamRefH* streamPH);
    SPAPI A_Err (*AEGP_GetNewMaskStream)(AEGP_PluginID, AEGP_MaskRefH, AEGP_MaskStream,
                                         AEGP_StreamRefH*);
    SPAPI A_Err (*AEGP_DisposeStream)(AEGP_StreamRefH streamH);
    // Instead of filling an AEGP_MAX_STREAM_NAME_SIZE buffer, this version writes a memory handle
    // holding UTF-16 text, so a name is not held to a fixed byte count. Unlike the version 7 slot,
    // it also takes the plug-in id.
    SPAPI A_Err (*AEGP_GetStreamName)(AEGP_PluginID, AEGP_StreamRefH, A_Boolean, AEGP_MemHandle*);
    SPAPI A_Err (*AEGP_GetStreamUnitsText)(AEGP_StreamRefH, A_Boolean, A_char*);
    SPAPI A_Err (*AEGP_GetStreamProperties)(AEGP_StreamRefH, AEGP_StreamFlags*, A_FpLong*,
                                            A_FpLong*);
    SPAPI A_Err (*AEGP_IsStreamTimevarying)(AEGP_StreamRefH, A_Boolean*);
    SPAPI A_Err (*AEGP_GetStreamType)(AEGP_StreamRefH streamH, AEGP_StreamType* stream_typeP);
    // The value record must be released with AEGP_DisposeStreamValue.
    SPAPI A_Err (*AEGP_GetNewStreamValue)(AEGP_PluginID aegp_plugin_id, AEGP_StreamRefH streamH,
                                          AEGP_LTimeMode time_mode, const A_Time* timePT,
                                          A_Boolean pre_expressionB, AEGP_StreamValue2* valueP);
    SPAPI A_Err (*AEGP_DisposeStreamValue)(AEGP_StreamValue2* valueP);
    // Sets the static value of a stream without keyframes.
    SPAPI A_Err (*AEGP_SetStreamValue)(AEGP_PluginID aegp_plugin_id, AEGP_StreamRefH streamH,
                                       AEGP_StreamValue2* valueP);
    // Writes the bare AEGP_StreamVal2 union rather than a full AEGP_StreamValue2, since no stream
    // reference is involved; the stream type output says which union member holds the value.
    SPAPI A_Err (*AEGP_GetLayerStreamValue)(AEGP_LayerH, AEGP_LayerStream, AEGP_LTimeMode,
                                            const A_Time*, A_Boolean, AEGP_StreamVal2*,
                                            AEGP_StreamType*);
    SPAPI A_Err (*AEGP_GetExpressionState)(AEGP_PluginID, AEGP_StreamRefH, A_Boolean*);
    SPAPI A_Err (*AEGP_SetExpressionState)(AEGP_PluginID, AEGP_StreamRefH, A_Boolean);
    SPAPI A_Err (*AEGP_GetExpression)(AEGP_PluginID, AEGP_StreamRefH, AEGP_MemHandle*);
    SPAPI A_Err (*AEGP_SetExpression)(AEGP_PluginID, AEGP_StreamRefH, const A_char*);
    SPAPI A_Err (*AEGP_DuplicateStreamRef)(AEGP_PluginID, AEGP_StreamRefH, AEGP_StreamRefH*);
} AEGP_StreamSuite4;

#define kAEGPKeyframeSuite "AEGP Keyframe Suite"
#define kAEGPKeyframeSuiteVersion4 4

typedef struct {
    // Reports how many keyframes the stream holds; the AEGP_KeyframeIndex arguments of the other
    // slots pick one of these keys.
    SPAPI A_Err (*AEGP_GetStreamNumKFs)(AEGP_StreamRefH streamH, A_long* num_kfsPL);
    SPAPI A_Err (*AEGP_GetKeyframeTime)(AEGP_StreamRefH, AEGP_KeyframeIndex, AEGP_LTimeMode,
                                        A_Time*);
    // time_mode says whether timePT is read as layer time or composition time; the new key's index
    // is written to key_indexP.
    SPAPI A_Err (*AEGP_InsertKeyframe)(AEGP_StreamRefH streamH, AEGP_LTimeMode time_mode,
                                       const A_Time* timePT, AEGP_KeyframeIndex* key_indexP);
    SPAPI A_Err (*AEGP_DeleteKeyframe)(AEGP_StreamRefH, AEGP_KeyframeIndex);
    SPAPI A_Err (*AEGP_GetNewKeyframeValue)(AEGP_PluginID, AEGP_StreamRefH, AEGP_KeyframeIndex,
                                            AEGP_StreamValue2*);
    SPAPI A_Err (*AEGP_SetKeyframeValue)(AEGP_StreamRefH streamH, AEGP_KeyframeIndex key_index,
                                         const AEGP_StreamValue2* valueP);
    SPAPI A_Err (*AEGP_GetStreamValueDimensionality)(AEGP_StreamRefH, A_short*);
    SPAPI A_Err (*AEGP_GetStreamTemporalDimensionality)(AEGP_StreamRefH, A_short*);
    SPAPI A_Err (*AEGP_GetNewKeyframeSpatialTangents)(AEGP_PluginID, AEGP_StreamRefH,
                                                      AEGP_KeyframeIndex, AEGP_StreamValue2*,
                                                      AEGP_StreamValue2*);
    SPAPI A_Err (*AEGP_SetKeyframeSpatialTangents)(AEGP_StreamRefH, AEGP_KeyframeIndex,
                                                   const AEGP_StreamValue2*,
                                                   const AEGP_StreamValue2*);
    SPAPI A_Err (*AEGP_GetKeyframeTemporalEase)(AEGP_StreamRefH, AEGP_KeyframeIndex, A_long,
                                                AEGP_KeyframeEase*, AEGP_KeyframeEase*);
    SPAPI A_Err (*AEGP_SetKeyframeTemporalEase)(AEGP_StreamRefH, AEGP_KeyframeIndex, A_long,
                                                const AEGP_KeyframeEase*, const AEGP_KeyframeEase*);
    SPAPI A_Err (*AEGP_GetKeyframeFlags)(AEGP_StreamRefH, AEGP_KeyframeIndex, AEGP_KeyframeFlags*);
    SPAPI A_Err (*AEGP_SetKeyframeFlag)(AEGP_StreamRefH, AEGP_KeyframeIndex, AEGP_KeyframeFlags,
                                        A_Boolean);
    SPAPI A_Err (*AEGP_GetKeyframeInterpolation)(AEGP_StreamRefH, AEGP_KeyframeIndex,
                                                 AEGP_KeyframeInterpolationType*,
                                                 AEGP_KeyframeInterpolationType*);
    SPAPI A_Err (*AEGP_SetKeyframeInterpolation)(AEGP_StreamRefH, AEGP_KeyframeIndex,
                                                 AEGP_KeyframeInterpolationType,
                                                 AEGP_KeyframeInterpolationType);
    // A batch of keys for one stream; nothing reaches the stream until it is ended with addB true.
    SPAPI A_Err (*AEGP_StartAddKeyframes)(AEGP_StreamRefH streamH, AEGP_AddKeyframesInfoH* akPH);
    // Writes to indexPL the batch position for a key at the given time. SetAddKeyframe then uses
    // that position to give the key its value; both work on the batch handle, not on the stream.
    SPAPI A_Err (*AEGP_AddKeyframes)(AEGP_AddKeyframesInfoH akH, AEGP_LTimeMode time_mode,
                                     const A_Time* timePT, A_long* indexPL);
    SPAPI A_Err (*AEGP_SetAddKeyframe)(AEGP_AddKeyframesInfoH akH, A_long indexL,
                                       const AEGP_StreamValue2* valueP);
    // With addB false the batch ends without its keys being applied, so a caller can abandon a
    // partly built batch after an error.
    SPAPI A_Err (*AEGP_EndAddKeyframes)(A_Boolean addB, AEGP_AddKeyframesInfoH akH);
} AEGP_KeyframeSuite4;
