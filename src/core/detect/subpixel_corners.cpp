#include "core/detect/subpixel_corners.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "core/detect/detector.h"

namespace tfx {
namespace {

// Alpha levels (0 to 255).
constexpr int kBackgroundAlpha = 1;    // at or below: transparent
constexpr int kPlateauTolerance = 2;   // the interior plateau, either side of the interior alpha
constexpr int kMonotoneSlack = 2;      // a profile may step back this much (quantisation)
constexpr int kMinInteriorAlpha = 32;  // below it the coverage would be too coarse to measure
// A run of this many pixels at one level between kFlatFloor and the plateau is not an edge but
// a second, semi-transparent region against it (a blurred edge changes faster, except in its
// faint tail).
constexpr int kFlatRun = 3;
constexpr int kFlatStep = 1;
constexpr int kFlatFloor = 8;

// Profiles across a side.
constexpr int kRunLength = 2;                 // pixels in a row that end a walk
constexpr int kMaxWalk = 48;                  // pixels each way from the pixel-level side
constexpr double kCornerStretch = 0.1;        // the first fit leaves out a tenth at each end
constexpr double kCornerClearance = 0.5;      // pixels between a window and a neighbour's blur
constexpr double kReachQuantile = 0.9;        // how far a side's blur reaches: this quantile
constexpr int32_t kMaxProfilesPerSide = 128;  // more only where most are lost

// Line fits.
constexpr int kMinEdgePoints = 8;
constexpr double kMinEdgeSpan = 6.0;    // pixels along the side between the outermost points
constexpr double kOutlierFloor = 0.05;  // pixels: residuals this small are never outliers
constexpr double kOutlierMads = 4.0;    // beyond this many robust deviations: an outlier
constexpr int kFitRounds = 5;
constexpr int kCornerRounds = 2;           // refits after leaving out the corner stretches
constexpr double kMaxExtrapolation = 4.0;  // a corner at most this many spans beyond its points

// Sanity of the whole.
constexpr double kMinQuadArea = 4.0;          // square pixels
constexpr double kMaxCornerMoveShare = 0.25;  // of the shorter side at the corner
constexpr double kMaxCornerMoveFloor = 4.0;   // pixels, whatever the sides
constexpr double kParallel = 1e-9;
constexpr double kFarOutside = 4.0;  // corners beyond this many (width + height) from the frame

// Interior sample: about this many pixels of the quadrilateral shrunk about its centre to half
// (to 90% when the half holds too few pixels inside the frame).
constexpr double kInteriorShrink[2] = {0.5, 0.9};
constexpr double kInteriorSamples = 256.0;
constexpr size_t kMinInteriorSamples = 4;

struct Vec {
    double x;
    double y;
};

// a x + b y + c = 0, (a, b) the unit normal pointing out of the region.
struct EdgeLine {
    double a;
    double b;
    double c;
};

double SignedDistance(const EdgeLine& line, double x, double y) {
    return line.a * x + line.b * y + line.c;
}

double Cross(Vec o, Vec p, Vec q) {
    return (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x);
}

double Length(Vec p, Vec q) {
    return std::hypot(q.x - p.x, q.y - p.y);
}

class AlphaView {
public:
    AlphaView(const uint8_t* pixels, int32_t width, int32_t height, size_t stride)
        : pixels_(pixels), width_(width), height_(height), stride_(stride) {}
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int At(int32_t x, int32_t y) const { return *Pixel(x, y); }
    const uint8_t* Pixel(int32_t x, int32_t y) const {
        return pixels_ + static_cast<size_t>(y) * stride_ + 4 * static_cast<size_t>(x);
    }
    ptrdiff_t RowStep() const { return static_cast<ptrdiff_t>(stride_); }

private:
    const uint8_t* pixels_;
    int32_t width_;
    int32_t height_;
    size_t stride_;
};

// One measurement across a side, in the side's axes: u along the pixel column (or row) it was
// taken in, v the walking coordinate across the side.
struct EdgePoint {
    double u;    // centre of the column (row)
    double v;    // where the edge crosses it
    int32_t lo;  // pixels summed, inclusive, along v
    int32_t hi;
    bool clear;  // clear of the neighbouring sides' blur
    bool inlier;
};

enum class Miss { kNone, kBorder, kOtherAlpha, kNoEdge };

enum class SideState { kMeasured, kOnBorder, kFailed };

struct Side {
    Vec p0{};
    Vec p1{};
    bool columns = true;  // profiles are pixel columns: the side runs more across than down
    int inward = 1;       // the region's direction along v: +1 or -1
    EdgeLine predicted{};
    std::vector<EdgePoint> points;
    int candidates = 0;
    int border = 0;
    int otherAlpha = 0;
    int noEdge = 0;
    double firstIndex = 0.0;  // the columns (rows) sampled: firstIndex + k step, k in [kLow, kHigh]
    double step = 1.0;        // inside the frame
    double kLow = 0.0;
    double kHigh = -1.0;
    int clearCapacity = 0;  // places far enough from both corners to be measured at all
    bool fitted = false;
    EdgeLine line{};
    double reach = 0.0;
    double uMin = 0.0;
    double uMax = 0.0;
    int inliers = 0;
    SideState state = SideState::kFailed;
    SubpixelOutcome why = SubpixelOutcome::kTooFewEdgePoints;
};

// Walks out from `start` to transparent pixels and in to the interior plateau, both monotone,
// then sums the alpha over the transition (one pixel of margin each way).
Miss MeasureProfile(const AlphaView& alpha, const Side& side, int32_t fixed, int32_t start,
                    int interior, EdgePoint& out) {
    const int32_t limit = side.columns ? alpha.height() : alpha.width();
    const uint8_t* line = side.columns ? alpha.Pixel(fixed, 0) : alpha.Pixel(0, fixed);
    const ptrdiff_t step = side.columns ? alpha.RowStep() : 4;
    const auto at = [line, step](int32_t v) { return int{line[v * step]}; };
    const int inward = side.inward;

    const auto midLevel = [interior](int a) {
        return a > kFlatFloor && a < interior - kPlateauTolerance;
    };

    int32_t outer = -1;
    int prev = 0;
    int run = 0;
    int flat = 0;
    for (int k = 0; k <= kMaxWalk; ++k) {
        const int32_t v = start - inward * k;
        if (v < 0 || v >= limit) return Miss::kBorder;
        const int a = at(v);
        if (k > 0 && a > prev + kMonotoneSlack) return Miss::kOtherAlpha;
        flat = k > 0 && midLevel(a) && midLevel(prev) && std::abs(a - prev) <= kFlatStep ? flat + 1
                                                                                         : 0;
        if (flat + 1 >= kFlatRun) return Miss::kOtherAlpha;
        run = a <= kBackgroundAlpha ? run + 1 : 0;
        prev = a;
        if (run == kRunLength) {
            outer = v;
            break;
        }
    }
    if (outer < 0) return Miss::kNoEdge;

    int32_t inner = -1;
    run = 0;
    flat = 0;
    for (int k = 0; k <= kMaxWalk; ++k) {
        const int32_t v = start + inward * k;
        if (v < 0 || v >= limit) return Miss::kBorder;
        const int a = at(v);
        if (k > 0 && a + kMonotoneSlack < prev) return Miss::kNoEdge;
        flat = k > 0 && midLevel(a) && midLevel(prev) && std::abs(a - prev) <= kFlatStep ? flat + 1
                                                                                         : 0;
        if (flat + 1 >= kFlatRun) return Miss::kOtherAlpha;
        run = std::abs(a - interior) <= kPlateauTolerance ? run + 1 : 0;
        prev = a;
        if (run == kRunLength) {
            inner = v;
            break;
        }
    }
    if (inner < 0) return Miss::kNoEdge;

    // The transition: from the outermost pixel above transparent to the innermost one off the
    // plateau; what lies beyond them is taken as exactly transparent or exactly interior.
    int32_t first = outer;  // walking inward from the outer end
    while (first != inner && at(first) <= kBackgroundAlpha) first += inward;
    int32_t last = inner;  // walking outward from the inner end
    while (last != outer && std::abs(at(last) - interior) <= kPlateauTolerance) last -= inward;
    // One pixel of margin each way, kept between the walks' ends.
    int32_t from = first - inward;
    int32_t to = last + inward;
    if ((from - outer) * inward < 0) from = outer;
    if ((inner - to) * inward < 0) to = inner;
    const int32_t lo = std::min(from, to);
    const int32_t hi = std::max(from, to);
    int sum = 0;
    for (int32_t v = lo; v <= hi; ++v) sum += at(v);
    const double mass = static_cast<double>(sum) / static_cast<double>(interior);
    out.u = fixed + 0.5;
    out.v = inward > 0 ? (hi + 1.0) - mass : lo + mass;
    out.lo = lo;
    out.hi = hi;
    out.clear = true;
    out.inlier = false;
    return Miss::kNone;
}

// Samples every `step`-th column (row) between the pixel-level corners; step 0 picks the step
// that gives about kMaxProfilesPerSide places.
void MeasureSideEvery(const AlphaView& alpha, int interior, int32_t wantedStep, Side& side) {
    const double u0 = side.columns ? side.p0.x : side.p0.y;
    const double u1 = side.columns ? side.p1.x : side.p1.y;
    const double v0 = side.columns ? side.p0.y : side.p0.x;
    const double v1 = side.columns ? side.p1.y : side.p1.x;
    const double lowU = std::min(u0, u1);
    const double extent = std::fabs(u1 - u0);
    // The first fit takes only the middle of the side; the rest waits for the neighbours' lines.
    const double from = lowU + kCornerStretch * extent;
    const double to = lowU + (1.0 - kCornerStretch) * extent;
    // Columns whose centre lies between the pixel-level corners.
    const double firstIndex = std::ceil(lowU - 0.5);
    const double lastIndex = std::floor(lowU + extent - 0.5);
    if (!(lastIndex >= firstIndex)) return;
    const double count = lastIndex - firstIndex + 1.0;
    const double step =
        wantedStep > 0 ? wantedStep
                       : std::max(1.0, std::ceil(count / static_cast<double>(kMaxProfilesPerSide)));
    const int32_t fixedLimit = side.columns ? alpha.width() : alpha.height();
    const int32_t vLimit = side.columns ? alpha.height() : alpha.width();
    const double slope = (v1 - v0) / (u1 - u0);
    // A side on the border starts its walks far enough inside that transparent pixels there can
    // end them: the visible part of a true edge along it is still measured.
    const double startLow = vLimit >= 2 * kRunLength ? kRunLength - 1.0 : 0.0;
    const double startHigh = vLimit >= 2 * kRunLength ? double(vLimit - kRunLength) : vLimit - 1.0;
    // Only places inside the frame are walked; the others count as lost to the border.
    const double places = std::floor((lastIndex - firstIndex) / step) + 1.0;
    const double kLow = std::max(0.0, std::ceil(-firstIndex / step));
    const double kHigh = std::min(places - 1.0, std::floor((fixedLimit - 1.0 - firstIndex) / step));
    side.firstIndex = firstIndex;
    side.step = step;
    side.kLow = kLow;
    side.kHigh = kHigh;
    side.candidates += static_cast<int>(places);
    side.border += static_cast<int>(places - std::max(0.0, kHigh - kLow + 1.0));
    if (kHigh >= kLow) side.points.reserve(static_cast<size_t>(kHigh - kLow) + 1);
    for (double k = kLow; k <= kHigh; ++k) {
        const double index = firstIndex + k * step;
        const int32_t fixed = static_cast<int32_t>(index);
        const double predicted = v0 + (index + 0.5 - u0) * slope;
        const double startIndex = std::clamp(std::floor(predicted), startLow, startHigh);
        EdgePoint point{};
        switch (
            MeasureProfile(alpha, side, fixed, static_cast<int32_t>(startIndex), interior, point)) {
            case Miss::kNone:
                point.clear = point.u >= from && point.u <= to;
                side.points.push_back(point);
                break;
            case Miss::kBorder:
                ++side.border;
                break;
            case Miss::kOtherAlpha:
                ++side.otherAlpha;
                break;
            case Miss::kNoEdge:
                ++side.noEdge;
                break;
        }
    }
}

// A side that lost most of its places (to the border, say) is sampled again at every column:
// what is left of it may be a short stretch.
void MeasureSide(const AlphaView& alpha, int interior, Side& side) {
    MeasureSideEvery(alpha, interior, 0, side);
    if (side.step == 1.0 || 2 * side.points.size() >= static_cast<size_t>(side.candidates)) return;
    side.points.clear();
    side.candidates = side.border = side.otherAlpha = side.noEdge = 0;
    MeasureSideEvery(alpha, interior, 1, side);
}

double MedianOf(std::vector<double>& values) {
    const size_t mid = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid),
                     values.end());
    return values[mid];
}

