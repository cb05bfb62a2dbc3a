// Rasterises layer content into an 8-bit world: alpha first, premultiplied colour, rows rowBytes
// apart. The world's pixel (x, y) is the layer's pixel (x, y), sampled every downsample pixels.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim/state.h"

namespace tfx::sim {

namespace {

// Rounds colour * alpha / 255 to the nearest integer. For example, colour 200 and alpha 128 give
// (25600 + 127) / 255 = 100. The largest sum, 255 * 255 + 127, fits easily in an int.
uint8_t Premultiply(uint8_t colour, uint8_t alpha) {
    return static_cast<uint8_t>((colour * alpha + 127) / 255);
}

// Writes one pixel as A, R, G, B with the colour premultiplied by alpha. There is no bounds check,
// so callers must keep x below width and y below height.
void Put(WorldData& world, A_long x, A_long y, uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* p =
        world.memory.data() + static_cast<size_t>(y) * world.rowBytes + static_cast<size_t>(x) * 4;
    p[0] = a;
    p[1] = Premultiply(r, a);
    p[2] = Premultiply(g, a);
    p[3] = Premultiply(b, a);
}

// Stores each edge as a signed distance function whose unit normal points inward. A convex quad
// can then be tested with four dot products. A bow-tie or zero-area quad falls back to sampling
// with a winding rule.
class QuadCoverage {
public:
    explicit QuadCoverage(const std::array<Point, 4>& corners) : corners_(corners) {
        double area = 0;
        int positive = 0;
        int negative = 0;
        for (int i = 0; i < 4; ++i) {
            const Point& a = corners_[i];
            const Point& b = corners_[(i + 1) % 4];
            const Point& c = corners_[(i + 2) % 4];
            // Sums twice the signed shoelace area. Its sign decides which way the normals must
            // face, so corners given either clockwise or anticlockwise work.
            area += a.x * b.y - b.x * a.y;
            // Takes the cross product of consecutive edges at each corner. The quad counts as
            // convex only when no two turns have opposite signs and the area is not negligible.
            const double turn = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
            if (turn > 0) ++positive;
            if (turn < 0) ++negative;
        }
        const double sign = area >= 0 ? 1.0 : -1.0;
        convex_ = std::abs(area) > 1e-12 && (positive == 0 || negative == 0);
        for (int i = 0; i < 4; ++i) {
            const Point& a = corners_[i];
            const Point& b = corners_[(i + 1) % 4];
            const double length = std::hypot(b.x - a.x, b.y - a.y);
            // Distance to the edge's line, positive inside.
            nx_[i] = length > 0 ? -(b.y - a.y) * sign / length : 0;
            ny_[i] = length > 0 ? (b.x - a.x) * sign / length : 0;
            c_[i] = -(nx_[i] * a.x + ny_[i] * a.y);
        }
    }

    // For a convex quad, the x range of row y whose pixel squares lie wholly inside; empty when
    // lo > hi. Lets the interior be filled without testing every pixel.
    void InteriorSpan(double y, double& lo, double& hi) const {
        lo = -1e300;
        hi = 1e300;
        if (!convex_) {
            lo = 1;
            hi = 0;
            return;
        }
        for (int i = 0; i < 4; ++i) {
            // A pixel square lies wholly inside an edge when nx*x + ny*y + c >= kHalfDiagonal.
            // That gives x >= -b/nx when nx > 0, and x <= -b/nx when nx < 0.
            const double b = ny_[i] * y + c_[i] - kHalfDiagonal;
            if (nx_[i] > 1e-12) {
                lo = std::max(lo, -b / nx_[i]);
            } else if (nx_[i] < -1e-12) {
                hi = std::min(hi, -b / nx_[i]);
            } else if (b < 0) {
                lo = 1;
                hi = 0;
            }
        }
    }

    // Coverage of the pixel square centred on (x, y), in samples out of n * n.
    int Covered(double x, double y, int n) const {
        if (convex_) {
            bool inside = true;
            for (int i = 0; i < 4; ++i) {
                const double d = nx_[i] * x + ny_[i] * y + c_[i];
                // The square is wholly outside this edge, so no sample can land inside it.
                if (d <= -kHalfDiagonal) return 0;
                if (d < kHalfDiagonal) inside = false;
            }
            if (inside) return n * n;
        }
        int count = 0;
        for (int j = 0; j < n; ++j) {
            // Sample points sit at the centres of an n by n grid over the unit square. For n = 2
            // they are offset by ±0.25 from the centre.
            const double sy = y - 0.5 + (j + 0.5) / n;
            for (int i = 0; i < n; ++i) {
                const double sx = x - 0.5 + (i + 0.5) / n;
                if (Contains(sx, sy)) ++count;
            }
        }
        return count;
    }

private:
    // Just over sqrt(2)/2, the distance from a unit square's centre to its corners.
    static constexpr double kHalfDiagonal = 0.7072;

    bool Contains(double x, double y) const {
        if (convex_) {
            for (int i = 0; i < 4; ++i) {
                // A point exactly on an edge counts as inside.
                if (nx_[i] * x + ny_[i] * y + c_[i] < 0) return false;
            }
            return true;
        }
        // Non-zero winding for bow-ties and degenerate quads.
        int winding = 0;
        for (int i = 0; i < 4; ++i) {
            const Point& a = corners_[i];
            const Point& b = corners_[(i + 1) % 4];
            const double side = (b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y);
            // The half-open test a.y <= y < b.y counts a vertex shared by two edges only once.
            // Upward crossings with the point on the left add 1, and downward crossings with it on
            // the right subtract 1.
            if (a.y <= y) {
                if (b.y > y && side > 0) ++winding;
            } else if (b.y <= y && side < 0) {
                --winding;
            }
        }
        return winding != 0;
    }

