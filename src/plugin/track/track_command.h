#pragma once
// The body of "Tetrafix: Track": validation, outputs, the frame loop and the closing messages, all
// in one undo group. The frame loop is the core's track loop, with the host's render as its frame
// source, the corner nulls and the CC Power Pin as its sink and the progress dialog as its
// progress.
#include "plugin/host/settings.h"

namespace tfx {

// 0 when the run ended normally or after a failure it reported; otherwise the host error that
// ended it (see the README's failure table), or else the last frame check-in the host refused.
// powerPinApplied and cancelled (either may be null) say whether layer B got its pin and whether
// the user cancelled. Out of memory and a missing
// suite escape as exceptions, after the keys written so far have been committed, the dialog
// closed and every host handle of the run released.
int TrackCommand(const TrackSettings* settings, bool* powerPinApplied, bool* cancelled);

}  // namespace tfx
