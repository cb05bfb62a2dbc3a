#pragma once
// Four straight sides fitted to a traced boundary.
#include <cstdint>
#include <vector>

#include "core/detect/geometry.h"
#include "core/detect/types.h"

namespace tfx {

// Always writes MinAreaRectQuad of the hull into `rect` when the hull is not empty.
bool FitBoundaryQuad(const PointList& hull, const PointList& boundary, Quadrilateral& quad,
                     Quadrilateral& rect, RectangularityHint* hint);

// The same four-side fit seeded from the outline instead of the rectangle: each side's points
// are gathered along a side of HullQuad of the hull (the hull's own four sides), with the same
// bands and the tenth next to each corner left out, keeping only points where the trace runs
// along that side (the boundary in traced order, clockwise on screen like the hull); then they
// are fitted and moved outward as FitBoundaryQuad does. For shapes whose sides lie far from the
// rectangle's (a card seen in perspective). False when the hull has fewer than four vertices,
// the boundary fewer than eight points, or a side cannot be fitted.
bool FitOutlineSeededQuad(const PointList& hull, const PointList& boundary, Quadrilateral& quad);

// Building blocks of FitBoundaryQuad, open for tests.

// Each fitting variant restarts the sampling generator here and carries it from side to side.
constexpr uint32_t kSampleSeed = 0x9E3779B9u;

// Marsaglia's xorshift32 with shifts 13, 17, 5; returns the new state.
uint32_t NextSample(uint32_t& state);

// Depth of each boundary point inside the hull: 0 on it, larger in concave notches.
void HullDepths(const PointList& hull, const PointList& boundary, std::vector<double>& depths);

bool FitLineRansac(const PointList& points, double threshold, uint32_t& generator, Line2d& line);

// Line of side `side` (rect corner side to corner side + 1) from the boundary points near its
// middle part, with bands of 4, 8, ... up to `maxBand` pixels.
bool FitSideLine(const PointList& boundary, const Quadrilateral& rect, int side, double maxBand,
                 uint32_t& generator, Line2d& line);

// The variant for shapes judged rectangular: notch points left out, band from the short side.
bool FitRectangularSides(const PointList& boundary, const PointList& hull,
                         const Quadrilateral& rect, double shortSide, Quadrilateral& quad);

}  // namespace tfx
