/*
 * Builds synthetic alpha images for tests by rasterising exact area coverage into width-by-height
 * planes of doubles. The shapes are convex polygons, discs, and discs intersected with polygons;
 * bars, rounded quadrilaterals and a hand are lists of such pieces, and their coverages add.
 * RenderInstant combines a card and other shapes, then removes holdouts from the result;
 * RenderShutter averages instants across a shutter interval for motion blur. Blur, edge choke,
 * noise and specks post-process a plane, and all of their randomness comes from the seeded
 * SynthRandom, so equal seeds give equal results. Motion paths turn per-frame positions into
 * offsets at any time, and HostPixels packs a plane into four equal 8-bit channels per pixel.
 */
#include "support/synth.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace tfx {
namespace {

// A convex polygon of at most 16 corners: clipping an octagon by four lines adds at most four.
struct Poly {
    // Corners in order around the outline; only the first n entries are meaningful.
    double x[16];
    double y[16];
    int n = 0;
};

// Keeps the part with v <= limit (sign +1) or v >= limit (sign -1), v being x or y.
Poly Clip(const Poly& in, bool alongX, double limit, double sign) {
    // One Sutherland-Hodgman step. vi and vj are signed distances past the line, multiplied by
    // sign so that positive is always outside. A corner with vi <= 0 is kept, and an edge that
    // strictly crosses adds its crossing point. Example: clipping an edge from x 0 to x 2 at limit
    // 1 with sign +1 gives vi -1, vj 1, t 0.5, crossing at x 1.
    Poly out;
    for (int i = 0; i < in.n; ++i) {
        const int j = (i + 1) % in.n;
        const double vi = sign * ((alongX ? in.x[i] : in.y[i]) - limit);
        const double vj = sign * ((alongX ? in.x[j] : in.y[j]) - limit);
        if (vi <= 0.0) {
            out.x[out.n] = in.x[i];
            out.y[out.n] = in.y[i];
            ++out.n;
        }
        if ((vi < 0.0 && vj > 0.0) || (vi > 0.0 && vj < 0.0)) {
            const double t = vi / (vi - vj);
            out.x[out.n] = in.x[i] + t * (in.x[j] - in.x[i]);
            out.y[out.n] = in.y[i] + t * (in.y[j] - in.y[i]);
            // The crossing is snapped exactly onto the clip line, so these corners compare equal
            // to row or row + 1 in AddPolygonCoverage's exact tests.
            if (alongX) out.x[out.n] = limit;
            if (!alongX) out.y[out.n] = limit;
            ++out.n;
        }
    }
    return out;
}

// Shoelace formula; taking the absolute value makes the result the same for either winding.
double Area(const Poly& p) {
    double twice = 0.0;
    for (int i = 0; i < p.n; ++i) {
        const int j = (i + 1) % p.n;
        twice += p.x[i] * p.y[j] - p.x[j] * p.y[i];
    }
    return 0.5 * std::fabs(twice);
}

// Where the horizontal line at y crosses a convex polygon: [left, right], or empty (left > right).
void Span(const Poly& p, double y, double& left, double& right) {
    // Left starts above any coordinate and right below any, so a line crossing nothing leaves left
    // > right.
    left = 1e300;
    right = -1e300;
    for (int i = 0; i < p.n; ++i) {
        const int j = (i + 1) % p.n;
        const double y0 = p.y[i];
        const double y1 = p.y[j];
        // Edges whose y range excludes y add nothing. A horizontal edge lying at y adds both of
        // its ends, and any other edge adds its one interpolated crossing.
        if ((y < std::min(y0, y1)) || (y > std::max(y0, y1))) continue;
        double xs[2] = {p.x[i], p.x[j]};
        int count = 2;
        if (y0 != y1) {
            xs[0] = p.x[i] + (y - y0) / (y1 - y0) * (p.x[j] - p.x[i]);
            count = 1;
        }
        for (int k = 0; k < count; ++k) {
            left = std::min(left, xs[k]);
            right = std::max(right, xs[k]);
        }
    }
}

constexpr double kPi = 3.14159265358979323846;

// Signed area of the disc of radius r about the origin inside the triangle (origin, a, b): the
// segment's stretch inside the circle gives a triangle, the rest circular sectors.
double DiscTriangleArea(double ax, double ay, double bx, double by, double r) {
    // Area of the sector of radius r swept from direction p to direction q, signed by the turn
    // through atan2 of their cross and dot products.
    const auto sector = [r](double px, double py, double qx, double qy) {
        return 0.5 * r * r * std::atan2(px * qy - py * qx, px * qx + py * qy);
    };
    // The segment is a + t*d for t in [0, 1]. Setting |a + t*d|^2 = r^2 gives a t^2 + 2 b t + c =
    // 0, with the roots (-b ± sqrt(b^2 - a c)) / a used below.
    const double dx = bx - ax;
    const double dy = by - ay;
    const double a = dx * dx + dy * dy;
    // A zero-length or NaN-length segment contributes nothing.
    if (!(a > 0.0)) return 0.0;
    const double b = ax * dx + ay * dy;
    const double c = ax * ax + ay * ay - r * r;
    const double discriminant = b * b - a * c;
    // If the line misses the circle, or the crossings fall outside [0, 1] after clamping, only a
    // sector remains. Example: a (2, 0), b (0, 2), r 1 give a 8, b -4, c 3 and discriminant -8, so
    // the result is the quarter sector pi/4.
    if (discriminant <= 0.0) return sector(ax, ay, bx, by);
    const double root = std::sqrt(discriminant);
    const double t0 = std::max((-b - root) / a, 0.0);
    const double t1 = std::min((-b + root) / a, 1.0);
    if (t0 >= t1) return sector(ax, ay, bx, by);
    const double p0x = ax + t0 * dx;
    const double p0y = ay + t0 * dy;
    const double p1x = ax + t1 * dx;
    const double p1y = ay + t1 * dy;
    // Sector up to where the segment enters the disc, triangle over the inside stretch, and sector
    // from where it leaves. A segment wholly inside gets t0 0 and t1 1, so both sectors vanish.
    return sector(ax, ay, p0x, p0y) + 0.5 * (p0x * p1y - p0y * p1x) + sector(p1x, p1y, bx, by);
}

// Area of a convex polygon (either winding) inside the disc of radius r about (cx, cy).
double DiscPolygonArea(const Poly& p, double cx, double cy, double r) {
    // Fans the polygon from the disc centre; the signed parts outside the polygon cancel, and fabs
    // removes the winding's sign.
    double sum = 0.0;
    for (int i = 0; i < p.n; ++i) {
        const int j = (i + 1) % p.n;
        sum += DiscTriangleArea(p.x[i] - cx, p.y[i] - cy, p.x[j] - cx, p.y[j] - cy, r);
    }
    return std::fabs(sum);
}

// For a convex polygon, all corners lying within r put the whole polygon inside the disc, so the
// caller can use the plain area.
bool InsideDisc(const Poly& p, double cx, double cy, double r) {
    for (int i = 0; i < p.n; ++i) {
        if (std::hypot(p.x[i] - cx, p.y[i] - cy) > r) return false;
    }
    return true;
}

Poly PolyOf(const CoveragePiece& piece) {
    Poly p;
    p.n = piece.n;
    for (int i = 0; i < piece.n; ++i) {
        p.x[i] = piece.x[i];
        p.y[i] = piece.y[i];
    }
    return p;
}

// A polygon piece needs 3 to 8 corners. A disc piece needs r > 0 and either n 0, meaning the whole
// disc, or 3 to 8 corners, meaning the disc intersected with that polygon.
bool Usable(const CoveragePiece& piece) {
    if (piece.n != 0 && (piece.n < 3 || piece.n > 8)) return false;
    return piece.disc ? piece.r > 0.0 : piece.n != 0;
}

// A disc piece, pixel by pixel over the bounding box of the disc and its polygon.
void AddDiscPieceCoverage(const CoveragePiece& piece, int32_t width, int32_t height, double weight,
                          std::vector<double>& coverage) {
    // Visits the disc's bounding box, narrowed to the polygon's box when there is a polygon. The
    // box is widened to whole pixels, clamped to the image, and run half-open. Example: cx 5.5
    // with r 1 gives columns 4, 5 and 6.
    double minX = piece.cx - piece.r;
    double maxX = piece.cx + piece.r;
    double minY = piece.cy - piece.r;
    double maxY = piece.cy + piece.r;
    if (piece.n > 0) {
        minX = std::max(minX, *std::min_element(piece.x, piece.x + piece.n));
        maxX = std::min(maxX, *std::max_element(piece.x, piece.x + piece.n));
        minY = std::max(minY, *std::min_element(piece.y, piece.y + piece.n));
        maxY = std::min(maxY, *std::max_element(piece.y, piece.y + piece.n));
    }
    const auto clampTo = [](double v, int32_t limit) {
        return static_cast<int32_t>(std::clamp(v, 0.0, static_cast<double>(limit)));
    };
    const int32_t col0 = clampTo(std::floor(minX), width);
    const int32_t col1 = clampTo(std::ceil(maxX), width);
    const int32_t row0 = clampTo(std::floor(minY), height);
    const int32_t row1 = clampTo(std::ceil(maxY), height);
    const Poly shape = PolyOf(piece);
    for (int32_t row = row0; row < row1; ++row) {
        double* out = coverage.data() + static_cast<size_t>(row) * static_cast<size_t>(width);
        for (int32_t col = col0; col < col1; ++col) {
            Poly cell;
            // For a whole disc the cell is the pixel square. Otherwise the polygon is clipped to y
            // <= row + 1, y >= row, x <= col + 1 and x >= col in turn, and a remainder with fewer
            // than three corners covers nothing.
            if (piece.n == 0) {
                const double cx[4] = {double(col), col + 1.0, col + 1.0, double(col)};
                const double cy[4] = {double(row), double(row), row + 1.0, row + 1.0};
                cell.n = 4;
                std::copy(cx, cx + 4, cell.x);
                std::copy(cy, cy + 4, cell.y);
            } else {
                cell = Clip(Clip(Clip(Clip(shape, false, row + 1.0, 1.0), false, row, -1.0), true,
                                 col + 1.0, 1.0),
                            true, col, -1.0);
                if (cell.n < 3) continue;
            }
            // A cell wholly inside the disc takes the polygon's own area: exactly 1 when whole.
            out[col] += weight * (InsideDisc(cell, piece.cx, piece.cy, piece.r)
                                      ? Area(cell)
                                      : DiscPolygonArea(cell, piece.cx, piece.cy, piece.r));
        }
    }
}

// Rotates (x, y) about the origin by the standard rotation matrix; with y pointing down, positive
// angles turn clockwise on screen.
void Turn(double angleDegrees, double& x, double& y) {
    const double a = angleDegrees * (kPi / 180.0);
    const double c = std::cos(a);
    const double s = std::sin(a);
    const double tx = x * c - y * s;
    y = x * s + y * c;
    x = tx;
}

// Corners run (x0, y0), (x1, y0), (x1, y1), (x0, y1); the winding follows the argument order,
// which Area and DiscPolygonArea ignore.
CoveragePiece Rect(double x0, double y0, double x1, double y1) {
    CoveragePiece p;
    p.n = 4;
    const double x[4] = {x0, x1, x1, x0};
    const double y[4] = {y0, y0, y1, y1};
    std::copy(x, x + 4, p.x);
    std::copy(y, y + 4, p.y);
    return p;
}

// A finger or thumb pointing up from (x0..x1, base) to `top`, its tip a half disc above `top`.
void AddDigit(CoverageShape& hand, double x0, double x1, double base, double top) {
    hand.pieces.push_back(Rect(x0, top, x1, base));
    const double r = 0.5 * (x1 - x0);
    // The tip is the disc of radius half the width, centred mid-top, intersected with the
    // rectangle of height r above top, which leaves exactly the upper half disc.
    CoveragePiece tip = Rect(x0, top - r, x1, top);
    tip.disc = true;
    tip.cx = 0.5 * (x0 + x1);
    tip.cy = top;
    tip.r = r;
    hand.pieces.push_back(tip);
}

// splitmix64: small, fast and the same everywhere.
uint64_t Mix(uint64_t& state) {
    // The state advances on every call, so the output sequence depends only on the starting state.
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double NormalCdf(double z) {
    // Standard normal cumulative distribution via the complementary error function; for example, z
    // 0 gives 0.5.
    return 0.5 * std::erfc(-z / std::sqrt(2.0));
}

}  // namespace

void AddPolygonCoverage(const double* x, const double* y, int n, int32_t width, int32_t height,
                        double weight, std::vector<double>& coverage) {
    // Bad corner counts or an empty image leave coverage unchanged. resize keeps existing values
    // and zero-fills only added ones, so repeated calls accumulate into one plane.
    if (n < 3 || n > 8 || width < 1 || height < 1) return;
    coverage.resize(static_cast<size_t>(width) * static_cast<size_t>(height), 0.0);
    Poly shape;
    shape.n = n;
    double minY = y[0];
    double maxY = y[0];
    for (int i = 0; i < n; ++i) {
        shape.x[i] = x[i];
        shape.y[i] = y[i];
        minY = std::min(minY, y[i]);
        maxY = std::max(maxY, y[i]);
    }
    const int32_t row0 = static_cast<int32_t>(std::clamp(std::floor(minY), 0.0, double(height)));
    const int32_t row1 = static_cast<int32_t>(std::clamp(std::ceil(maxY), 0.0, double(height)));
    // Each touched row is handled as the slab of the polygon between row and row + 1.
    for (int32_t row = row0; row < row1; ++row) {
        const Poly slab = Clip(Clip(shape, false, row + 1.0, 1.0), false, row, -1.0);
        if (slab.n < 3) continue;
        double lo = -1e300;  // columns between lo and hi are covered over the whole slab
        double hi = 1e300;
        double minX = 1e300;
        double maxX = -1e300;
        // lo and hi intersect the spans at slab corners lying exactly on the slab's top or bottom
        // line; by convexity every span in between contains that intersection. Example: a square
        // from (0, 0) to (4, 4) gives lo 0 and hi 4 for row 1, so columns 0 to 3 take the full
        // weight.
        for (int i = 0; i < slab.n; ++i) {
            double left = 0.0;
            double right = 0.0;
            Span(slab, slab.y[i], left, right);
            minX = std::min(minX, slab.x[i]);
            maxX = std::max(maxX, slab.x[i]);
            if (slab.y[i] != row && slab.y[i] != row + 1.0) continue;
            lo = std::max(lo, left);
            hi = std::min(hi, right);
        }
        // Only a slab that reaches both of its rows' lines can cover a pixel whole.
        double top0 = 0.0;
        double top1 = 0.0;
        double bottom0 = 0.0;
        double bottom1 = 0.0;
        Span(slab, row, top0, top1);
        Span(slab, row + 1.0, bottom0, bottom1);
        const bool full = top0 <= top1 && bottom0 <= bottom1;
        const int32_t col0 = static_cast<int32_t>(std::clamp(std::floor(minX), 0.0, double(width)));
        const int32_t col1 = static_cast<int32_t>(std::clamp(std::ceil(maxX), 0.0, double(width)));
        double* out = coverage.data() + static_cast<size_t>(row) * static_cast<size_t>(width);
        for (int32_t col = col0; col < col1; ++col) {
            // Wholly covered pixels skip clipping; the rest are clipped to their column and add
            // weight times their exact area.
            if (full && col >= lo && col + 1.0 <= hi) {
                out[col] += weight;
                continue;
            }
            const Poly cell = Clip(Clip(slab, true, col + 1.0, 1.0), true, col, -1.0);
            if (cell.n >= 3) out[col] += weight * Area(cell);
        }
    }
}

void AddShapeCoverage(const CoverageShape& shape, int32_t width, int32_t height, double weight,
                      std::vector<double>& coverage) {
    // Each usable piece is added on its own, so where pieces overlap the sums can exceed 1 until
    // RenderInstant clamps them; unusable pieces are skipped.
    if (width < 1 || height < 1) return;
    coverage.resize(static_cast<size_t>(width) * static_cast<size_t>(height), 0.0);
    for (const CoveragePiece& piece : shape.pieces) {
        if (!Usable(piece)) continue;
        if (piece.disc) {
            AddDiscPieceCoverage(piece, width, height, weight, coverage);
        } else {
            AddPolygonCoverage(piece.x, piece.y, piece.n, width, height, weight, coverage);
        }
    }
}

// pi r^2 for a whole disc, the disc-polygon intersection for other disc pieces, and the shoelace
// area for polygons; overlaps count twice, as in AddShapeCoverage.
double ShapeArea(const CoverageShape& shape) {
    double sum = 0.0;
    for (const CoveragePiece& piece : shape.pieces) {
        if (!Usable(piece)) continue;
        if (piece.disc && piece.n == 0) {
            sum += kPi * piece.r * piece.r;
        } else if (piece.disc) {
            sum += DiscPolygonArea(PolyOf(piece), piece.cx, piece.cy, piece.r);
        } else {
            sum += Area(PolyOf(piece));
        }
    }
    return sum;
}

CoverageShape PolygonShape(const double* x, const double* y, int n) {
    CoverageShape shape;
    // Outside 3 to 8 corners the shape is empty, so it renders nothing and has area 0.
    if (n < 3 || n > 8) return shape;
    CoveragePiece p;
    p.n = n;
    std::copy(x, x + n, p.x);
    std::copy(y, y + n, p.y);
    shape.pieces.push_back(p);
    return shape;
}

CoverageShape DiscShape(double cx, double cy, double r) {
    CoveragePiece p;
    p.disc = true;
    p.cx = cx;
    p.cy = cy;
    p.r = r;
    return CoverageShape{{p}};
}

// A rectangle around the segment, offset by half the thickness along the unit normal on each side.
// Example: (0, 0) to (10, 0) with thickness 2 gives offset (0, 1) and corners (0, 1), (10, 1),
// (10, -1), (0, -1). A zero or NaN length or thickness gives an empty shape.
CoverageShape BarShape(double x0, double y0, double x1, double y1, double thickness) {
    const double length = std::hypot(x1 - x0, y1 - y0);
    if (!(length > 0.0) || !(thickness > 0.0)) return {};
    const double nx = -(y1 - y0) / length * 0.5 * thickness;
    const double ny = (x1 - x0) / length * 0.5 * thickness;
    const double x[4] = {x0 + nx, x1 + nx, x1 - nx, x0 - nx};
    const double y[4] = {y0 + ny, y1 + ny, y1 - ny, y0 - ny};
    return PolygonShape(x, y, 4);
}

// Caps the radius at 0.5 * min(la, lb) * tan(half) at every corner, where half is half the
// interior angle. Example: a 10 by 10 square has half 45 degrees, so the radius is capped at 5. A
// zero-length side returns 0.
double RoundedQuadRadius(const double x[4], const double y[4], double radius) {
    double r = std::max(radius, 0.0);
    for (int i = 0; i < 4; ++i) {
        const int prev = (i + 3) % 4;
        const int next = (i + 1) % 4;
        const double la = std::hypot(x[prev] - x[i], y[prev] - y[i]);
        const double lb = std::hypot(x[next] - x[i], y[next] - y[i]);
        if (!(la > 0.0) || !(lb > 0.0)) return 0.0;
        const double cosine =
            ((x[prev] - x[i]) * (x[next] - x[i]) + (y[prev] - y[i]) * (y[next] - y[i])) / (la * lb);
        const double half = 0.5 * std::acos(std::clamp(cosine, -1.0, 1.0));
        // An arc's tangent points lie r / tan(half) from the corner; two share a side.
        r = std::min(r, 0.5 * std::min(la, lb) * std::tan(half));
    }
    return r;
}

CoverageShape RoundedQuadShape(const double x[4], const double y[4], double radius) {
    const double r = RoundedQuadRadius(x, y, radius);
    // A zero result, from a zero request or a degenerate side, gives the unrounded quadrilateral.
    if (!(r > 0.0)) return PolygonShape(x, y, 4);
    // The quadrilateral with each corner cut along the chord between its arc's tangent points,
    // and for each corner the circular segment between that chord and the arc.
    CoverageShape shape;
    CoveragePiece cut;
    cut.n = 8;
    for (int i = 0; i < 4; ++i) {
        const int prev = (i + 3) % 4;
        const int next = (i + 1) % 4;
        const double la = std::hypot(x[prev] - x[i], y[prev] - y[i]);
        const double lb = std::hypot(x[next] - x[i], y[next] - y[i]);
        const double ux = (x[prev] - x[i]) / la;
        const double uy = (y[prev] - y[i]) / la;
        const double vx = (x[next] - x[i]) / lb;
        const double vy = (y[next] - y[i]) / lb;
        const double half = 0.5 * std::acos(std::clamp(ux * vx + uy * vy, -1.0, 1.0));
        // u and v are unit vectors toward the previous and next corners, and d is how far each
        // tangent point sits from the corner along them.
        const double d = r / std::tan(half);
        const double bx = ux + vx;
        const double by = uy + vy;
        const double bl = std::hypot(bx, by);
        CoveragePiece fillet;
        fillet.n = 3;
        fillet.x[0] = x[i];
        fillet.y[0] = y[i];
        // Each corner contributes its two tangent points, the previous side's first, so the
        // 8-corner cut keeps the quadrilateral's winding.
        fillet.x[1] = cut.x[2 * i] = x[i] + d * ux;
        fillet.y[1] = cut.y[2 * i] = y[i] + d * uy;
        fillet.x[2] = cut.x[2 * i + 1] = x[i] + d * vx;
        fillet.y[2] = cut.y[2 * i + 1] = y[i] + d * vy;
        fillet.disc = true;
        // The centre lies on the bisector, u + v normalised, at r / sin(half) from the corner, so
        // the disc touches both sides at the tangent points. Example: a square corner with r 2
        // gives d 2 and the centre (2, 2) from the corner.
        fillet.cx = x[i] + r / std::sin(half) * bx / bl;
        fillet.cy = y[i] + r / std::sin(half) * by / bl;
        fillet.r = r;
        shape.pieces.push_back(fillet);
    }
    shape.pieces.push_back(cut);
    return shape;
}

CoverageShape HandShape(double cx, double cy, double size, double angleDegrees) {
    // In units of `size`, y downward, (0, 0) at the fingers' base.
    CoverageShape hand;
    CoveragePiece palm;
    palm.n = 6;
    const double px[6] = {-0.22, 0.22, 0.21, 0.12, -0.12, -0.22};
    const double py[6] = {0.0, 0.0, 0.40, 0.50, 0.50, 0.27};
    std::copy(px, px + 6, palm.x);
    std::copy(py, py + 6, palm.y);
    hand.pieces.push_back(palm);
    // Four fingers from left to right, each with its own top and with small uncovered gaps between
    // them.
    AddDigit(hand, -0.22, -0.125, 0.0, -0.30);
    AddDigit(hand, -0.105, -0.01, 0.0, -0.37);
    AddDigit(hand, 0.01, 0.105, 0.0, -0.33);
    AddDigit(hand, 0.125, 0.22, 0.0, -0.23);
    // The thumb leaves the palm's left side sideways, its tip a half disc to the left.
    hand.pieces.push_back(Rect(-0.44, 0.10, -0.22, 0.20));
    // The tip rectangle reaches r left of the thumb's end, so together with the disc centred there
    // it keeps the left half disc.
    CoveragePiece tip = Rect(-0.49, 0.10, -0.44, 0.20);
    tip.disc = true;
    tip.cx = -0.44;
    tip.cy = 0.15;
    tip.r = 0.05;
    hand.pieces.push_back(tip);
    // Transformed scales the pieces by size, turns them about the local origin and moves that
    // point to (cx, cy).
    return Transformed(hand, size, angleDegrees, cx, cy);
}

CoverageShape Transformed(const CoverageShape& shape, double scale, double angleDegrees, double dx,
                          double dy) {
    // Works on a copy. Corners and disc centres are scaled, turned about the origin and shifted;
    // radii scale by |scale|, since turning and shifting keep lengths.
    CoverageShape out = shape;
    for (CoveragePiece& p : out.pieces) {
        for (int i = 0; i < p.n; ++i) {
            p.x[i] *= scale;
            p.y[i] *= scale;
            Turn(angleDegrees, p.x[i], p.y[i]);
            p.x[i] += dx;
            p.y[i] += dy;
        }
        p.cx *= scale;
        p.cy *= scale;
        Turn(angleDegrees, p.cx, p.cy);
        p.cx += dx;
        p.cy += dy;
        p.r *= std::fabs(scale);
    }
    return out;
}

void RenderInstant(const Instant& instant, int32_t width, int32_t height,
                   std::vector<double>& alpha) {
    // Negative sizes count as 0 pixels. Each holdout is rendered into its own plane and scales
    // alpha by 1 minus its coverage; for example, alpha 1 under a holdout covering half a pixel
    // becomes 0.5.
    const size_t count = static_cast<size_t>(std::max(width, 0)) * std::max(height, 0);
    alpha.assign(count, 0.0);
    AddShapeCoverage(instant.card, width, height, 1.0, alpha);
    for (const CoverageShape& other : instant.others) {
        AddShapeCoverage(other, width, height, 1.0, alpha);
    }
    std::vector<double> held;
    for (const CoverageShape& holdout : instant.holdouts) {
        held.assign(count, 0.0);
        AddShapeCoverage(holdout, width, height, 1.0, held);
        for (size_t i = 0; i < count; ++i) {
            // Pieces that share an edge may sum to a hair from 1: a whole holdout is whole.
            const double h = held[i] > 1.0 - 1e-9 ? 1.0 : std::max(held[i], 0.0);
            alpha[i] *= 1.0 - h;
        }
    }
    // Removes overlap sums above 1 left by pieces and shapes that add.
    for (double& a : alpha) a = std::clamp(a, 0.0, 1.0);
}

void RenderShutter(const std::function<Instant(double)>& at, double time, double shutter,
                   int samples, int32_t width, int32_t height, std::vector<double>& alpha) {
    // A non-positive or NaN shutter, or fewer than 2 samples, renders the single instant at time.
    if (!(shutter > 0.0) || samples < 2) {
        RenderInstant(at(time), width, height, alpha);
        return;
    }
    std::vector<double> instant;
    alpha.assign(static_cast<size_t>(std::max(width, 0)) * std::max(height, 0), 0.0);
    for (int s = 0; s < samples; ++s) {
        // Samples sit at the centres of equal slices of a shutter interval centred on time, each
        // weighted 1 / samples. Example: 4 samples with shutter 1 give offsets -0.375, -0.125,
        // 0.125 and 0.375.
        const double t = time + ((s + 0.5) / samples - 0.5) * shutter;
        RenderInstant(at(t), width, height, instant);
        for (size_t i = 0; i < alpha.size(); ++i) alpha[i] += instant[i] / samples;
    }
}

void GaussianBlur(std::vector<double>& plane, int32_t width, int32_t height, double sigma) {
    // A non-positive sigma, an empty image, or a plane shorter than width * height leaves the
    // plane unchanged.
    if (!(sigma > 0.0) || width < 1 || height < 1) return;
    const size_t w = static_cast<size_t>(width);
    if (plane.size() < w * static_cast<size_t>(height)) return;
    // The kernel spans ceil(3.5 sigma) taps on each side and is normalised to sum 1, so flat areas
    // keep their value. Example: sigma 1 gives radius 4 and 9 taps.
    const int radius = static_cast<int>(std::ceil(3.5 * sigma));
    std::vector<double> kernel(2 * static_cast<size_t>(radius) + 1);
    double sum = 0.0;
    for (int i = -radius; i <= radius; ++i) {
        kernel[static_cast<size_t>(i + radius)] = std::exp(-0.5 * i * i / (sigma * sigma));
        sum += kernel[static_cast<size_t>(i + radius)];
    }
    for (double& k : kernel) k /= sum;
    std::vector<double> line;
    // Rows, then columns; each line copied with its ends extended.
    const auto pass = [&](size_t count, size_t stride, size_t lines, size_t lineStride) {
        // count samples per line, stride apart, over lines lines whose starts are lineStride
        // apart. Copying the line first keeps written results out of later taps, and the end
        // samples repeat past the ends.
        line.resize(count + 2 * static_cast<size_t>(radius));
        for (size_t l = 0; l < lines; ++l) {
            double* v = plane.data() + l * lineStride;
            for (size_t i = 0; i < line.size(); ++i) {
                const auto at =
                    std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(i) - radius, 0,
                                               static_cast<std::ptrdiff_t>(count) - 1);
                line[i] = v[static_cast<size_t>(at) * stride];
            }
            for (size_t i = 0; i < count; ++i) {
                double acc = 0.0;
                for (size_t k = 0; k < kernel.size(); ++k) acc += kernel[k] * line[i + k];
                v[i * stride] = acc;
            }
        }
    };
    // Rows are width samples 1 apart, with height lines; columns are height samples width apart,
    // with width lines.
    pass(w, 1, static_cast<size_t>(height), w);
    pass(static_cast<size_t>(height), w, w, 1);
}

