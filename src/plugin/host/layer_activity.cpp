#include "plugin/host/layer_activity.h"

#include "core/time/rational_time.h"
#include "plugin/host/host_time.h"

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

}  // namespace tfx