// v = a + b (u - centre) through the clear points: a start through the medians of the two
// halves, then least squares over the points within a few robust deviations, repeated.
bool FitSide(Side& side, std::vector<double>& scratch) {
    side.fitted = false;
    side.inliers = 0;
    std::vector<EdgePoint>& pts = side.points;
    size_t clear = 0;
    for (const EdgePoint& p : pts) clear += p.clear ? 1 : 0;
    for (EdgePoint& p : pts) p.inlier = false;
    if (clear < 2) return false;

    // Points come in increasing u.
    const auto halfMedian = [&](size_t begin, size_t end, double& u, double& v) {
        scratch.clear();
        size_t seen = 0;
        double uMid = 0.0;
        const size_t mid = begin + (end - begin) / 2;
        for (const EdgePoint& p : pts) {
            if (!p.clear) continue;
            if (seen >= begin && seen < end) {
                scratch.push_back(p.v);
                if (seen == mid) uMid = p.u;
            }
            ++seen;
        }
        u = uMid;
        v = MedianOf(scratch);
    };
    double ua = 0.0, va = 0.0, ub = 0.0, vb = 0.0;
    halfMedian(0, clear / 2, ua, va);
    halfMedian(clear / 2, clear, ub, vb);
    if (!(ub > ua)) return false;
    double centre = 0.5 * (ua + ub);
    double slope = (vb - va) / (ub - ua);
    double offset = 0.5 * (va + vb);

    bool changed = true;
    double limit = 0.0;
    for (int round = 0; round < kFitRounds && changed; ++round) {
        // The spread is taken afresh until the first least-squares line; then it is kept.
        if (round < 2) {
            scratch.clear();
            for (const EdgePoint& p : pts) {
                if (p.clear) scratch.push_back(std::fabs(p.v - (offset + slope * (p.u - centre))));
            }
            limit = std::max(kOutlierFloor, kOutlierMads * 1.4826 * MedianOf(scratch));
        }
        changed = false;
        double su = 0.0, sv = 0.0;
        int n = 0;
        for (EdgePoint& p : pts) {
            const bool in = p.clear && std::fabs(p.v - (offset + slope * (p.u - centre))) <= limit;
            changed = changed || in != p.inlier;
            p.inlier = in;
            if (in) {
                su += p.u;
                sv += p.v;
                ++n;
            }
        }
        if (n < 2) return false;
        const double mu = su / n;
        const double mv = sv / n;
        double suu = 0.0, suv = 0.0;
        for (const EdgePoint& p : pts) {
            if (!p.inlier) continue;
            suu += (p.u - mu) * (p.u - mu);
            suv += (p.u - mu) * (p.v - mv);
        }
        if (!(suu > 0.0)) return false;
        centre = mu;
        offset = mv;
        slope = suv / suu;
    }

    // v = offset + slope (u - centre) as a line with its normal pointing out of the region.
    const double norm = std::sqrt(1.0 + slope * slope);
    const double sign = side.inward > 0 ? 1.0 : -1.0;
    EdgeLine line{};
    if (side.columns) {  // slope x - y + (offset - slope centre) = 0
        line = {sign * slope / norm, -sign / norm, sign * (offset - slope * centre) / norm};
    } else {  // -x + slope y + (offset - slope centre) = 0
        line = {-sign / norm, sign * slope / norm, sign * (offset - slope * centre) / norm};
    }
    if (!std::isfinite(line.a) || !std::isfinite(line.b) || !std::isfinite(line.c)) return false;

    side.line = line;
    side.uMin = 1e300;
    side.uMax = -1e300;
    scratch.clear();
    for (const EdgePoint& p : pts) {
        if (!p.inlier) continue;
        ++side.inliers;
        side.uMin = std::min(side.uMin, p.u);
        side.uMax = std::max(side.uMax, p.u);
        // How far this window reaches from the line: the side's blur, with a pixel of margin.
        const double x0 = side.columns ? p.u - 0.5 : p.lo;
        const double x1 = side.columns ? p.u + 0.5 : p.hi + 1.0;
        const double y0 = side.columns ? p.lo : p.u - 0.5;
        const double y1 = side.columns ? p.hi + 1.0 : p.u + 0.5;
        const double d = std::max(std::max(std::fabs(SignedDistance(line, x0, y0)),
                                           std::fabs(SignedDistance(line, x1, y0))),
                                  std::max(std::fabs(SignedDistance(line, x0, y1)),
                                           std::fabs(SignedDistance(line, x1, y1))));
        scratch.push_back(d);
    }
    const size_t q = static_cast<size_t>(kReachQuantile * static_cast<double>(scratch.size() - 1));
    std::nth_element(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(q),
                     scratch.end());
    side.reach = scratch[q];
    side.fitted = true;
    return true;
}

