#pragma once
// The track loop's corners into the host: each frame's transforms resolved at its composition
// time, then the four corners written into the corner nulls and the CC Power Pin. The judge's
// verdicts are kept for the markers placed after the keys.
#include <cstdint>

#include "ae_sdk.h"
#include "core/track/track_loop.h"
#include "plugin/host/suite_scope.h"
#include "plugin/output/corner_outputs.h"
#include "plugin/output/suspect_markers.h"

namespace tfx {

class KeySink final : public CornerSink {
public:
    // pinLayer is layer B when the pin was applied, else null. analyzeRange is the setting's:
    // kRangeCurrentFrame sets static values, any other adds keys to the outputs' batches. Scope
    // and outputs outlive the sink, and so does `suspects`, which keeps what the markers need
    // (null: no frame is marked).
    KeySink(SuiteScope& scope, AEGP_LayerH layerA, AEGP_LayerH pinLayer, CornerOutputs& outputs,
            int32_t analyzeRange, SuspectFrames* suspects = nullptr) noexcept;

    // Every frame that reached the detector has its transforms resolved, corners or not; a
    // tracked frame then has its corners written to every output whose transforms resolved.
    // Refused writes are counted in the outputs; a missing suite escapes as kMissingSuiteError.
    void OnFrame(const FrameReport& report) override;
    void OnVerdict(const FrameVerdict& verdict) override;

    // Tracked frames that an output could not take for want of its matrices.
    int UnresolvedFrames() const noexcept { return unresolved_; }

private:
    SuiteScope& scope_;
    AEGP_LayerH layerA_;
    AEGP_LayerH pinLayer_;
    CornerOutputs& outputs_;
    int32_t analyzeRange_;
    SuspectFrames* suspects_;
    int unresolved_ = 0;
};

}  // namespace tfx
