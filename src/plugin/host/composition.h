#pragma once
// What the Track command asks of the host about the composition it works in: which one is active,
// which layers are selected in it, its times, and what is left selected when the run is done.
#include <cstddef>
#include <cstdint>

#include "ae_sdk.h"
#include "core/track/track_loop.h"
#include "plugin/host/host_handles.h"
#include "plugin/host/suite_scope.h"

namespace tfx {

enum class ActiveCompStatus {
    kFound,
    kHostFailed,    // the host would not say which item is active
    kNoActiveItem,  // nothing is active
    kNotAComp,      // the active item is no composition, or the host would not say
};

struct ActiveComp {
    ActiveCompStatus status = ActiveCompStatus::kHostFailed;
    AEGP_ItemH item = nullptr;
    AEGP_CompH comp = nullptr;
};

// The active item as a composition. Returns the host's error, if any, with kHostFailed or
// kNotAComp; kNoActiveItem comes without one.
A_Err FindActiveComp(SuiteScope& scope, ActiveComp& active);

struct SelectedLayers {
    AEGP_LayerH first = nullptr;
    AEGP_LayerH second = nullptr;
};

// The first two selected layers in the host's collection order; other selected items are passed
// over. The collection is released before this returns. Returns the scan's first error; the
// layers found before it stay in `layers`.
A_Err ScanSelection(SuiteScope& scope, AEGP_CompH comp, OwnedCollection& collection,
                    SelectedLayers& layers);

// The composition's times that the analysed frames are made from, as the host gives them.
struct CompTimes {
    A_Time frameDuration{0, 1};
    A_Time duration{0, 1};
    A_Time workAreaStart{0, 1};
    A_Time workAreaDuration{0, 1};
    A_Time currentTime{0, 1};
};

// Stops at the first error, which it returns.
A_Err ReadCompTimes(SuiteScope& scope, AEGP_ItemH item, AEGP_CompH comp, CompTimes& times);

// The frames the AnalyzeRange setting picks. A frame duration with a zero value or scale is taken
// as one second, so that the range still has a scale and a step.
FrameRange AnalysisFrames(int32_t analyzeRange, const CompTimes& times);

// A layer, or with an index of 0 or more, that effect in the layer's list.
struct SelectionItem {
    AEGP_LayerH layer = nullptr;
    AEGP_EffectIndex effect = -1;
};

// Makes the items, in order, the composition's selection. Anything failing on the way, a missing
// suite included, leaves the selection as it was; only running out of memory escapes.
void ReplaceSelection(AEGP_CompH comp, const SelectionItem* items, size_t count);

}  // namespace tfx
