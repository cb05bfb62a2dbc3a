/*
 * Declares the tables for rendering one layer to pixels and reading them. A render starts from
 * options made for a layer with AEGP_NewFromLayer, set to a layer time, a world type and a
 * downsample factor. Checking out a frame returns a receipt whose world gives the size, row bytes
 * and base address. The order is: check in the receipt before the world is dropped, then dispose
 * the options. Each table is filled by position, so its slot order must stay as declared.
 */
#pragma once
// Rendering a layer into a world and reading the world's pixels. Every table lists all of the
// host's slots in the host's order; slots the plug-in never calls keep their place with simplified
// parameter types.

#include "ae_basic_types.h"
#include "ae_handles.h"
#include "ae_hooks.h"
#include "ae_values.h"

#define kAEGPLayerRenderOptionsSuite "AEGP Layer Render Options Suite"
#define kAEGPLayerRenderOptionsSuiteVersion2 2

typedef struct {
    // The caller owns the options and frees them with AEGP_Dispose in this table.
    SPAPI A_Err (*AEGP_NewFromLayer)(AEGP_PluginID plugin_id, AEGP_LayerH layerH,
                                     AEGP_LayerRenderOptionsH* optionsPH);
    SPAPI A_Err (*AEGP_NewFromUpstreamOfEffect)(AEGP_PluginID, AEGP_EffectRefH,
                                                AEGP_LayerRenderOptionsH*);
    SPAPI A_Err (*AEGP_NewFromDownstreamOfEffect)(AEGP_PluginID, AEGP_EffectRefH,
                                                  AEGP_LayerRenderOptionsH*);
    SPAPI A_Err (*AEGP_Duplicate)(AEGP_PluginID, AEGP_LayerRenderOptionsH,
                                  AEGP_LayerRenderOptionsH*);
    SPAPI A_Err (*AEGP_Dispose)(AEGP_LayerRenderOptionsH optionsH);
    // A layer time.
    SPAPI A_Err (*AEGP_SetTime)(AEGP_LayerRenderOptionsH optionsH, A_Time time);
    SPAPI A_Err (*AEGP_GetTime)(AEGP_LayerRenderOptionsH, A_Time*);
    SPAPI A_Err (*AEGP_SetTimeStep)(AEGP_LayerRenderOptionsH, A_Time);
    SPAPI A_Err (*AEGP_GetTimeStep)(AEGP_LayerRenderOptionsH, A_Time*);
    // Choose the 8-bit world type if the pixels will be read through AEGP_GetBaseAddr8.
    SPAPI A_Err (*AEGP_SetWorldType)(AEGP_LayerRenderOptionsH optionsH, AEGP_WorldType type);
    SPAPI A_Err (*AEGP_GetWorldType)(AEGP_LayerRenderOptionsH, AEGP_WorldType*);
    // Downsample factors 1,1 render at full size. Factors 2,2 render a 100×80 layer as about 50×40
    // pixels, so read the real size from the world afterwards.
    SPAPI A_Err (*AEGP_SetDownsampleFactor)(AEGP_LayerRenderOptionsH optionsH, A_short x,
                                            A_short y);
    SPAPI A_Err (*AEGP_GetDownsampleFactor)(AEGP_LayerRenderOptionsH, A_short*, A_short*);
    SPAPI A_Err (*AEGP_SetMatteMode)(AEGP_LayerRenderOptionsH, AEGP_MatteMode);
    SPAPI A_Err (*AEGP_GetMatteMode)(AEGP_LayerRenderOptionsH, AEGP_MatteMode*);
} AEGP_LayerRenderOptionsSuite2;

#define kAEGPRenderSuite "AEGP Render Suite"
#define kAEGPRenderSuiteVersion5 8

