#pragma once
// The host's matrices a frame's corners are mapped with: layer A's pixels to composition space,
// and composition space on to layer B's.
#include "ae_sdk.h"
#include "plugin/host/suite_scope.h"

namespace tfx {

// Which outputs a frame's matrices serve. The nulls need A's matrix only; the pin needs A's and
// the inverse of B's, so an unusable B costs the pin its key and leaves the nulls theirs.
struct ResolvedOutputs {
    bool nulls = true;
    bool pin = true;
};

// Fetches A's layer-to-composition matrix (when there is any output) and, only when the power pin
// was applied, the inverse of B's at the same composition time. Both matrices start as identity;
// an output whose matrices could not be had (a failed host call, B's matrix singular) is marked
// unresolved and must get nothing for the frame. A missing suite escapes as kMissingSuiteError.
ResolvedOutputs ResolveFrameTransforms(SuiteScope& scope, AEGP_LayerH layerA, AEGP_LayerH layerB,
                                       bool outputsExist, bool pinApplied, const A_Time& compTime,
                                       A_Matrix4& aToComp, A_Matrix4& compToB);

}  // namespace tfx
