#pragma once
// The four corner nulls that follow the tracked corners in composition space.
#include "ae_sdk.h"
#include "plugin/host/suite_scope.h"
#include "plugin/output/corner_outputs.h"

namespace tfx {

// Makes "Corner_UL", "Corner_UR", "Corner_LR", "Corner_LL", each spanning the given duration, with
// their position streams, and stops at the first host error. Nulls already made stay in the
// composition. Sets nullsCreated only when every call succeeded.
A_Err MakeCornerNulls(SuiteScope& scope, AEGP_CompH comp, const A_Time& compDuration,
                      CornerOutputs& outputs);

}  // namespace tfx
