#pragma once
// The track loop's frames inside the host: layer A rendered at each frame's composition time, one
// frame checked out at a time.
#include <cstdint>

#include "ae_sdk.h"
#include "core/track/track_loop.h"
#include "plugin/host/host_handles.h"
#include "plugin/host/suite_scope.h"

namespace tfx {

class HostFrameSource final : public FrameSource {
public:
    // gateLayer (may be null) must be active as well for a frame to be rendered: layer B while it
    // takes the pin's keys. The scope outlives the source and holds the suites it uses.
    HostFrameSource(SuiteScope& scope, AEGP_LayerH layerA, AEGP_LayerH gateLayer) noexcept;

    // kInactive when either layer is not active at the time; kFailed with the host's error when
    // the render fails (a receipt it gave stays checked out until Release); kEmpty when the host
    // rendered nothing; otherwise kFrame with the host's world memory, which the view may still
    // show empty (no pixels, no size). A missing suite escapes as kMissingSuiteError.
    FrameFetch Fetch(int32_t index, const RationalTime& time) override;
    // Checks the fetched frame in, if one is out, and returns the host's answer.
    int32_t Release() override;
    // Checks in whatever is still out without asking how it went: for a run ended by an exception.
    void Discard() noexcept;

private:
    SuiteScope& scope_;
    AEGP_LayerH layerA_;
    AEGP_LayerH gateLayer_;
    OwnedReceipt receipt_;
};

}  // namespace tfx