void ChokeEdges(std::vector<double>& plane, int32_t width, int32_t height, double sigma,
                double insetPx) {
    // The ramp from low to high sends level to exactly 0.5, moving the half-alpha contour insetPx
    // pixels inward, or outward for negative insetPx.
    GaussianBlur(plane, width, height, sigma);
    // A box-filtered step blurred by sigma is about a step blurred by sqrt(sigma^2 + 1/12);
    // `level` is its value insetPx inside the edge, which the ramp below maps to one half.
    const double spread = std::sqrt(std::max(sigma, 0.0) * std::max(sigma, 0.0) + 1.0 / 12.0);
    // Clamping level to [0.01, 0.99] keeps high - low at least 0.02, so the ramp never divides by
    // zero. Example: insetPx 0 gives level 0.5, low 0 and high 1, which only clamps.
    const double level = std::clamp(NormalCdf(insetPx / spread), 0.01, 0.99);
    const double low = std::max(0.0, 2.0 * level - 1.0);
    const double high = std::min(1.0, 2.0 * level);
    for (double& v : plane) v = std::clamp((v - low) / (high - low), 0.0, 1.0);
}

void AddNoise(std::vector<double>& plane, double sd, uint64_t seed) {
    SynthRandom random(seed);
    // Independent normal noise of standard deviation sd per sample, clamped to [0, 1]; equal seeds
    // give equal noise.
    for (double& v : plane) v = std::clamp(v + sd * random.Normal(), 0.0, 1.0);
}

