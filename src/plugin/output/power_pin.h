#pragma once
// The CC Power Pin on layer B: finding the installed effect, applying it and resolving its four
// corner parameters.
#include "ae_sdk.h"
#include "plugin/host/suite_scope.h"
#include "plugin/output/corner_outputs.h"

namespace tfx {

struct PowerPinOutcome {
    bool notFound = false;              // no installed effect matches
    AEGP_EffectIndex effectIndex = -1;  // the new effect's place in layer B's list, or -1
};

// The first installed effect, in the host's order, whose display name or match name contains
// "CC Power Pin" in any letter case.
bool FindPowerPinEffect(SuiteScope& scope, AEGP_InstalledEffectKey& key);

// Applies a new instance to layer B and fills powerPinEffect and pinCornerStreams; sets
// powerPinApplied to the result. On false nothing of it remains: no handle, no effect on the layer.
bool ApplyPowerPin(SuiteScope& scope, AEGP_LayerH layerB, CornerOutputs& outputs,
                   PowerPinOutcome& outcome);

}  // namespace tfx