// Leaves out the points whose window comes within a neighbour's blur; true when that changed
// which points are used.
bool MarkClear(Side& side, const EdgeLine& before, double reachBefore, const EdgeLine& after,
               double reachAfter) {
    bool changed = false;
    for (EdgePoint& p : side.points) {
        const double x0 = side.columns ? p.u - 0.5 : p.lo;
        const double x1 = side.columns ? p.u + 0.5 : p.hi + 1.0;
        const double y0 = side.columns ? p.lo : p.u - 0.5;
        const double y1 = side.columns ? p.hi + 1.0 : p.u + 0.5;
        bool clear = true;
        for (const auto& [line, reach] :
             {std::pair{before, reachBefore}, std::pair{after, reachAfter}}) {
            const double d =
                std::max(std::max(SignedDistance(line, x0, y0), SignedDistance(line, x1, y0)),
                         std::max(SignedDistance(line, x0, y1), SignedDistance(line, x1, y1)));
            clear = clear && d <= -(reach + kCornerClearance);
        }
        changed = changed || clear != p.clear;
        p.clear = clear;
    }
    return changed;
}

// How many of the side's places in the frame lie clear of both neighbours' blur, whatever the
// pixels say (counted up to kMinEdgePoints).
int ClearCapacity(const Side& side, const EdgeLine& line, double reach, const EdgeLine& before,
                  double reachBefore, const EdgeLine& after, double reachAfter) {
    int count = 0;
    const double along = side.columns ? line.b : line.a;
    if (!(std::fabs(along) > 0.0)) return 0;
    for (double k = side.kLow; k <= side.kHigh && count < kMinEdgePoints; ++k) {
        const double u = side.firstIndex + k * side.step + 0.5;
        const double v =
            side.columns ? -(line.a * u + line.c) / along : -(line.b * u + line.c) / along;
        const double x = side.columns ? u : v;
        const double y = side.columns ? v : u;
        if (SignedDistance(before, x, y) <= -(reachBefore + reach + kCornerClearance) &&
            SignedDistance(after, x, y) <= -(reachAfter + reach + kCornerClearance)) {
            ++count;
        }
    }
    return count;
}

