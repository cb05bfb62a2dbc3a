#pragma once
// The output state of one Track run and the per-frame record its corner writer needs.
#include <array>

#include "ae_sdk.h"
#include "core/corner_quad.h"
#include "plugin/host/host_handles.h"

namespace tfx {

constexpr int kKeyBatchCount = 8;
// Batch slots 0..3 belong to the null streams by corner, 4..7 to the pin streams by pin index.
constexpr int kPinBatchBase = 4;

using KeyBatches = std::array<OwnedKeyBatch, kKeyBatchCount>;

// The owners release through the run's scope, which holds every suite they need from before
// their handles exist.
struct CornerOutputs {
    explicit CornerOutputs(SuiteScope& scope) noexcept
        : powerPinEffect(scope),
          pinCornerStreams(BoundOwners<OwnedStream, kCornerCount>(scope)),
          nullPositionStreams(BoundOwners<OwnedStream, kCornerCount>(scope)),
          keyBatches(BoundOwners<OwnedKeyBatch, kKeyBatchCount>(scope)) {}

    // Members are destroyed in reverse order of declaration, which is the run's clean-up order:
    // open key batches (discarded), the null streams, the pin streams, then the effect.
    OwnedEffect powerPinEffect;
    // Top Left, Top Right, Bottom Right, Bottom Left.
    std::array<OwnedStream, kCornerCount> pinCornerStreams;
    std::array<OwnedStream, kCornerCount> nullPositionStreams;
    KeyBatches keyBatches;

    bool nullsCreated = false;
    bool powerPinApplied = false;
    // Not owned: the null layers stay in the composition.
    std::array<AEGP_LayerH, kCornerCount> nullLayers{};
    int cornerOffset = 0;
    int failedWrites = 0;
};

struct CornerFrameContext {
    A_Time frameTime{0, 1};  // composition time
    // Whether the matrices this frame's null and pin values need could be had.
    bool nullsResolved = false;
    bool pinResolved = false;
    A_Matrix4 aToComp{};
    A_Matrix4 compToB{};
    int analyzeRange = 0;  // kRangeCurrentFrame: static values, not keys
};

}  // namespace tfx