    std::array<Point, 4> corners_;
    bool convex_ = false;
    double nx_[4] = {};
    double ny_[4] = {};
    double c_[4] = {};
};

void RenderQuad(const QuadContent& quad, double layerSeconds, int down, WorldData& world) {
    // Without a corners function nothing is written, and the world keeps its current bytes.
    if (!quad.corners) return;
    const std::array<Point, 4> corners = quad.corners(layerSeconds);
    const QuadCoverage coverage(corners);
    double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Point& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // Clamps to [0, limit], so the result serves as an exclusive end index as well.
    auto clampIndex = [](double v, A_long limit) {
        return static_cast<A_long>(std::clamp(v, 0.0, static_cast<double>(limit)));
    };
    // Margins of one pixel before and two after cover antialiased edges. For example, minX 10.3
    // and maxX 20.7 with down 2 give x from 4 up to, but not including, 13.
    const A_long x0 = clampIndex(std::floor(minX / down) - 1, world.width);
    const A_long x1 = clampIndex(std::ceil(maxX / down) + 2, world.width);
    const A_long y0 = clampIndex(std::floor(minY / down) - 1, world.height);
    const A_long y1 = clampIndex(std::ceil(maxY / down) + 2, world.height);
    // A supersample below 1 is treated as 1, so each pixel's single sample is either in or out.
    const int n = std::max(1, quad.supersample);
    const int samples = n * n;
    for (A_long y = y0; y < y1; ++y) {
        double lo = 0;
        double hi = 0;
        coverage.InteriorSpan(double(y) * down, lo, hi);
        // Whole pixels inside, with a pixel of margin against rounding at the span's ends.
        const A_long in0 = std::max<A_long>(x0, clampIndex(std::ceil(lo / down) + 1, x1));
        // in1 is exclusive. With lo 7, hi 30 and down 2, in0 is ceil(3.5) + 1 = 5 and in1 is 15,
        // which fills world x 5 to 14. A non-convex quad gives lo 1 and hi 0, which makes in0 at
        // least in1, so nothing is filled.
        const A_long in1 = std::min<A_long>(x1, clampIndex(std::floor(hi / down), x1));
        for (A_long x = x0; x < x1; ++x) {
            if (x == in0 && in0 < in1) {
                // With alpha 255, premultiplying leaves the colour unchanged, so raw bytes can be
                // copied.
                const uint8_t opaque[4] = {255, quad.red, quad.green, quad.blue};
                uint8_t* p = world.memory.data() + static_cast<size_t>(y) * world.rowBytes;
                for (; x < in1; ++x) std::memcpy(p + static_cast<size_t>(x) * 4, opaque, 4);
                // The fill leaves x at in1. Stepping back lets the loop's ++x resume at in1.
                --x;
                continue;
            }
            const int covered = coverage.Covered(double(x) * down, double(y) * down, n);
            // Pixels with no coverage are not written, so any earlier contents stay.
            if (covered == 0) continue;
            // Rounds to the nearest step. For example, 1 of 4 samples gives (255 + 2) / 4 = 63.
            const auto alpha = static_cast<uint8_t>((covered * 255 + samples / 2) / samples);
            Put(world, x, y, alpha, quad.red, quad.green, quad.blue);
        }
    }
}

void RenderImage(const ImageSequenceContent& sequence, double layerSeconds, int down,
                 WorldData& world) {
    if (sequence.frames.empty()) return;
    // The 1e-9 stops a time that lands exactly on a frame, such as 0.5 s at 24 fps giving frame
    // 12, from dropping to the frame before through rounding.
    const double position = std::floor(layerSeconds * sequence.fps + 1e-9);
    const auto last = static_cast<double>(sequence.frames.size() - 1);
    // Times before the first frame show frame 0, and times after the last frame hold the last one.
    const RgbaImage& image = sequence.frames[static_cast<size_t>(std::clamp(position, 0.0, last))];
    if (image.width < 0 || image.height < 0 ||
        image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4) {
        return;
    }
    for (A_long y = 0; y < world.height; ++y) {
        const long sy = static_cast<long>(y) * down;
        // Nearest-pixel sampling every down pixels. World pixels beyond the image's edge are left
        // unwritten.
        if (sy >= image.height) break;
        for (A_long x = 0; x < world.width; ++x) {
            const long sx = static_cast<long>(x) * down;
            if (sx >= image.width) break;
            const uint8_t* p = image.rgba.data() + (sy * image.width + sx) * 4;
            // The source is R, G, B, A and is reordered into the world's alpha-first layout.
            Put(world, x, y, p[3], p[0], p[1], p[2]);
        }
    }
}

}  // namespace

void RenderLayer(const Layer& layer, double layerSeconds, int downsample, WorldData& world) {
    // Solid content covers every pixel. Content of any other kind writes nothing.
    if (const auto* solid = std::get_if<SolidContent>(&layer.content)) {
        for (A_long y = 0; y < world.height; ++y) {
            for (A_long x = 0; x < world.width; ++x) {
                Put(world, x, y, solid->alpha, solid->red, solid->green, solid->blue);
            }
        }
    } else if (const auto* quad = std::get_if<QuadContent>(&layer.content)) {
        RenderQuad(*quad, layerSeconds, downsample, world);
    } else if (const auto* image = std::get_if<ImageSequenceContent>(&layer.content)) {
        RenderImage(*image, layerSeconds, downsample, world);
    }
}

}  // namespace tfx::sim
