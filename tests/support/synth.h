#pragma once
// Synthetic shots of exact coverage for tests and benchmarks, built from small parts (shapes,
// holdouts, a shutter, camera paths, a feather, a keyer's matte) whose true corners are known.
#include <cstdint>
#include <functional>
#include <vector>

namespace tfx {

// Adds weight x the exact area of a convex polygon (n <= 8 corners, either winding) inside each
// pixel to `coverage` (width x height values, row by row). Corners in continuous coordinates:
// pixel (i, j) covers [i, i + 1] x [j, j + 1], the frame's top-left corner is (0, 0). Parts
// outside the frame are left out. Summing the shutter's sub-frame positions with weights that
// add up to 1 gives motion blur; a box filter of the frame's pixels is the exact coverage.
void AddPolygonCoverage(const double* x, const double* y, int n, int32_t width, int32_t height,
                        double weight, std::vector<double>& coverage);

// A convex polygon (3 to 8 corners, either winding; n == 0: the whole plane), cut to a disc of
// radius r about (cx, cy) when `disc` is set. Continuous coordinates, as AddPolygonCoverage's.
struct CoveragePiece {
    int n = 0;
    double x[8] = {};
    double y[8] = {};
    bool disc = false;
    double cx = 0.0;
    double cy = 0.0;
    double r = 0.0;
};

// A shape made of pieces whose interiors do not overlap, so that its coverage and area are the
// sums of theirs. Shapes that overlap each other stay apart, as an Instant's holdouts.
struct CoverageShape {
    std::vector<CoveragePiece> pieces;
};

// Adds weight x the exact area of the shape inside each pixel, as AddPolygonCoverage does.
void AddShapeCoverage(const CoverageShape& shape, int32_t width, int32_t height, double weight,
                      std::vector<double>& coverage);
// The shape's exact area, wherever it lies.
double ShapeArea(const CoverageShape& shape);

CoverageShape PolygonShape(const double* x, const double* y, int n);
CoverageShape DiscShape(double cx, double cy, double r);
// A bar `thickness` wide about the segment from (x0, y0) to (x1, y1), with square ends: a pole,
// or a thin card.
CoverageShape BarShape(double x0, double y0, double x1, double y1, double thickness);
// A convex quadrilateral whose corners are rounded by arcs of `radius` tangent to both sides, as
// a phone's screen. Its true corners stay (x, y), where the straight sides meet. The radius is
// reduced where a side is too short for the arcs at both its ends.
CoverageShape RoundedQuadShape(const double x[4], const double y[4], double radius);
// The radius RoundedQuadShape uses for these corners: `radius` or less.
double RoundedQuadRadius(const double x[4], const double y[4], double radius);
// A hand-like blob, fingers up before the turn: a palm, four fingers and a thumb with round tips,
// about `size` pixels from fingertips to wrist. (cx, cy) is the middle of the palm's top edge,
// where the fingers start; the hand is turned clockwise on screen by angleDegrees about it.
CoverageShape HandShape(double cx, double cy, double size, double angleDegrees);
// The shape scaled by `scale` and turned clockwise on screen by angleDegrees about (0, 0), then
// moved by (dx, dy).
CoverageShape Transformed(const CoverageShape& shape, double scale, double angleDegrees, double dx,
                          double dy);

// One instant of a shot. alpha = (card + others) x the product of (1 - holdout) over the holdouts,
// each term that shape's coverage of the pixel: the product of mattes a compositor forms. It is
// the exact area wherever a holdout covers a pixel wholly or not at all (alpha exactly 0 under a
// whole holdout); where a holdout's edge crosses the card's edge in one pixel it is the product.
// `others` are further regions (a second card, say) that must not overlap the card.
struct Instant {
    CoverageShape card;
    std::vector<CoverageShape> holdouts;
    std::vector<CoverageShape> others;
};

// Alpha of one instant, width x height values in [0, 1]; `alpha` is resized and overwritten.
void RenderInstant(const Instant& instant, int32_t width, int32_t height,
                   std::vector<double>& alpha);

// Alpha of one frame seen through a shutter open `shutter` frame intervals (0: none) centred on
// `time` (in frames): the mean of `samples` instants spread evenly over the opening, which gives
// motion blur. `at` gives the shot at a time in frames. `alpha` is resized and overwritten.
void RenderShutter(const std::function<Instant(double)>& at, double time, double shutter,
                   int samples, int32_t width, int32_t height, std::vector<double>& alpha);

// A separable Gaussian blur of a plane of width x height values, the frame's edge extended: a
// feather, or a defocused edge. Keeps a straight edge's half-value point in place.
void GaussianBlur(std::vector<double>& plane, int32_t width, int32_t height, double sigma);

// A keyer's soft edge: the plane is blurred by sigma, then its values are remapped linearly so
// that alpha reaches half insetPx inside a straight edge (to a tenth of a pixel: a choked matte),
// 0 stays 0 and 1 stays 1. Values stay in [0, 1].
void ChokeEdges(std::vector<double>& plane, int32_t width, int32_t height, double sigma,
                double insetPx);
// Grain: adds Gaussian noise of standard deviation sd to every value, then clamps to [0, 1].
// Transparent pixels stay transparent half of the time, and gain faint alpha otherwise.
void AddNoise(std::vector<double>& plane, double sd, uint64_t seed);
// Stray specks: `count` discs of radius minRadius to maxRadius and alpha 0.35 to 1 at places
// spread over the whole frame, each pixel keeping the larger of its alpha and a speck's.
void AddSpecks(std::vector<double>& plane, int32_t width, int32_t height, int count,
               double minRadius, double maxRadius, uint64_t seed);

// A seeded generator: the same seed gives the same draws on every machine.
class SynthRandom {
public:
    explicit SynthRandom(uint64_t seed) : state_(seed) {}
    uint64_t Next();
    double Uniform(double lo, double hi);  // [lo, hi)
    double Normal();                       // mean 0, standard deviation 1

private:
    uint64_t state_;
};

// Where a camera move puts the shot: offsets in pixels, one per frame (x[f], y[f] at frame f).
// Within `steady` frames (0 to 0.45) of each frame's time the offset moves at that frame's own
// speed, the mean of its steps in and out ((p[f + 1] - p[f - 1]) / 2, the one step at either
// end), so a shutter open up to 2 x steady frames sees a straight streak centred on the frame's
// offset, as a smooth move gives; in between the offset runs straight from one such stretch to the
// next. Beyond the first and last frames it goes on at their speed.
struct MotionPath {
    std::vector<double> x;
    std::vector<double> y;
    double steady = 0.25;
};
void PathOffset(const MotionPath& path, double time, double& dx, double& dy);

// The speed (pixels a frame) of the step from frame f to f + 1, given at key frames and linear
// between them, held before the first key and after the last. Keys in rising frame order.
struct VelocityKey {
    int32_t frame = 0;
    double vx = 0.0;
    double vy = 0.0;
};
// A path of `frames` frames moving at the keys' speeds: a card that stops dead (speed v up to
// frame k - 1, 0 from k), reverses (-v from k), or a whip pan (a few frames of great speed).
MotionPath VelocityPath(int32_t frames, const std::vector<VelocityKey>& keys);
// A hand-held camera's shake: from frame to frame a step of minStep to maxStep pixels in a
// random direction, seeded.
MotionPath ShakePath(int32_t frames, double minStep, double maxStep, uint64_t seed);

// A frame in the host's 8-bit layout (4 bytes a pixel, alpha first, rows packed): each value
// rounded to 8 bits, the colour bytes holding the same value (a white card, premultiplied).
std::vector<uint8_t> HostPixels(const std::vector<double>& alpha);

}  // namespace tfx
