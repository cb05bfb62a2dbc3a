/*
 * Renders layer A for the track loop, one frame checked out at a time in the owned receipt. Fetch
 * first gates on layer activity, then renders into that receipt; Release returns the host's answer
 * to the check-in, while Discard drops the receipt without one.
 */
#include "plugin/track/host_frame_source.h"

#include "plugin/host/host_time.h"
#include "plugin/host/layer_activity.h"
#include "plugin/render/frame_render.h"

namespace tfx {

HostFrameSource::HostFrameSource(SuiteScope& scope, AEGP_LayerH layerA,
                                 AEGP_LayerH gateLayer) noexcept
    : scope_(scope), layerA_(layerA), gateLayer_(gateLayer), receipt_(scope) {}

FrameFetch HostFrameSource::Fetch(int32_t, const RationalTime& time) {
    const A_Time compTime = ToHostTime(time);
    FrameFetch fetch;
    // An inactive layer ends the fetch before any render, so no receipt is checked out for that
    // frame.
    if (!IsLayerActiveAt(scope_, layerA_, compTime) ||
        !IsLayerActiveAt(scope_, gateLayer_, compTime)) {
        fetch.status = FetchStatus::kInactive;
        return fetch;
    }
    FrameView& view = fetch.view;
    const A_Err err = RenderLayerFrame(layerA_, &compTime, receipt_.Out(), &view.pixels,
                                       &view.width, &view.height, &view.rowBytes);
    if (err != A_Err_NONE) {
        fetch.status = FetchStatus::kFailed;
        fetch.error = err;
    } else {
        // A render without error can still leave no receipt; that frame is kEmpty, not a failure.
        fetch.status = receipt_ ? FetchStatus::kFrame : FetchStatus::kEmpty;
    }
    return fetch;
}

int32_t HostFrameSource::Release() {
    return receipt_.Release();
}

void HostFrameSource::Discard() noexcept {
    receipt_.Reset();
}

}  // namespace tfx