void AddSpecks(std::vector<double>& plane, int32_t width, int32_t height, int count,
               double minRadius, double maxRadius, uint64_t seed) {
    if (width < 1 || height < 1) return;
    if (plane.size() < static_cast<size_t>(width) * static_cast<size_t>(height)) return;
    SynthRandom random(seed);
    std::vector<double> speck;
    for (int i = 0; i < count; ++i) {
        // Centres are uniform over the image, radii lie in [minRadius, maxRadius), and opacities
        // in [0.35, 1).
        const double cx = random.Uniform(0.0, width);
        const double cy = random.Uniform(0.0, height);
        const double r = random.Uniform(minRadius, maxRadius);
        const double a = random.Uniform(0.35, 1.0);
        // The speck is drawn into its own small box, then kept where it is the larger.
        const auto x0 = static_cast<int32_t>(std::clamp(std::floor(cx - r), 0.0, double(width)));
        const auto x1 = static_cast<int32_t>(std::clamp(std::ceil(cx + r), 0.0, double(width)));
        const auto y0 = static_cast<int32_t>(std::clamp(std::floor(cy - r), 0.0, double(height)));
        const auto y1 = static_cast<int32_t>(std::clamp(std::ceil(cy + r), 0.0, double(height)));
        if (x1 <= x0 || y1 <= y0) continue;
        speck.assign(static_cast<size_t>(x1 - x0) * static_cast<size_t>(y1 - y0), 0.0);
        // The disc's centre is shifted by (-x0, -y0) into box coordinates and drawn with weight a.
        AddShapeCoverage(DiscShape(cx - x0, cy - y0, r), x1 - x0, y1 - y0, a, speck);
        for (int32_t y = y0; y < y1; ++y) {
            for (int32_t x = x0; x < x1; ++x) {
                const size_t at = static_cast<size_t>(y) * static_cast<size_t>(width) + x;
                const double v = speck[static_cast<size_t>(y - y0) * (x1 - x0) + (x - x0)];
                // Taking the maximum means a speck only raises alpha, and overlapping specks do
                // not add.
                plane[at] = std::max(plane[at], v);
            }
        }
    }
}

