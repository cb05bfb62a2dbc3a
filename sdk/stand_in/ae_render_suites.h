#pragma once
// Rendering a layer into a world and reading the world's pixels.

#include "ae_basic_types.h"
#include "ae_handles.h"
#include "ae_hooks.h"
#include "ae_values.h"

#define kAEGPLayerRenderOptionsSuite "AEGP Layer Render Options Suite"
#define kAEGPLayerRenderOptionsSuiteVersion2 2

typedef struct {
    SPAPI A_Err (*AEGP_NewFromLayer)(AEGP_PluginID plugin_id, AEGP_LayerH layerH,
                                     AEGP_LayerRenderOptionsH* optionsPH);
    SPAPI A_Err (*AEGP_Dispose)(AEGP_LayerRenderOptionsH optionsH);
    // A layer time.
    SPAPI A_Err (*AEGP_SetTime)(AEGP_LayerRenderOptionsH optionsH, A_Time time);
    SPAPI A_Err (*AEGP_SetWorldType)(AEGP_LayerRenderOptionsH optionsH, AEGP_WorldType type);
    SPAPI A_Err (*AEGP_SetDownsampleFactor)(AEGP_LayerRenderOptionsH optionsH, A_short x,
                                            A_short y);
} AEGP_LayerRenderOptionsSuite2;

#define kAEGPRenderSuite "AEGP Render Suite"
#define kAEGPRenderSuiteVersion5 8

typedef struct {
    SPAPI A_Err (*AEGP_RenderAndCheckoutLayerFrame)(AEGP_LayerRenderOptionsH optionsH,
                                                    AEGP_CancelFunc cancel_function0,
                                                    AEGP_CancelRefcon cancel_function_refcon0,
                                                    AEGP_FrameReceiptH* receiptPH);
    SPAPI A_Err (*AEGP_CheckinFrame)(AEGP_FrameReceiptH receiptH);
    // The world belongs to the receipt and is valid until the frame is checked in.
    SPAPI A_Err (*AEGP_GetReceiptWorld)(AEGP_FrameReceiptH receiptH, AEGP_WorldH* worldPH);
} AEGP_RenderSuite5;

#define kAEGPWorldSuite "AEGP World Suite"
#define kAEGPWorldSuiteVersion3 3

typedef struct {
    SPAPI A_Err (*AEGP_GetSize)(AEGP_WorldH worldH, A_long* widthPL, A_long* heightPL);
    SPAPI A_Err (*AEGP_GetRowBytes)(AEGP_WorldH worldH, A_u_long* row_bytesPL);
    SPAPI A_Err (*AEGP_GetBaseAddr8)(AEGP_WorldH worldH, PF_Pixel8** base_addrP);
} AEGP_WorldSuite3;
