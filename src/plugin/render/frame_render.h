#pragma once
// One frame of a layer, rendered by the host at full resolution into an 8-bit world whose memory
// the detector then reads in place.
#include <cstdint>

#include "ae_sdk.h"

namespace tfx {

// Renders layer at a composition time. On return the outputs say how far it got: a receipt, once
// given, is handed back even when a later step failed, and the caller checks it in. pixels points
// at PF_Pixel8 (alpha first) and stays valid only while the receipt is checked out. Returns the
// first host error; a render that yields nothing (no options, receipt or world) is not an error.
A_Err RenderLayerFrame(AEGP_LayerH layer, const A_Time* compTime, AEGP_FrameReceiptH* receipt,
                       const uint8_t** pixels, int32_t* width, int32_t* height, int32_t* rowBytes);

}  // namespace tfx