uint64_t SynthRandom::Next() {
    // Every call advances state_ through Mix, so the sequence depends only on the seed.
    return Mix(state_);
}

double SynthRandom::Uniform(double lo, double hi) {
    // The top 53 bits times 2^-53 give a double in [0, 1), so the result lies in [lo, hi).
    return lo + (hi - lo) * (static_cast<double>(Next() >> 11) * 0x1.0p-53);
}

double SynthRandom::Normal() {
    // Box-Muller; u1 is kept away from 0.
    const double u1 = (static_cast<double>(Next() >> 11) + 0.5) * 0x1.0p-53;
    const double u2 = static_cast<double>(Next() >> 11) * 0x1.0p-53;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
}

// x[f], y[f] are positions at integer frames, and time is in frames. A frame's speed is the
// central difference of its neighbours, one-sided at the ends. Before the first frame and past the
// last, the offset extrapolates along that end frame's speed; a single frame holds its only
// position.
void PathOffset(const MotionPath& path, double time, double& dx, double& dy) {
    dx = 0.0;
    dy = 0.0;
    const size_t n = std::min(path.x.size(), path.y.size());
    if (n == 0) return;
    const auto at = [&](size_t f) { return std::make_pair(path.x[f], path.y[f]); };
    const auto speed = [&](size_t f) {
        const size_t lo = f > 0 ? f - 1 : 0;
        const size_t hi = f + 1 < n ? f + 1 : n - 1;
        const double steps = hi > lo ? static_cast<double>(hi - lo) : 1.0;
        return std::make_pair((path.x[hi] - path.x[lo]) / steps, (path.y[hi] - path.y[lo]) / steps);
    };
    // The offset `s` frames from frame f along that frame's own speed.
    const auto along = [&](size_t f, double s) {
        const auto p = at(f);
        const auto v = speed(f);
        return std::make_pair(p.first + s * v.first, p.second + s * v.second);
    };
    std::pair<double, double> out;
    const double last = static_cast<double>(n - 1);
    // Within h of a frame the offset follows that frame's tangent, and between the two tangent
    // ends it blends linearly. Capping h at 0.45 keeps 1 - 2h at least 0.1. Example: with steady
    // 0, time 2.25 gives f 2, s 0.25 and u 0.25.
    const double h = std::clamp(path.steady, 0.0, 0.45);
    if (!(time > 0.0) || n == 1) {
        out = along(0, n == 1 ? 0.0 : time);
    } else if (time >= last) {
        out = along(n - 1, time - last);
    } else {
        // time lies in (0, last) here, so f + 1 is still a valid frame.
        const auto f = static_cast<size_t>(time);
        const double s = time - static_cast<double>(f);
        if (s <= h) {
            out = along(f, s);
        } else if (s >= 1.0 - h) {
            out = along(f + 1, s - 1.0);
        } else {
            const auto a = along(f, h);
            const auto b = along(f + 1, -h);
            const double u = (s - h) / (1.0 - 2.0 * h);
            out = {a.first + u * (b.first - a.first), a.second + u * (b.second - a.second)};
        }
    }
    dx = out.first;
    dy = out.second;
}

