/*
 * Fetches per-frame layer matrices from the Layer Suite, keeps identity wherever a fetch fails,
 * and records which outputs lost their matrices for that frame.
 */
#include "plugin/host/layer_transforms.h"

#include "core/track/matrix.h"

namespace tfx {

ResolvedOutputs ResolveFrameTransforms(SuiteScope& scope, AEGP_LayerH layerA, AEGP_LayerH layerB,
                                       bool outputsExist, bool pinApplied, const A_Time& compTime,
                                       A_Matrix4& aToComp, A_Matrix4& compToB) {
    SetIdentity(&aToComp);
    SetIdentity(&compToB);
    ResolvedOutputs resolved;
    // With no output wanted, no host call is made and both flags stay true over identity matrices.
    if (!outputsExist && !pinApplied) return resolved;

    const auto& layers = scope.Get<AEGP_LayerSuite8>();
    // Host results go through a local so a failed call cannot leave half a matrix behind.
    A_Matrix4 matrix = {};
    if (layerA != nullptr &&
        layers.AEGP_GetLayerToWorldXform(layerA, &compTime, &matrix) == A_Err_NONE) {
        aToComp = matrix;
    } else {
        // Without A's matrix neither output can be mapped, so both lose the frame even if B's
        // lookup below succeeds.
        resolved.nulls = false;
        resolved.pin = false;
    }
    if (pinApplied) {
        matrix = {};
        if (layerB == nullptr ||
            layers.AEGP_GetLayerToWorldXform(layerB, &compTime, &matrix) != A_Err_NONE ||
            !InvertMatrix(&matrix, &compToB)) {
            SetIdentity(&compToB);
            resolved.pin = false;
        }
    }
    return resolved;
}

}  // namespace tfx
