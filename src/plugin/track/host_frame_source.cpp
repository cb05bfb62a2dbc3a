#include "plugin/track/host_frame_source.h"

#include "core/time/rational_time.h"
#include "plugin/host/host_time.h"
#include "plugin/render/frame_render.h"

namespace tfx {

bool IsLayerActiveAt(SuiteScope& scope, AEGP_LayerH layer, const A_Time& compTime) {
    if (layer == nullptr) return true;
    const auto& layers = scope.Get<AEGP_LayerSuite8>();
    A_Time layerTime{0, 1};
    if (layers.AEGP_ConvertCompToLayerTime(layer, &compTime, &layerTime) != A_Err_NONE) return true;
    A_Time duration{0, 1};
    if (layers.AEGP_GetLayerDuration(layer, AEGP_LTimeMode_LayerTime, &duration) != A_Err_NONE) {
        return true;
    }
    // The duration runs from the in point, which trimming moves off layer time 0. A host that
    // cannot say where it is gets 0, the untrimmed layer.
    A_Time inPoint{0, 1};
    if (layers.AEGP_GetLayerInPoint(layer, AEGP_LTimeMode_LayerTime, &inPoint) != A_Err_NONE ||
        inPoint.scale == 0) {
        inPoint = A_Time{0, 1};
    }
    if (layerTime.scale == 0 || duration.scale == 0) return true;
    const RationalTime at = FromHostTime(layerTime);
    const RationalTime in = FromHostTime(inPoint);
    const RationalTime length = FromHostTime(duration);
    const RationalTime out = AddTimes(&in, &length);
    return !IsEarlier(at, in) && IsEarlier(at, out);
}

HostFrameSource::HostFrameSource(SuiteScope& scope, AEGP_LayerH layerA,
                                 AEGP_LayerH gateLayer) noexcept
    : scope_(scope), layerA_(layerA), gateLayer_(gateLayer), receipt_(scope) {}

FrameFetch HostFrameSource::Fetch(int32_t, const RationalTime& time) {
    const A_Time compTime = ToHostTime(time);
    FrameFetch fetch;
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