// Frame 0 sits at the origin, and each step adds the velocity of the last key at or before its
// frame, interpolated toward the next key. Frames before the first key use that key's velocity,
// and keys are scanned as ascending by frame. Example: keys (0, vx 1) and (10, vx 3) give vx 2 for
// the step out of frame 5.
MotionPath VelocityPath(int32_t frames, const std::vector<VelocityKey>& keys) {
    MotionPath path;
    if (frames < 1) return path;
    path.x.assign(static_cast<size_t>(frames), 0.0);
    path.y.assign(static_cast<size_t>(frames), 0.0);
    for (int32_t f = 0; f + 1 < frames; ++f) {
        double vx = 0.0;
        double vy = 0.0;
        if (!keys.empty()) {
            size_t k = 0;
            while (k + 1 < keys.size() && keys[k + 1].frame <= f) ++k;
            vx = keys[k].vx;
            vy = keys[k].vy;
            if (f > keys[k].frame && k + 1 < keys.size()) {
                const double t =
                    double(f - keys[k].frame) / double(keys[k + 1].frame - keys[k].frame);
                vx += t * (keys[k + 1].vx - keys[k].vx);
                vy += t * (keys[k + 1].vy - keys[k].vy);
            }
        }
        path.x[static_cast<size_t>(f) + 1] = path.x[static_cast<size_t>(f)] + vx;
        path.y[static_cast<size_t>(f) + 1] = path.y[static_cast<size_t>(f)] + vy;
    }
    return path;
}