// The median alpha of the middle of the quadrilateral.
bool InteriorAlpha(const AlphaView& alpha, const Vec q[4], double orientation, int& level) {
    const Vec c{0.25 * (q[0].x + q[1].x + q[2].x + q[3].x),
                0.25 * (q[0].y + q[1].y + q[2].y + q[3].y)};
    std::vector<double> samples;
    for (double shrink : kInteriorShrink) {
        Vec s[4];
        double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
        for (int k = 0; k < 4; ++k) {
            s[k] = {c.x + shrink * (q[k].x - c.x), c.y + shrink * (q[k].y - c.y)};
            minX = std::min(minX, s[k].x);
            maxX = std::max(maxX, s[k].x);
            minY = std::min(minY, s[k].y);
            maxY = std::max(maxY, s[k].y);
        }
        const double x0 = std::clamp(std::floor(minX), 0.0, double(alpha.width()));
        const double x1 = std::clamp(std::ceil(maxX), 0.0, double(alpha.width()));
        const double y0 = std::clamp(std::floor(minY), 0.0, double(alpha.height()));
        const double y1 = std::clamp(std::ceil(maxY), 0.0, double(alpha.height()));
        if (!(x1 > x0) || !(y1 > y0)) continue;
        const double step =
            std::max(1.0, std::ceil(std::sqrt((x1 - x0) * (y1 - y0) / kInteriorSamples)));
        samples.clear();
        for (double y = y0 + std::floor(step / 2); y < y1; y += step) {
            for (double x = x0 + std::floor(step / 2); x < x1; x += step) {
                const Vec p{x + 0.5, y + 0.5};
                bool inside = true;
                for (int k = 0; k < 4 && inside; ++k) {
                    inside = Cross(s[k], s[(k + 1) % 4], p) * orientation >= 0.0;
                }
                if (inside) {
                    samples.push_back(alpha.At(static_cast<int32_t>(x), static_cast<int32_t>(y)));
                }
            }
        }
        if (samples.size() >= kMinInteriorSamples) {
            level = static_cast<int>(MedianOf(samples));
            return true;
        }
    }
    return false;
}

