#pragma once
// The body of "Tetrafix: Track": validation, outputs, the frame loop and the closing messages, all
// in one undo group.
#include "ae_sdk.h"
#include "plugin/host/settings.h"
#include "plugin/host/suite_scope.h"

namespace tfx {

// 0 when the run ended normally or after a failure it reported; otherwise the host error that
// ended it (see the README's failure table). Out of memory and a missing suite escape as
// exceptions, after every host handle of the run has been released.
int TrackCommand(const TrackSettings* settings, bool* powerPinApplied, bool* cancelled);

// True when layer time at compTime lies in [0, duration); an absent layer, an unknown time or a
// failed host query counts as active.
bool IsLayerActiveAt(SuiteScope& scope, AEGP_LayerH layer, const A_Time& compTime);

}  // namespace tfx
