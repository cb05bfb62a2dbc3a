#pragma once
// Where a tracked corner goes: from layer A's pixels to composition space for the null, on to
// layer B's space for the pin, and which of the pin's four corners receives it.
#include <cstdint>

#include "core/corner_quad.h"
#include "core/track/matrix.h"

namespace tfx {

struct MappedCorner {
    double compX;
    double compY;
    double layerBX;
    double layerBY;
};

// Layers are flat: z is 0 going in both times, and the composition z is dropped. M is any record
// with `double mat[4][4]` (the host's A_Matrix4 is one).
template <class M>
MappedCorner MapCorner(const M& aToComp, const M& compToB, double x, double y) {
    MappedCorner mapped = {};
    TransformPoint(&aToComp, x, y, 0.0, &mapped.compX, &mapped.compY, nullptr);
    TransformPoint(&compToB, mapped.compX, mapped.compY, 0.0, &mapped.layerBX, &mapped.layerBY,
                   nullptr);
    return mapped;
}

// A frame's four corners (UL, UR, LR, LL in layer A's pixels) in composition space for the nulls
// and in layer B's space for the pin, by pin slot. Each adapter's sink maps here, not the loop:
// the transforms are the host's, per frame.
struct MappedQuad {
    CornerQuad composition;
    CornerQuad layerB;  // by pin slot (PinIndexForCorner)
};

template <class M>
MappedQuad MapCornerQuad(const M& aToComp, const M& compToB, const CornerQuad& corners,
                         int cornerOffset);

// PowerPinOrientation in degrees to quarter turns of the corner assignment, truncated toward zero.
inline int CornerOffsetFromOrientation(int32_t degrees) {
    return static_cast<int>(degrees / -90);
}

// The pin slot (0 Top Left, 1 Top Right, 2 Bottom Right, 3 Bottom Left) that receives a corner.
inline int PinIndexForCorner(int corner, int cornerOffset) {
    return ((corner + cornerOffset) % kCornerCount + kCornerCount) % kCornerCount;
}

template <class M>
MappedQuad MapCornerQuad(const M& aToComp, const M& compToB, const CornerQuad& corners,
                         int cornerOffset) {
    MappedQuad quad{};
    for (int k = 0; k < kCornerCount; ++k) {
        const MappedCorner mapped = MapCorner(aToComp, compToB, corners.p[k].x, corners.p[k].y);
        quad.composition.p[k] = {mapped.compX, mapped.compY};
        quad.layerB.p[PinIndexForCorner(k, cornerOffset)] = {mapped.layerBX, mapped.layerBY};
    }
    return quad;
}

}  // namespace tfx