bool Intersect(const EdgeLine& l1, const EdgeLine& l2, Vec& out) {
    const double det = l1.a * l2.b - l2.a * l1.b;
    if (!(std::fabs(det) >= kParallel)) return false;
    out = {(l1.b * l2.c - l2.b * l1.c) / det, (l2.a * l1.c - l1.a * l2.c) / det};
    return std::isfinite(out.x) && std::isfinite(out.y);
}

// Why a side that is not on the border could not be measured.
SubpixelOutcome WhyUnmeasured(const Side& side) {
    if (side.clearCapacity < kMinEdgePoints) return SubpixelOutcome::kSideTooShort;
    if (side.fitted && side.inliers >= kMinEdgePoints) return SubpixelOutcome::kSideTooShort;
    if (side.otherAlpha > 0 && side.otherAlpha >= side.noEdge) return SubpixelOutcome::kOtherAlpha;
    return SubpixelOutcome::kTooFewEdgePoints;
}

bool InsideFrame(const AlphaView& alpha, Vec p) {
    return p.x >= 0.0 && p.y >= 0.0 && p.x <= alpha.width() && p.y <= alpha.height();
}

bool IsConvex(const Vec q[4], double orientation) {
    for (int k = 0; k < 4; ++k) {
        if (!(Cross(q[k], q[(k + 1) % 4], q[(k + 2) % 4]) * orientation > 0.0)) return false;
    }
    return true;
}

