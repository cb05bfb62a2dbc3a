#pragma once
// Whether a layer is there at a composition time, as the host's layer times say.
#include "ae_sdk.h"
#include "plugin/host/suite_scope.h"

namespace tfx {

// True when layer time at compTime lies in [in point, in point + duration). An absent layer, a
// failed host query or a time the host cannot give (scale 0) counts as active: the render decides.
// A missing Layer Suite escapes as kMissingSuiteError.
bool IsLayerActiveAt(SuiteScope& scope, AEGP_LayerH layer, const A_Time& compTime);

}  // namespace tfx
