#include "plugin/render/frame_render.h"

#include "plugin/host/host_handles.h"
#include "plugin/host/plugin_globals.h"
#include "plugin/host/suite_scope.h"

namespace tfx {

namespace {

struct RenderOutputs {
    AEGP_FrameReceiptH* receipt;
    const uint8_t** pixels;
    int32_t* width;
    int32_t* height;
    int32_t* rowBytes;
};

A_Err RenderWithOptions(SuiteScope& scope, AEGP_LayerRenderOptionsH options,
                        const A_Time& layerTime, const RenderOutputs& out) {
    const auto& optionsSuite = scope.Get<AEGP_LayerRenderOptionsSuite2>();
    if (A_Err err = optionsSuite.AEGP_SetDownsampleFactor(options, 1, 1)) return err;
    if (A_Err err = optionsSuite.AEGP_SetTime(options, layerTime)) return err;
    if (A_Err err = optionsSuite.AEGP_SetWorldType(options, AEGP_WorldType_8)) return err;

    const auto& render = scope.Get<AEGP_RenderSuite5>();
    // Straight into the caller's field, so that an exception after this point still leaves the
    // receipt where the caller's clean-up will check it in.
    if (A_Err err =
            render.AEGP_RenderAndCheckoutLayerFrame(options, nullptr, nullptr, out.receipt)) {
        return err;
    }
    if (*out.receipt == nullptr) return A_Err_NONE;
    AEGP_WorldH world = nullptr;
    if (A_Err err = render.AEGP_GetReceiptWorld(*out.receipt, &world)) return err;
    if (world == nullptr) return A_Err_NONE;

    const auto& worlds = scope.Get<AEGP_WorldSuite3>();
    if (A_Err err = worlds.AEGP_GetSize(world, out.width, out.height)) return err;
    A_u_long rowBytes = 0;
    if (A_Err err = worlds.AEGP_GetRowBytes(world, &rowBytes)) return err;
    *out.rowBytes = static_cast<int32_t>(rowBytes);
    PF_Pixel8* base = nullptr;
    const A_Err err = worlds.AEGP_GetBaseAddr8(world, &base);
    *out.pixels = err == A_Err_NONE ? reinterpret_cast<const uint8_t*>(base) : nullptr;
    return err;
}

}  // namespace

A_Err RenderLayerFrame(AEGP_LayerH layer, const A_Time* compTime, AEGP_FrameReceiptH* receipt,
                       const uint8_t** pixels, int32_t* width, int32_t* height, int32_t* rowBytes) {
    if (compTime == nullptr || receipt == nullptr || pixels == nullptr || width == nullptr ||
        height == nullptr || rowBytes == nullptr) {
        return A_Err_PARAMETER;
    }
    *receipt = nullptr;
    *pixels = nullptr;
    *width = 0;
    *height = 0;
    *rowBytes = 0;

    SuiteScope scope;
    // A layer that is time-remapped, stretched or offset renders at its own time; when the host
    // cannot say what that is, the composition time is the best guess.
    A_Time layerTime = *compTime;
    {
        A_Time converted = {0, 1};
        if (scope.Get<AEGP_LayerSuite8>().AEGP_ConvertCompToLayerTime(layer, compTime,
                                                                      &converted) == A_Err_NONE) {
            layerTime = converted;
        }
    }

    const auto& optionsSuite = scope.Get<AEGP_LayerRenderOptionsSuite2>();
    // Owned so that the options are freed even when a later suite turns out to be missing.
    OwnedRenderOptions options(scope);
    if (A_Err err = optionsSuite.AEGP_NewFromLayer(Globals().pluginId, layer, options.Out())) {
        return err;
    }
    if (!options) return A_Err_NONE;

    A_Err err = RenderWithOptions(scope, options.Get(), layerTime,
                                  RenderOutputs{receipt, pixels, width, height, rowBytes});

    // A failed dispose matters only when all else went well; otherwise the first error stands.
    const A_Err disposeErr = options.Release();
    if (err == A_Err_NONE) err = disposeErr;
    return err;
}

}  // namespace tfx