double SignedArea(const Vec q[4]) {
    double twice = 0.0;
    for (int k = 0; k < 4; ++k) {
        twice += q[k].x * q[(k + 1) % 4].y - q[(k + 1) % 4].x * q[k].y;
    }
    return 0.5 * twice;
}

SubpixelOutcome Refine(const AlphaView& alpha, int32_t threshold, DetectorResult& result) {
    Vec quad[4];
    const double far = kFarOutside * (double(alpha.width()) + double(alpha.height()));
    for (int k = 0; k < 4; ++k) {
        quad[k] = {result.x[k], result.y[k]};
        // Also keeps every count of places along a side within range.
        if (!(std::fabs(quad[k].x) <= far && std::fabs(quad[k].y) <= far)) {
            return SubpixelOutcome::kDegenerateQuad;
        }
    }
    const double area = SignedArea(quad);
    if (!(std::fabs(area) >= kMinQuadArea)) return SubpixelOutcome::kDegenerateQuad;
    const double orientation = area > 0.0 ? 1.0 : -1.0;
    if (!IsConvex(quad, orientation)) return SubpixelOutcome::kDegenerateQuad;

    int interior = 0;
    if (!InteriorAlpha(alpha, quad, orientation, interior) ||
        interior < std::max<int32_t>(threshold, kMinInteriorAlpha)) {
        return SubpixelOutcome::kNoInterior;
    }

    Side sides[4];
    for (int k = 0; k < 4; ++k) {
        Side& side = sides[k];
        side.p0 = quad[k];
        side.p1 = quad[(k + 1) % 4];
        const double dx = side.p1.x - side.p0.x;
        const double dy = side.p1.y - side.p0.y;
        const double len = std::hypot(dx, dy);
        // Outward: to the right of the direction for a positive orientation (y grows down).
        side.predicted = {orientation * dy / len, -orientation * dx / len, 0.0};
        side.predicted.c = -(side.predicted.a * side.p0.x + side.predicted.b * side.p0.y);
        side.columns = std::fabs(dx) >= std::fabs(dy);
        const double normalV = side.columns ? side.predicted.b : side.predicted.a;
        side.inward = normalV < 0.0 ? 1 : -1;
        MeasureSide(alpha, interior, side);
    }

    std::vector<double> scratch;
    for (Side& side : sides) FitSide(side, scratch);
    EdgeLine lines[4];
    double reaches[4];
    const auto currentLines = [&] {
        double fallbackReach = 0.0;
        for (const Side& side : sides) {
            if (side.fitted) fallbackReach = std::max(fallbackReach, side.reach);
        }
        for (int k = 0; k < 4; ++k) {
            lines[k] = sides[k].fitted ? sides[k].line : sides[k].predicted;
            reaches[k] = sides[k].fitted ? sides[k].reach : fallbackReach;
        }
    };
    for (int round = 0; round < kCornerRounds; ++round) {
        currentLines();
        for (int k = 0; k < 4; ++k) {
            const int before = (k + 3) % 4;
            const int after = (k + 1) % 4;
            if (MarkClear(sides[k], lines[before], reaches[before], lines[after], reaches[after]) ||
                round == 0) {
                FitSide(sides[k], scratch);
            }
        }
    }
    currentLines();
    for (int k = 0; k < 4; ++k) {
        const int before = (k + 3) % 4;
        const int after = (k + 1) % 4;
        sides[k].clearCapacity = ClearCapacity(sides[k], lines[k], reaches[k], lines[before],
                                               reaches[before], lines[after], reaches[after]);
    }

    for (Side& side : sides) {
        const double scale = side.fitted ? std::hypot(side.line.a, side.line.b) /
                                               std::fabs(side.columns ? side.line.b : side.line.a)
                                         : 0.0;
        const bool enough = side.fitted && side.inliers >= kMinEdgePoints &&
                            (side.uMax - side.uMin) * scale >= kMinEdgeSpan;
        if (enough) {
            side.state = SideState::kMeasured;
        } else if (2 * side.border >= side.candidates && side.candidates > 0) {
            side.state = SideState::kOnBorder;
        } else {
            side.state = SideState::kFailed;
            side.why = WhyUnmeasured(side);
        }
    }
    for (const Side& side : sides) {
        if (side.state == SideState::kFailed) return side.why;
    }

    Vec refined[4];
    bool moved[4] = {false, false, false, false};
    int movedCount = 0;
    for (int k = 0; k < 4; ++k) {
        refined[k] = quad[k];
        const Side& before = sides[(k + 3) % 4];
        const Side& after = sides[k];
        if (before.state != SideState::kMeasured || after.state != SideState::kMeasured) continue;
        Vec corner{};
        if (!Intersect(before.line, after.line, corner)) return SubpixelOutcome::kImplausible;
        // A corner far beyond the points that place it would be a guess.
        bool nearEnough = true;
        for (const Side* side : {&before, &after}) {
            const double u = side->columns ? corner.x : corner.y;
            const double beyond = std::max({0.0, side->uMin - u, u - side->uMax});
            nearEnough = nearEnough && beyond <= kMaxExtrapolation * (side->uMax - side->uMin);
        }
        if (!nearEnough) {
            if (InsideFrame(alpha, corner)) return SubpixelOutcome::kTooFewEdgePoints;
            continue;
        }
        refined[k] = corner;
        moved[k] = true;
        ++movedCount;
    }
    if (movedCount == 0) return SubpixelOutcome::kSideOnBorder;

    if (!IsConvex(refined, orientation)) return SubpixelOutcome::kImplausible;
    // A corner outside the frame was placed by its two lines alone; the pixel-level one there is
    // where the region meets the border, so it says nothing about how far the corner may move.
    for (int k = 0; k < 4; ++k) {
        if (!moved[k] || !InsideFrame(alpha, refined[k])) continue;
        const double shorter =
            std::min(Length(quad[k], quad[(k + 1) % 4]), Length(quad[k], quad[(k + 3) % 4]));
        const double limit = std::max(kMaxCornerMoveFloor, kMaxCornerMoveShare * shorter);
        if (!(Length(quad[k], refined[k]) <= limit)) return SubpixelOutcome::kImplausible;
    }

    for (int k = 0; k < 4; ++k) {
        result.x[k] = refined[k].x;
        result.y[k] = refined[k].y;
    }
    return movedCount == 4 ? SubpixelOutcome::kRefined : SubpixelOutcome::kRefinedBesideBorder;
}

}  // namespace

