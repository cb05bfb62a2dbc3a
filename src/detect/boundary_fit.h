#pragma once
// Four straight sides fitted to a traced boundary.
#include "detect/types.h"

namespace tfx {

// Always writes MinAreaRectQuad of the hull into `rect` when the hull is not empty.
bool FitBoundaryQuad(const PointList& hull, const PointList& boundary, Quadrilateral& quad,
                     Quadrilateral& rect, RectangularityHint* hint);

}  // namespace tfx
