/*
 * Writes the track loop's corners into the host. Every report goes first to the suspect store, if
 * one was given. Frames that reached the detector have layer A's and the pin layer's transforms
 * resolved at their composition time. Only tracked frames then pass their four corners through
 * WriteCorner. Verdicts go only to the suspect store.
 */
#include "plugin/track/key_sink.h"

#include "plugin/host/host_time.h"
#include "plugin/output/keyframes.h"
#include "plugin/host/layer_transforms.h"

namespace tfx {

namespace {

// The frames the detector ran on, whether or not it found corners. Any other status skips the
// transform work.
bool ReachedDetector(FrameStatus status) {
    return status == FrameStatus::kTracked || status == FrameStatus::kNoForeground ||
           status == FrameStatus::kNoCorners;
}

}  // namespace

KeySink::KeySink(SuiteScope& scope, AEGP_LayerH layerA, AEGP_LayerH pinLayer,
                 CornerOutputs& outputs, int32_t analyzeRange, SuspectFrames* suspects) noexcept
    : scope_(scope),
      layerA_(layerA),
      pinLayer_(pinLayer),
      outputs_(outputs),
      analyzeRange_(analyzeRange),
      suspects_(suspects) {}

void KeySink::OnFrame(const FrameReport& report) {
    // Every frame: an empty one between tracked frames is marked too.
    if (suspects_ != nullptr) suspects_->OnFrame(report);
    if (!ReachedDetector(report.status)) return;
    CornerFrameContext frame;
    frame.frameTime = ToHostTime(report.time);
    frame.analyzeRange = analyzeRange_;
    const ResolvedOutputs resolved = ResolveFrameTransforms(
        scope_, layerA_, pinLayer_, outputs_.nullsCreated || outputs_.powerPinApplied,
        outputs_.powerPinApplied, frame.frameTime, frame.aToComp, frame.compToB);
    frame.nullsResolved = resolved.nulls;
    frame.pinResolved = resolved.pin;
    // Frames with no foreground or no corners stop here, after their transforms were resolved, and
    // write no keys.
    if (report.status != FrameStatus::kTracked) return;

    // Counted once per frame, however many of the existing outputs lacked their matrices.
    if ((outputs_.nullsCreated && !resolved.nulls) || (outputs_.powerPinApplied && !resolved.pin)) {
        ++unresolved_;
    }
    for (int corner = 0; corner < kCornerCount; ++corner) {
        const Point2d& p = report.corners.p[corner];
        WriteCorner(outputs_, frame, corner, p.x, p.y);
    }
}

void KeySink::OnVerdict(const FrameVerdict& verdict) {
    if (suspects_ != nullptr) suspects_->OnVerdict(verdict);
}

}  // namespace tfx