// A random walk from the origin: each step has a uniform length in [minStep, maxStep) and a
// uniform direction, drawing two numbers per frame.
MotionPath ShakePath(int32_t frames, double minStep, double maxStep, uint64_t seed) {
    MotionPath path;
    if (frames < 1) return path;
    SynthRandom random(seed);
    path.x.assign(static_cast<size_t>(frames), 0.0);
    path.y.assign(static_cast<size_t>(frames), 0.0);
    for (size_t f = 1; f < path.x.size(); ++f) {
        const double length = random.Uniform(minStep, maxStep);
        const double angle = random.Uniform(0.0, 2.0 * kPi);
        path.x[f] = path.x[f - 1] + length * std::cos(angle);
        path.y[f] = path.y[f - 1] + length * std::sin(angle);
    }
    return path;
}

// Each alpha is clamped, scaled to 255, rounded half away from zero, and written to all four bytes
// of its pixel; for example, 0.5 gives 127.5, which rounds to 128.
std::vector<uint8_t> HostPixels(const std::vector<double>& alpha) {
    std::vector<uint8_t> pixels(alpha.size() * 4);
    for (size_t i = 0; i < alpha.size(); ++i) {
        const auto v = static_cast<uint8_t>(std::lround(std::clamp(alpha[i], 0.0, 1.0) * 255.0));
        pixels[4 * i] = pixels[4 * i + 1] = pixels[4 * i + 2] = pixels[4 * i + 3] = v;
    }
    return pixels;
}

}  // namespace tfx
