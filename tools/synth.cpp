/*
 * Builds quadrilaterals from a pose, accumulates exact per-pixel area coverage of convex polygons
 * into a weighted buffer, and paints an anti-aliased quadrilateral into a four-byte-per-pixel
 * buffer. AddPolygonCoverage cuts a polygon into one-pixel-high slabs and then into cells with
 * Clip, measuring partial cells with Area and using Span to find columns a slab covers completely.
 * PoseQuad scales, rotates and shifts a fixed base shape, and its corners can go straight to
 * either of the other two functions.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tfx {
namespace {

// Unit square corners of the base shape; area 0.864 of its bounding square.
constexpr double kBaseX[4] = {-0.46, 0.50, 0.44, -0.50};
constexpr double kBaseY[4] = {-0.40, -0.50, 0.50, 0.42};
// PoseQuad divides by this so that areaFraction is the share of the frame the posed shape covers.
constexpr double kBaseArea = 0.864;

// A convex polygon of at most 16 corners: clipping an octagon by four lines adds at most four.
struct Poly {
    double x[16];
    double y[16];
    int n = 0;
};

// Keeps the part with v <= limit (sign +1) or v >= limit (sign -1), v being x or y.
Poly Clip(const Poly& in, bool alongX, double limit, double sign) {
    Poly out;
    for (int i = 0; i < in.n; ++i) {
        // The last vertex pairs with the first, closing the polygon.
        const int j = (i + 1) % in.n;
        const double vi = sign * ((alongX ? in.x[i] : in.y[i]) - limit);
        const double vj = sign * ((alongX ? in.x[j] : in.y[j]) - limit);
        // Vertices on the line itself are kept.
        if (vi <= 0.0) {
            out.x[out.n] = in.x[i];
            out.y[out.n] = in.y[i];
            ++out.n;
        }
        // A crossing is added only on a strict sign change, so a vertex lying on the line is not
        // emitted twice.
        if ((vi < 0.0 && vj > 0.0) || (vi > 0.0 && vj < 0.0)) {
            // vi and vj have opposite signs here, so t lies strictly between 0 and 1.
            const double t = vi / (vi - vj);
            out.x[out.n] = in.x[i] + t * (in.x[j] - in.x[i]);
            out.y[out.n] = in.y[i] + t * (in.y[j] - in.y[i]);
            // The crossing is set exactly on the line, so the equality tests on slab edges in
            // AddPolygonCoverage see it there despite rounding.
            if (alongX) out.x[out.n] = limit;
            if (!alongX) out.y[out.n] = limit;
            ++out.n;
        }
    }
    return out;
}

double Area(const Poly& p) {
    // Shoelace sum; the absolute value makes the result independent of winding direction.
    double twice = 0.0;
    for (int i = 0; i < p.n; ++i) {
        const int j = (i + 1) % p.n;
        twice += p.x[i] * p.y[j] - p.x[j] * p.y[i];
    }
    return 0.5 * std::fabs(twice);
}

// Where the horizontal line at y crosses a convex polygon: [left, right], or empty (left > right).
void Span(const Poly& p, double y, double& left, double& right) {
    // Starting with left above right means a line that misses the polygon returns an empty span.
    left = 1e300;
    right = -1e300;
    for (int i = 0; i < p.n; ++i) {
        const int j = (i + 1) % p.n;
        const double y0 = p.y[i];
        const double y1 = p.y[j];
        if ((y < std::min(y0, y1)) || (y > std::max(y0, y1))) continue;
        double xs[2] = {p.x[i], p.x[j]};
        int count = 2;
        // A horizontal edge lying on the line contributes both of its ends; any other edge
        // contributes one interpolated crossing.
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

}  // namespace

void AddPolygonCoverage(const double* x, const double* y, int n, int32_t width, int32_t height,
                        double weight, std::vector<double>& coverage) {
    // Polygons of 3 to 8 corners only, so four clips stay within Poly's 16 corners.
    if (n < 3 || n > 8 || width < 1 || height < 1) return;
    // resize keeps existing values and fills new ones with 0, so repeated calls add their weights
    // together.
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
    // Rows are clamped to the buffer, so a polygon partly outside only touches rows inside.
    const int32_t row0 = static_cast<int32_t>(std::clamp(std::floor(minY), 0.0, double(height)));
    const int32_t row1 = static_cast<int32_t>(std::clamp(std::ceil(maxY), 0.0, double(height)));
    for (int32_t row = row0; row < row1; ++row) {
        // Clipping to y <= row + 1 and then to y >= row keeps the polygon's part inside this row.
        const Poly slab = Clip(Clip(shape, false, row + 1.0, 1.0), false, row, -1.0);
        if (slab.n < 3) continue;
        double lo = -1e300;  // columns between lo and hi are covered over the whole slab
        double hi = 1e300;
        double minX = 1e300;
        double maxX = -1e300;
        for (int i = 0; i < slab.n; ++i) {
            double left = 0.0;
            double right = 0.0;
            Span(slab, slab.y[i], left, right);
            minX = std::min(minX, slab.x[i]);
            maxX = std::max(maxX, slab.x[i]);
            // Only vertices on the slab's top or bottom line narrow lo and hi, to the overlap of
            // the two edge spans; by convexity every vertical line in that overlap crosses the
            // whole slab.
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
        // The row's start in the width-by-height buffer.
        double* out = coverage.data() + static_cast<size_t>(row) * static_cast<size_t>(width);
        for (int32_t col = col0; col < col1; ++col) {
            // For a rectangle x 0.5 to 3.5 over rows 0 to 2: lo 0.5, hi 3.5, so columns 1 and 2
            // add the full weight, while columns 0 and 3 are clipped and add weight times 0.5.
            if (full && col >= lo && col + 1.0 <= hi) {
                out[col] += weight;
                continue;
            }
            const Poly cell = Clip(Clip(slab, true, col + 1.0, 1.0), true, col, -1.0);
            if (cell.n >= 3) out[col] += weight * Area(cell);
        }
    }
}

void PoseQuad(int32_t width, int32_t height, const QuadPose& pose, double x[4], double y[4]) {
    // Area scales with the square of scale, so areaFraction 0.216 gives scale sqrt(0.25) = 0.5 and
    // a shape covering 0.216 of the frame; negative fractions become 0.
    const double scale = std::sqrt(std::max(pose.areaFraction, 0.0) / kBaseArea);
    // Degrees to radians.
    const double angle = pose.angleDegrees * (3.14159265358979323846 / 180.0);
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double cx = 0.5 * width + pose.shiftX;
    const double cy = 0.5 * height + pose.shiftY;
    for (int i = 0; i < 4; ++i) {
        const double px = kBaseX[i] * scale * width;
        const double py = kBaseY[i] * scale * height;
        // The base shape is stretched by width and height, then rotated about its centre, which
        // sits at the frame's middle plus the shift.
        x[i] = cx + px * c - py * s;
        y[i] = cy + px * s + py * c;
    }
}

void PaintQuad(uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, const double x[4],
               const double y[4], uint8_t r, uint8_t g, uint8_t b) {
    // Each side as a unit-normal line a x + b y + c, positive inside; coverage is taken from the
    // distance to the nearest side, which is exact along the sides and close enough at corners.
    const double mx = 0.25 * (x[0] + x[1] + x[2] + x[3]);
    const double my = 0.25 * (y[0] + y[1] + y[2] + y[3]);
    double la[4];
    double lb[4];
    double lc[4];
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        const double ex = x[j] - x[i];
        const double ey = y[j] - y[i];
        const double length = std::hypot(ex, ey);
        // A side of zero length, or a NaN corner, leaves the buffer untouched.
        if (!(length > 0.0)) return;
        la[i] = -ey / length;
        lb[i] = ex / length;
        lc[i] = -(la[i] * x[i] + lb[i] * y[i]);
        // Flips the line so that the inside point gives a positive value.
        if (la[i] * mx + lb[i] * my + lc[i] < 0.0) {
            la[i] = -la[i];
            lb[i] = -lb[i];
            lc[i] = -lc[i];
        }
    }
    const double minX = std::min({x[0], x[1], x[2], x[3]});
    const double maxX = std::max({x[0], x[1], x[2], x[3]});
    const double minY = std::min({y[0], y[1], y[2], y[3]});
    const double maxY = std::max({y[0], y[1], y[2], y[3]});
    const auto clampTo = [](double v, int32_t limit) {
        return static_cast<int32_t>(std::clamp(v, 0.0, static_cast<double>(limit)));
    };
    // The corners' bounding box is widened by one pixel and clamped to the buffer, so edge pixels
    // that are only partly covered are included.
    const int32_t x0 = clampTo(std::floor(minX) - 1.0, width);
    const int32_t x1 = clampTo(std::ceil(maxX) + 1.0, width);
    const int32_t y0 = clampTo(std::floor(minY) - 1.0, height);
    const int32_t y1 = clampTo(std::ceil(maxY) + 1.0, height);
    for (int32_t py = y0; py < y1; ++py) {
        uint8_t* row = pixels + static_cast<size_t>(py) * static_cast<size_t>(rowBytes);
        const double cy = py + 0.5;
        for (int32_t px = x0; px < x1; ++px) {
            const double cx = px + 0.5;
            double distance = la[0] * cx + lb[0] * cy + lc[0];
            for (int i = 1; i < 4; ++i)
                distance = std::min(distance, la[i] * cx + lb[i] * cy + lc[i]);
            // Signed distance from the pixel centre to the nearest side: a centre on a side gives
            // 0.5 and alpha 128, half a pixel inside gives 1 and alpha 255, half a pixel outside
            // gives 0.
            const double coverage = std::clamp(distance + 0.5, 0.0, 1.0);
            const auto alpha = static_cast<uint8_t>(std::lround(coverage * 255.0));
            uint8_t* pixel = row + static_cast<size_t>(px) * 4;
            // Byte 0 is alpha and is written for every pixel of the box; the colour bytes change
            // only where alpha is non-zero, so pixels outside keep their colour with alpha 0.
            pixel[0] = alpha;
            if (alpha > 0) {
                pixel[1] = r;
                pixel[2] = g;
                pixel[3] = b;
            }
        }
    }
}

}  // namespace tfx