const char* SubpixelOutcomeText(SubpixelOutcome outcome) {
    switch (outcome) {
        case SubpixelOutcome::kRefined:
            return "refined";
        case SubpixelOutcome::kRefinedBesideBorder:
            return "refined; a corner at the frame's border kept its pixel-level position";
        case SubpixelOutcome::kTooFewEdgePoints:
            return "a side has too few usable edge points";
        case SubpixelOutcome::kNoCorners:
            return "no pixel-level corners to refine";
        case SubpixelOutcome::kDegenerateQuad:
            return "the pixel-level quadrilateral is degenerate or far outside the frame";
        case SubpixelOutcome::kNoInterior:
            return "the region's interior alpha could not be measured";
        case SubpixelOutcome::kSideTooShort:
            return "a side is too short between its corners";
        case SubpixelOutcome::kOtherAlpha:
            return "other alpha lies against a side";
        case SubpixelOutcome::kSideOnBorder:
            return "every corner has a side on the frame's border";
        case SubpixelOutcome::kImplausible:
            return "the refined corners strayed from the pixel-level ones";
        case SubpixelOutcome::kFailed:
            return "the refinement failed";
    }
    return "";
}

SubpixelOutcome RefineCorners(const uint8_t* pixels, int32_t width, int32_t height,
                              int32_t rowBytes, int32_t threshold, DetectorResult& result) {
    if (result.found != 1 || !pixels || width < 1 || height < 1) return SubpixelOutcome::kNoCorners;
    if (static_cast<int64_t>(width) * static_cast<int64_t>(height) > kMaxDetectPixels) {
        return SubpixelOutcome::kNoCorners;
    }
    if (rowBytes < 0 ||
        (rowBytes != 0 && (static_cast<uint32_t>(rowBytes) >> 2) < static_cast<uint32_t>(width))) {
        return SubpixelOutcome::kNoCorners;
    }
    const size_t stride = rowBytes == 0
                              ? 4 * static_cast<size_t>(width)
                              : 4 * static_cast<size_t>(static_cast<uint32_t>(rowBytes) >> 2);
    try {
        return Refine(AlphaView(pixels, width, height, stride), threshold, result);
    } catch (...) {
        return SubpixelOutcome::kFailed;
    }
}

// Placeholder model until the refinement measures it.
SubpixelOutcome RefineCorners(const uint8_t* pixels, int32_t width, int32_t height,
                              int32_t rowBytes, int32_t threshold, DetectorResult& result,
                              CornerUncertainty uncertainty[4]) {
    const SubpixelOutcome outcome =
        RefineCorners(pixels, width, height, rowBytes, threshold, result);
    if (outcome == SubpixelOutcome::kRefined || outcome == SubpixelOutcome::kRefinedBesideBorder) {
        for (int k = 0; k < 4; ++k) uncertainty[k] = CornerUncertainty{0.25};
    } else {
        EstimatePixelLevelUncertainty(pixels, width, height, rowBytes, threshold, result,
                                      uncertainty);
    }
    return outcome;
}

void EstimatePixelLevelUncertainty(const uint8_t*, int32_t, int32_t, int32_t, int32_t,
                                   const DetectorResult&, CornerUncertainty uncertainty[4]) {
    for (int k = 0; k < 4; ++k) {
        uncertainty[k] = CornerUncertainty{};
        uncertainty[k].px = 2.0;
        uncertainty[k].biasPx = 2.0;
        uncertainty[k].source = UncertaintySource::kPixelLevel;
    }
}

}  // namespace tfx