typedef struct {
    SPAPI A_Err (*AEGP_RenderAndCheckoutFrame)(AEGP_RenderOptionsH, AEGP_RenderSuiteCheckForCancel,
                                               AEGP_CancelRefcon, AEGP_FrameReceiptH*);
    // The cancel function and its refcon may both be null, which renders without polling for
    // cancellation. Every receipt returned must later go to AEGP_CheckinFrame.
    SPAPI A_Err (*AEGP_RenderAndCheckoutLayerFrame)(AEGP_LayerRenderOptionsH optionsH,
                                                    AEGP_RenderSuiteCheckForCancel cancel_function0,
                                                    AEGP_CancelRefcon cancel_function_refcon0,
                                                    AEGP_FrameReceiptH* receiptPH);
    SPAPI A_Err (*AEGP_RenderAndCheckoutLayerFrame_Async)(AEGP_LayerRenderOptionsH,
                                                          AEGP_AsyncFrameReadyCallback,
                                                          AEGP_AsyncFrameRequestRefcon,
                                                          AEGP_AsyncRequestId*);
    SPAPI A_Err (*AEGP_CancelAsyncRequest)(AEGP_AsyncRequestId);
    // Check in each receipt exactly once. Its world and base address are invalid after this call.
    SPAPI A_Err (*AEGP_CheckinFrame)(AEGP_FrameReceiptH receiptH);
    // The world belongs to the receipt and is valid until the frame is checked in.
    SPAPI A_Err (*AEGP_GetReceiptWorld)(AEGP_FrameReceiptH receiptH, AEGP_WorldH* worldPH);
    SPAPI A_Err (*AEGP_GetRenderedRegion)(AEGP_FrameReceiptH, A_LRect*);
    SPAPI A_Err (*AEGP_IsRenderedFrameSufficient)(AEGP_RenderOptionsH, AEGP_RenderOptionsH,
                                                  A_Boolean*);
    SPAPI A_Err (*AEGP_RenderNewItemSoundData)(AEGP_ItemH, const A_Time*, const A_Time*,
                                               const void*, AEGP_RenderSuiteCheckForCancel,
                                               AEGP_CancelRefcon, AEGP_SoundDataH*);
    SPAPI A_Err (*AEGP_GetCurrentTimestamp)(void*);
    SPAPI A_Err (*AEGP_HasItemChangedSinceTimestamp)(AEGP_ItemH, const A_Time*, const A_Time*,
                                                     const void*, A_Boolean*);
    SPAPI A_Err (*AEGP_IsItemWorthwhileToRender)(AEGP_RenderOptionsH, const void*, A_Boolean*);
    SPAPI A_Err (*AEGP_CheckinRenderedFrame)(AEGP_RenderOptionsH, const void*, A_u_long,
                                             AEGP_PlatformWorldH);
    SPAPI A_Err (*AEGP_GetReceiptGuid)(AEGP_FrameReceiptH, AEGP_MemHandle*);
} AEGP_RenderSuite5;

#define kAEGPWorldSuite "AEGP World Suite"
#define kAEGPWorldSuiteVersion3 3

typedef struct {
    SPAPI A_Err (*AEGP_New)(AEGP_PluginID, AEGP_WorldType, A_long, A_long, AEGP_WorldH*);
    // Frees only worlds made with AEGP_New. A receipt's world belongs to the receipt and is
    // released by AEGP_CheckinFrame instead.
    SPAPI A_Err (*AEGP_Dispose)(AEGP_WorldH);
    SPAPI A_Err (*AEGP_GetType)(AEGP_WorldH, AEGP_WorldType*);
    SPAPI A_Err (*AEGP_GetSize)(AEGP_WorldH worldH, A_long* widthPL, A_long* heightPL);
    // Rows can be longer than width × pixel size, so step between rows by this count. For example,
    // with 416 row bytes and 4-byte pixels, pixel (3, 2) starts at byte 2 × 416 + 3 × 4 = 844.
    SPAPI A_Err (*AEGP_GetRowBytes)(AEGP_WorldH worldH, A_u_long* row_bytesPL);
    // Gives the top-left pixel. The result is meaningful only for an 8-bit world.
    SPAPI A_Err (*AEGP_GetBaseAddr8)(AEGP_WorldH worldH, PF_Pixel8** base_addrP);
    SPAPI A_Err (*AEGP_GetBaseAddr16)(AEGP_WorldH, void**);
    SPAPI A_Err (*AEGP_GetBaseAddr32)(AEGP_WorldH, void**);
    SPAPI A_Err (*AEGP_FillOutPFEffectWorld)(AEGP_WorldH, void*);
    SPAPI A_Err (*AEGP_FastBlur)(A_FpLong, PF_ModeFlags, PF_Quality, AEGP_WorldH);
    // Platform worlds are freed with AEGP_DisposePlatformWorld, not AEGP_Dispose.
    SPAPI A_Err (*AEGP_NewPlatformWorld)(AEGP_PluginID, AEGP_WorldType, A_long, A_long,
                                         AEGP_PlatformWorldH*);
    SPAPI A_Err (*AEGP_DisposePlatformWorld)(AEGP_PlatformWorldH);
    SPAPI A_Err (*AEGP_NewReferenceFromPlatformWorld)(AEGP_PluginID, AEGP_PlatformWorldH,
                                                      AEGP_WorldH*);
} AEGP_WorldSuite3;
