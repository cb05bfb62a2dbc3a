#include "core/detect/subpixel_corners.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "core/detect/detector.h"
#include "core/detect/edge_fit.h"

namespace tfx {
namespace {

using detail::AxisLine;
using detail::EdgeLine;
using detail::FrameFit;
using detail::SideFit;

// Alpha levels (0 to 255).
constexpr int kBackgroundAlpha = 1;    // at or below: transparent
constexpr int kPlateauTolerance = 2;   // the interior plateau, either side of the interior alpha
constexpr int kMonotoneSlack = 2;      // a profile may step back this much (quantisation)
constexpr int kMinInteriorAlpha = 32;  // below it the coverage would be too coarse to measure
// A run of this many pixels at one level well between transparent and the plateau is not an
// edge but a second, semi-transparent region against it (a blurred edge changes faster, except
// in its tails).
constexpr int kFlatRun = 3;
constexpr int kFlatStep = 1;
constexpr int kFlatFloor = 8;
constexpr int kFlatShare = 16;  // and this share of the interior alpha from either end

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

// Which edge points belong to a side. The card is convex and whatever hides part of it only
// takes alpha away, so the card's own side is the outermost line a stretch of its points
// supports: a stretch of points beyond the fitted line is the side, and what lies inside it is
// an occluder's edge, a notch or a rounded corner.
constexpr int kOutermostRounds = 3;
constexpr int kMinOutsideRun = 3;  // fewer points beyond a line are a speck, not a stretch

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

using Vec = detail::PlanePoint;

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
    double reach;  // outward along v from v to the outermost pixel at or above the threshold
    bool clear;    // clear of the neighbouring sides' blur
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
    AxisLine axis{};
    double band = 0.0;  // the fit's inliers lie within this of it, along v
    EdgeLine line{};
    double reach = 0.0;
    double uMin = 0.0;
    double uMax = 0.0;
    int inliers = 0;
    // Points beyond the line too few to fit: how many in a row, and the farthest, along v.
    int outsideRun = 0;
    double outsideGap = 0.0;
    bool hasAlternative = false;  // another straight stretch that could be the side
    EdgeLine alternative{};
    AxisLine alternativeAxis{};
    bool anchored = true;  // its measured stretch reaches one of its corners
    SideState state = SideState::kFailed;
    SubpixelOutcome why = SubpixelOutcome::kTooFewEdgePoints;
};

// Walks out from `start` to transparent pixels and in to the interior plateau, both monotone,
// then sums the alpha over the transition (one pixel of margin each way).
Miss MeasureProfile(const AlphaView& alpha, const Side& side, int32_t fixed, int32_t start,
                    int interior, int threshold, EdgePoint& out) {
    const int32_t limit = side.columns ? alpha.height() : alpha.width();
    const uint8_t* line = side.columns ? alpha.Pixel(fixed, 0) : alpha.Pixel(0, fixed);
    const ptrdiff_t step = side.columns ? alpha.RowStep() : 4;
    const auto at = [line, step](int32_t v) { return int{line[v * step]}; };
    const int inward = side.inward;

    // A wide blur changes slowly near both of its ends: only a level well between them counts.
    const int margin = std::max(kFlatFloor, interior / kFlatShare);
    const auto midLevel = [interior, margin](int a) { return a > margin && a < interior - margin; };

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
    // The outline the pixel-level corners come from runs through the outermost pixels at or
    // above the threshold.
    int32_t fg = outer;
    while (fg != inner && at(fg) < threshold) fg += inward;
    out.reach = (out.v - (fg + 0.5)) * inward;
    out.clear = true;
    out.inlier = false;
    return Miss::kNone;
}

// Samples every `step`-th column (row) between the pixel-level corners; step 0 picks the step
// that gives about kMaxProfilesPerSide places.
void MeasureSideEvery(const AlphaView& alpha, int interior, int threshold, int32_t wantedStep,
                      Side& side) {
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
        switch (MeasureProfile(alpha, side, fixed, static_cast<int32_t>(startIndex), interior,
                               threshold, point)) {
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
void MeasureSide(const AlphaView& alpha, int interior, int threshold, Side& side) {
    MeasureSideEvery(alpha, interior, threshold, 0, side);
    if (side.step == 1.0 || 2 * side.points.size() >= static_cast<size_t>(side.candidates)) return;
    side.points.clear();
    side.candidates = side.border = side.otherAlpha = side.noEdge = 0;
    MeasureSideEvery(alpha, interior, threshold, 1, side);
}

double MedianOf(std::vector<double>& values) {
    const size_t mid = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid),
                     values.end());
    return values[mid];
}

// How far a point lies beyond the side's line, along v: positive outside the region.
double Beyond(const Side& side, const AxisLine& axis, const EdgePoint& p) {
    return -side.inward * (p.v - axis.At(p.u));
}

// One least-squares round: the clear points within `limit` of the line along v become its
// inliers and give the next line. False when fewer than two points or no spread remain.
bool LeastSquaresRound(Side& side, AxisLine& axis, double limit, bool& changed) {
    std::vector<EdgePoint>& pts = side.points;
    changed = false;
    double su = 0.0, sv = 0.0;
    int n = 0;
    for (EdgePoint& p : pts) {
        const bool in = p.clear && std::fabs(p.v - axis.At(p.u)) <= limit;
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
    axis = {mu, mv, suv / suu};
    return true;
}

// The line of `axis` with its normal pointing out of the region; its measured stretch and how
// far its blur reaches.
// v = offset + slope (u - centre) as a line with its normal pointing out of the region.
EdgeLine LineOf(const Side& side, const AxisLine& axis) {
    const double slope = axis.slope;
    const double norm = std::sqrt(1.0 + slope * slope);
    const double sign = side.inward > 0 ? 1.0 : -1.0;
    if (side.columns) {  // slope x - y + (offset - slope centre) = 0
        return {sign * slope / norm, -sign / norm,
                sign * (axis.offset - slope * axis.centre) / norm};
    }
    // -x + slope y + (offset - slope centre) = 0
    return {-sign / norm, sign * slope / norm, sign * (axis.offset - slope * axis.centre) / norm};
}

bool FinishFit(Side& side, const AxisLine& axis, double band, std::vector<double>& scratch) {
    const EdgeLine line = LineOf(side, axis);
    if (!std::isfinite(line.a) || !std::isfinite(line.b) || !std::isfinite(line.c)) return false;

    side.axis = axis;
    side.band = band;
    side.line = line;
    side.uMin = 1e300;
    side.uMax = -1e300;
    scratch.clear();
    for (const EdgePoint& p : side.points) {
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

// Least squares from a given line over the clear points within `band` of it, repeated.
bool RefitFrom(Side& side, AxisLine axis, double band, std::vector<double>& scratch) {
    side.fitted = false;
    side.inliers = 0;
    for (EdgePoint& p : side.points) p.inlier = false;
    bool changed = true;
    for (int round = 0; round < kFitRounds && changed; ++round) {
        if (!LeastSquaresRound(side, axis, band, changed)) return false;
    }
    return FinishFit(side, axis, band, scratch);
}

// The scale of the points' noise along v: the robust deviation of each clear point from the
// line through its two clear neighbours, which neither the side's slope nor a step to another
// stretch (an occluder's edge) disturbs.
double LocalScatter(const Side& side, std::vector<double>& scratch) {
    scratch.clear();
    const EdgePoint* a = nullptr;
    const EdgePoint* b = nullptr;
    for (const EdgePoint& c : side.points) {
        if (!c.clear) continue;
        if (a && b && c.u > a->u) {
            scratch.push_back(
                std::fabs(b->v - (a->v + (c.v - a->v) * (b->u - a->u) / (c.u - a->u))));
        }
        a = b;
        b = &c;
    }
    if (scratch.size() < 3) return 0.0;
    // The neighbours' own noise adds half of a point's variance.
    return 1.4826 * MedianOf(scratch) / std::sqrt(1.5);
}

constexpr int kStartBlocks = 8;  // stretches of the side, each tried as the start of its line
constexpr int kMinBlockPoints = 4;

// Least squares over the clear points with indices in [begin, end) among the clear ones.
bool BlockLine(const Side& side, size_t begin, size_t end, AxisLine& out) {
    double su = 0.0, sv = 0.0;
    int n = 0;
    size_t seen = 0;
    for (const EdgePoint& p : side.points) {
        if (!p.clear) continue;
        if (seen >= begin && seen < end) {
            su += p.u;
            sv += p.v;
            ++n;
        }
        ++seen;
    }
    if (n < 2) return false;
    const double mu = su / n;
    const double mv = sv / n;
    double suu = 0.0, suv = 0.0;
    seen = 0;
    for (const EdgePoint& p : side.points) {
        if (!p.clear) continue;
        if (seen >= begin && seen < end) {
            suu += (p.u - mu) * (p.u - mu);
            suv += (p.u - mu) * (p.v - mv);
        }
        ++seen;
    }
    if (!(suu > 0.0)) return false;
    out = {mu, mv, suv / suu};
    return true;
}

int Support(const Side& side, const AxisLine& axis, double band) {
    int n = 0;
    for (const EdgePoint& p : side.points) {
        n += p.clear && std::fabs(p.v - axis.At(p.u)) <= band ? 1 : 0;
    }
    return n;
}

// v = a + b (u - centre) through the clear points. The points may hold more than one straight
// stretch (the side and an occluder's edge), so the start is the line that most points follow:
// the one through the medians of the two halves, or one of a few stretches' own lines. Then
// least squares over the points within a few deviations of the local noise, repeated.
bool FitSide(Side& side, std::vector<double>& scratch) {
    side.fitted = false;
    side.inliers = 0;
    std::vector<EdgePoint>& pts = side.points;
    size_t clear = 0;
    for (const EdgePoint& p : pts) clear += p.clear ? 1 : 0;
    for (EdgePoint& p : pts) p.inlier = false;
    if (clear < 2) return false;
    const double band = std::max(kOutlierFloor, kOutlierMads * LocalScatter(side, scratch));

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
    AxisLine best{};
    int bestSupport = -1;
    if (ub > ua) {
        best = {0.5 * (ua + ub), 0.5 * (va + vb), (vb - va) / (ub - ua)};
        bestSupport = Support(side, best, band);
    }
    // Most points on the halves' line: no other stretch could have more.
    const bool settled = 2 * static_cast<size_t>(std::max(bestSupport, 0)) > clear;
    const size_t blocks =
        settled ? 0 : std::min<size_t>(kStartBlocks, clear / static_cast<size_t>(kMinBlockPoints));
    for (size_t b = 0; b < blocks && blocks >= 2; ++b) {
        AxisLine axis;
        if (!BlockLine(side, b * clear / blocks, (b + 1) * clear / blocks, axis)) continue;
        const int support = Support(side, axis, band);
        if (support > bestSupport) {
            best = axis;
            bestSupport = support;
        }
    }
    if (bestSupport < 0) return false;
    return RefitFrom(side, best, band, scratch);
}

// A run of consecutive clear points, each more than `band` beyond `axis` (sign +1) or inside it
// (sign -1): where in the points it lies and how far out its farthest point is.
struct Run {
    size_t first = 0;
    size_t last = 0;
    int count = 0;
    double span = 0.0;      // along u
    double farthest = 0.0;  // along v
};

template <class Visit>
void ForEachRun(const Side& side, const AxisLine& axis, double band, int sign, Visit visit) {
    Run run;
    const auto close = [&] {
        if (run.count > 0) visit(run);
        run = Run{};
    };
    const std::vector<EdgePoint>& pts = side.points;
    for (size_t i = 0; i < pts.size(); ++i) {
        if (!pts[i].clear) continue;
        const double d = sign * Beyond(side, axis, pts[i]);
        if (!(d > band)) {
            close();
            continue;
        }
        if (run.count == 0) run.first = i;
        run.last = i;
        ++run.count;
        run.span = pts[i].u - pts[run.first].u;
        run.farthest = std::max(run.farthest, d);
    }
    close();
}

Run LongestRun(const Side& side, const AxisLine& axis, double band, int sign) {
    Run longest;
    ForEachRun(side, axis, band, sign, [&](const Run& r) {
        if (r.count > longest.count) longest = r;
    });
    return longest;
}

// Pixels along the side per unit of u.
double AlongScale(const AxisLine& axis) {
    return std::sqrt(1.0 + axis.slope * axis.slope);
}

// Long enough to place a line: the same as a side needs.
bool Fittable(const Run& run, const AxisLine& axis) {
    return run.count >= kMinEdgePoints && run.span * AlongScale(axis) >= kMinEdgeSpan;
}

// Least squares over the points `use` selects among [first, last].
template <class Use>
bool LeastSquaresOver(const Side& side, size_t first, size_t last, Use use, AxisLine& out) {
    double su = 0.0, sv = 0.0;
    int n = 0;
    for (size_t i = first; i <= last; ++i) {
        if (!use(side.points[i])) continue;
        su += side.points[i].u;
        sv += side.points[i].v;
        ++n;
    }
    if (n < 2) return false;
    const double mu = su / n;
    const double mv = sv / n;
    double suu = 0.0, suv = 0.0;
    for (size_t i = first; i <= last; ++i) {
        const EdgePoint& p = side.points[i];
        if (!use(p)) continue;
        suu += (p.u - mu) * (p.u - mu);
        suv += (p.u - mu) * (p.v - mv);
    }
    if (!(suu > 0.0)) return false;
    out = {mu, mv, suv / suu};
    return true;
}

// The line of a run of points on one side of `axis`: first through its farther half (where two
// edges come within a pixel, a column holds some of each and the nearer points are pulled
// toward the other edge), then through the run's points within the side's band of that line.
bool FitRun(const Side& side, const Run& run, const AxisLine& axis, double band, int sign,
            AxisLine& out, std::vector<double>& scratch) {
    const auto inRun = [&](const EdgePoint& p) {
        return p.clear && sign * Beyond(side, axis, p) > band;
    };
    scratch.clear();
    for (size_t i = run.first; i <= run.last; ++i) {
        if (inRun(side.points[i])) scratch.push_back(sign * Beyond(side, axis, side.points[i]));
    }
    if (scratch.size() < 2) return false;
    const double median = MedianOf(scratch);
    AxisLine start;
    if (!LeastSquaresOver(
            side, run.first, run.last,
            [&](const EdgePoint& p) { return inRun(p) && sign * Beyond(side, axis, p) >= median; },
            start)) {
        return false;
    }
    return LeastSquaresOver(
        side, run.first, run.last,
        [&](const EdgePoint& p) { return inRun(p) && std::fabs(p.v - start.At(p.u)) <= band; },
        out);
}

// Whether a run takes in the side's first or last clear point.
bool AtAnEnd(const Side& side, const Run& run) {
    const std::vector<EdgePoint>& pts = side.points;
    bool first = true;
    for (size_t i = 0; i < run.first; ++i) first = first && !pts[i].clear;
    bool last = true;
    for (size_t i = run.last + 1; i < pts.size(); ++i) last = last && !pts[i].clear;
    return first || last;
}

// Moves the line out to a stretch of points beyond it, as long as there is one long enough to
// fit. A shorter one at an end of the side is remembered: the side's own edge, showing beside an
// occluder's edge taken for the side (one in the middle is a tab or a speck on the side).
void HoldOutermost(Side& side, std::vector<double>& scratch) {
    side.outsideRun = 0;
    side.outsideGap = 0.0;
    for (int round = 0; round < kOutermostRounds && side.fitted; ++round) {
        const Run run = LongestRun(side, side.axis, side.band, +1);
        if (!Fittable(run, side.axis)) {
            if (run.count >= kMinOutsideRun && AtAnEnd(side, run)) {
                side.outsideRun = run.count;
                side.outsideGap = run.farthest;
            }
            return;
        }
        AxisLine start;
        const AxisLine before = side.axis;
        const double band = side.band;
        if (!FitRun(side, run, side.axis, band, +1, start, scratch) ||
            !RefitFrom(side, start, band, scratch)) {
            RefitFrom(side, before, band, scratch);
            return;
        }
    }
}

// How far the pixel-level side lies from `line` at its two corners, beyond where the pixel-level
// fit puts a side: about a pixel outside the outermost pixels at the threshold.
double PixelSideDeviation(const Side& side, const EdgeLine& line, double margin) {
    return std::max(std::fabs(SignedDistance(line, side.p0.x, side.p0.y) - margin),
                    std::fabs(SignedDistance(line, side.p1.x, side.p1.y) - margin));
}

double MedianReach(const Side& side, std::vector<double>& scratch) {
    scratch.clear();
    for (const EdgePoint& p : side.points) {
        if (p.inlier) scratch.push_back(p.reach);
    }
    return scratch.empty() ? 0.0 : MedianOf(scratch);
}

// Another straight stretch of the side's points, inside its line, with no stretch beyond it
// either: the side could as well be that one (an occluder's edge that crosses the side at a
// shallow angle leaves two such stretches). The one nearer the pixel-level side is kept as the
// line, the other as the alternative.
void FindAlternative(Side& side, double pixelMargin, std::vector<double>& scratch) {
    side.hasAlternative = false;
    if (!side.fitted) return;
    AxisLine best{};
    int bestSupport = 0;
    std::vector<Run> runs;
    ForEachRun(side, side.axis, side.band, -1, [&](const Run& r) {
        if (Fittable(r, side.axis)) runs.push_back(r);
    });
    for (const Run& run : runs) {
        AxisLine axis;
        if (!FitRun(side, run, side.axis, side.band, -1, axis, scratch)) continue;
        if (Fittable(LongestRun(side, axis, side.band, +1), axis)) continue;
        int support = 0;
        double uLow = 1e300, uHigh = -1e300;
        for (const EdgePoint& p : side.points) {
            if (!p.clear || std::fabs(p.v - axis.At(p.u)) > side.band) continue;
            ++support;
            uLow = std::min(uLow, p.u);
            uHigh = std::max(uHigh, p.u);
        }
        if (support < kMinEdgePoints || (uHigh - uLow) * AlongScale(axis) < kMinEdgeSpan) continue;
        if (support > bestSupport) {
            best = axis;
            bestSupport = support;
        }
    }
    if (bestSupport == 0) return;

    const EdgeLine mainLine = side.line;
    const AxisLine mainAxis = side.axis;
    Side trial = side;
    if (!RefitFrom(trial, best, side.band, scratch)) return;
    const double margin = pixelMargin + MedianReach(side, scratch);
    if (PixelSideDeviation(side, trial.line, margin) < PixelSideDeviation(side, mainLine, margin)) {
        side = std::move(trial);
        side.alternative = mainLine;
        side.alternativeAxis = mainAxis;
    } else {
        side.alternative = trial.line;
        side.alternativeAxis = trial.axis;
    }
    side.hasAlternative = true;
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

using detail::Intersect;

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

// The clear points at one end of the side (high: the end of larger u) that lie inside its line,
// counted back from the last clear point.
Run EndRun(const Side& side, bool high) {
    Run run;
    const std::vector<EdgePoint>& pts = side.points;
    const size_t n = pts.size();
    for (size_t j = 0; j < n; ++j) {
        const size_t i = high ? n - 1 - j : j;
        if (!pts[i].clear) continue;
        const double d = -Beyond(side, side.axis, pts[i]);
        if (!(d > side.band)) break;
        if (run.count == 0) run.last = i;
        run.first = i;
        ++run.count;
        run.farthest = std::max(run.farthest, d);
    }
    if (run.count > 0) {
        if (run.first > run.last) std::swap(run.first, run.last);
        run.span = pts[run.last].u - pts[run.first].u;
    }
    return run;
}

// How far beyond a side's measured stretch a corner lies, in pixels along the side, and whether
// the side's edge bends away from its line there without a step (a rounded corner): its first
// point past the stretch lies inside the line, within a pixel of it.
struct CornerGap {
    double beyond = 0.0;
    bool bends = false;
};

constexpr double kBendStep = 1.0;  // pixels

CornerGap GapTo(const Side& side, Vec corner) {
    const double u = side.columns ? corner.x : corner.y;
    CornerGap gap;
    const bool low = u < side.uMin;
    const double from = low ? u : side.uMax;
    const double to = low ? side.uMin : u;
    if (!(to > from)) return gap;
    gap.beyond = (to - from) * AlongScale(side.axis);
    // Walking from the stretch's end toward the corner over every point there (the stretch near a
    // corner may miss the band, not the line: a corner's own rendering): how far the edge keeps
    // within a pixel of the line, and whether the first clear point past the end bends inside.
    const double step = kBendStep * AlongScale(side.axis);
    const std::vector<EdgePoint>& pts = side.points;
    const size_t n = pts.size();
    const EdgePoint* first = nullptr;
    double kept = low ? to : from;  // the last u along the way still within a pixel of the line
    bool on = true;
    for (size_t j = 0; j < n; ++j) {
        const EdgePoint& p = pts[low ? n - 1 - j : j];
        if (!(p.u > from && p.u < to)) continue;
        const double d = Beyond(side, side.axis, p);
        if (p.clear && !first) first = &p;
        on = on && std::fabs(d) <= step;
        if (on) kept = p.u;
    }
    gap.beyond = (low ? kept - u : u - kept) * AlongScale(side.axis);
    if (first) {
        const double d = Beyond(side, side.axis, *first);
        gap.bends = d < 0.0 && d >= -step;
    }
    return gap;
}

// How far from a corner a side's measured stretch may end and still reach it: the blur of both
// sides and the clearance left out beside each, over the corner's sine, and two places.
double CornerClearance(const Side& side, const Side& neighbour) {
    const double sine = std::fabs(side.line.a * neighbour.line.b - side.line.b * neighbour.line.a);
    return (side.reach + neighbour.reach + kCornerClearance) / std::max(sine, 0.1) +
           2.0 * side.step * AlongScale(side.axis) + 1.0;
}

// Whether the card's corner could be where `line` meets the neighbour's line: not when the
// neighbour's own edge runs on past that point, well inside its measured stretch.
bool NeighbourAllows(const EdgeLine& line, const Side& side, const Side& neighbour) {
    Vec corner{};
    if (!Intersect(line, neighbour.line, corner)) return true;
    const double u = neighbour.columns ? corner.x : corner.y;
    const double tolerance = CornerClearance(neighbour, side) / AlongScale(neighbour.axis);
    return !(u > neighbour.uMin + tolerance && u < neighbour.uMax - tolerance);
}

// A side is anchored when its measured stretch reaches one of its corners: up to the blur of
// both sides, or up to where both sides bend smoothly away from their lines (a rounded corner). A
// side anchored at neither end could be any straight edge between them (another region's, joined to
// the card's outline); corners outside the frame count as reached.
void Anchor(const AlphaView& alpha, Side sides[4], const Vec corners[4], const bool placed[4],
            std::vector<double>& scratch) {
    CornerGap gaps[4][2];  // [side][0: its first corner, 1: its second]
    for (int k = 0; k < 4; ++k) {
        if (sides[k].state != SideState::kMeasured) continue;
        gaps[k][0] = GapTo(sides[k], corners[k]);
        gaps[k][1] = GapTo(sides[k], corners[(k + 1) % 4]);
    }
    // An alternative is one only as a side would be: its stretch runs on to one of the corners it
    // would make (an occluder's edge that turns away inside the card is a notch's), and no
    // neighbour's own edge runs on past either of them.
    const auto allowed = [&](int k, const EdgeLine& line, const AxisLine& axis) {
        const Side& side = sides[k];
        double uLow = 1e300, uHigh = -1e300;
        for (const EdgePoint& p : side.points) {
            if (!p.clear || std::fabs(p.v - axis.At(p.u)) > side.band) continue;
            uLow = std::min(uLow, p.u);
            uHigh = std::max(uHigh, p.u);
        }
        if (!(uHigh >= uLow)) return false;
        bool reaches = false;
        for (int other : {(k + 3) % 4, (k + 1) % 4}) {
            const Side& neighbour = sides[other];
            if (neighbour.state != SideState::kMeasured) {
                reaches = true;
                continue;
            }
            if (!NeighbourAllows(line, side, neighbour)) return false;
            Vec corner{};
            if (!Intersect(line, neighbour.line, corner)) continue;
            const double u = side.columns ? corner.x : corner.y;
            const double beyond = std::max({0.0, uLow - u, u - uHigh}) * AlongScale(axis);
            reaches = reaches || beyond <= CornerClearance(side, neighbour);
        }
        return reaches;
    };
    for (int k = 0; k < 4; ++k) {
        Side& side = sides[k];
        if (side.state == SideState::kMeasured && side.hasAlternative &&
            !allowed(k, side.alternative, side.alternativeAxis)) {
            side.hasAlternative = false;
        }
    }
    // A few points at a side's end that leave its line where the corner is not rounded: the
    // side's own edge showing over too little of its length to fit, beside an occluder's edge
    // taken for the side. Their rough line is the side's alternative.
    for (int k = 0; k < 4; ++k) {
        Side& side = sides[k];
        if (side.state != SideState::kMeasured || side.hasAlternative) continue;
        for (int end = 0; end < 2 && !side.hasAlternative; ++end) {
            const int corner = (k + end) % 4;
            const int other = end == 0 ? (k + 3) % 4 : (k + 1) % 4;
            if (!placed[corner]) continue;
            if (gaps[k][end].bends && gaps[other][end == 0 ? 1 : 0].bends) continue;
            const Run run = EndRun(side, end == 1);
            if (run.count < kMinOutsideRun || Fittable(run, side.axis)) continue;
            // It leaves the line without a step (an occluder cutting in leaves a notch) and by more
            // than a pixel, in a straight line (a rounded corner curves).
            const double step = kBendStep * AlongScale(side.axis);
            const EdgePoint& leaving = side.points[end == 1 ? run.first : run.last];
            if (-Beyond(side, side.axis, leaving) > step || run.farthest <= step) continue;
            AxisLine axis;
            if (!FitRun(side, run, side.axis, side.band, -1, axis, scratch)) continue;
            bool straight = true;
            for (size_t i = run.first; i <= run.last && straight; ++i) {
                const EdgePoint& p = side.points[i];
                straight = !p.clear || std::fabs(p.v - axis.At(p.u)) <= kOutlierMads * side.band;
            }
            if (!straight || Fittable(LongestRun(side, axis, side.band, +1), axis)) continue;
            const EdgeLine line = LineOf(side, axis);
            if (!std::isfinite(line.a) || !std::isfinite(line.b) || !std::isfinite(line.c) ||
                !allowed(k, line, axis)) {
                continue;
            }
            side.hasAlternative = true;
            side.alternative = line;
            side.alternativeAxis = axis;
        }
    }
    for (int k = 0; k < 4; ++k) {
        Side& side = sides[k];
        side.anchored = true;
        if (side.state != SideState::kMeasured) continue;
        bool reached = false;
        for (int end = 0; end < 2 && !reached; ++end) {
            const int corner = (k + end) % 4;
            const int other = end == 0 ? (k + 3) % 4 : (k + 1) % 4;  // the side across the corner
            if (!placed[corner] || !InsideFrame(alpha, corners[corner])) {
                reached = true;
                continue;
            }
            const double clearance = CornerClearance(side, sides[other]);
            const CornerGap& mine = gaps[k][end];
            const CornerGap& theirs = gaps[other][end == 0 ? 1 : 0];
            reached = mine.beyond <= clearance || (mine.bends && theirs.bends);
        }
        side.anchored = reached;
    }
}

// Along v: what the uncertainty model reads of a measured side.
SideFit Describe(const Side& side, std::vector<double>& scratch) {
    SideFit out;
    out.measured = true;
    out.columns = side.columns;
    out.line = side.line;
    out.axis = side.axis;
    out.inliers = side.inliers;
    out.uMin = side.uMin;
    out.uMax = side.uMax;
    double su = 0.0;
    for (const EdgePoint& p : side.points) su += p.inlier ? p.u : 0.0;
    out.uMean = side.inliers > 0 ? su / side.inliers : 0.0;
    scratch.clear();
    for (const EdgePoint& p : side.points) {
        if (!p.inlier) continue;
        out.uSpread += (p.u - out.uMean) * (p.u - out.uMean);
        scratch.push_back(std::fabs(p.v - side.axis.At(p.u)));
    }
    out.scatter = scratch.empty() ? 0.0 : 1.4826 * MedianOf(scratch);
    // The two halves of the measured stretch, each with its own line.
    const int half = side.inliers / 2;
    AxisLine halves[2];
    bool ok = half >= 2;
    for (int h = 0; h < 2 && ok; ++h) {
        double su2 = 0.0, sv = 0.0;
        int n = 0;
        int seen = 0;
        for (const EdgePoint& p : side.points) {
            if (!p.inlier) continue;
            const bool mine = h == 0 ? seen < half : seen >= half;
            ++seen;
            if (!mine) continue;
            su2 += p.u;
            sv += p.v;
            ++n;
        }
        const double mu = su2 / n;
        const double mv = sv / n;
        double suu = 0.0, suv = 0.0;
        seen = 0;
        for (const EdgePoint& p : side.points) {
            if (!p.inlier) continue;
            const bool mine = h == 0 ? seen < half : seen >= half;
            ++seen;
            if (!mine) continue;
            suu += (p.u - mu) * (p.u - mu);
            suv += (p.u - mu) * (p.v - mv);
        }
        ok = suu > 0.0;
        if (ok) halves[h] = {mu, mv, suv / suu};
    }
    out.halves = ok;
    if (ok) {
        out.firstHalf = halves[0];
        out.secondHalf = halves[1];
    }
    const double across = 1.0 / AlongScale(side.axis);  // pixels across per unit of v
    out.blurWidth = side.reach;
    // The reach along the side, least squares over the inliers.
    double sr = 0.0, sur = 0.0;
    for (const EdgePoint& p : side.points) {
        if (!p.inlier) continue;
        sr += p.reach;
        sur += (p.u - out.uMean) * p.reach;
    }
    out.thresholdReach = {out.uMean, side.inliers > 0 ? across * sr / side.inliers : 0.0,
                          out.uSpread > 0.0 ? across * sur / out.uSpread : 0.0};
    out.hasAlternative = side.hasAlternative;
    out.alternative = side.alternative;
    out.outsideGap = side.outsideGap * across;
    return out;
}

// Measures the four sides from the pixel-level quadrilateral and places the corners; `fit`
// receives what was measured. The outcome is kRefined or kRefinedBesideBorder when the corners
// in `fit` are to replace the pixel-level ones.
SubpixelOutcome Analyse(const AlphaView& alpha, int32_t threshold, const DetectorResult& result,
                        FrameFit& fit) {
    Vec quad[4];
    const double far = kFarOutside * (double(alpha.width()) + double(alpha.height()));
    for (int k = 0; k < 4; ++k) {
        quad[k] = {result.x[k], result.y[k]};
        fit.quad[k] = quad[k];
        fit.corners[k] = quad[k];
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
        MeasureSide(alpha, interior, threshold, side);
    }

    std::vector<double> scratch;
    const auto fitSide = [&scratch](Side& side) {
        if (FitSide(side, scratch)) HoldOutermost(side, scratch);
    };
    for (Side& side : sides) fitSide(side);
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
                fitSide(sides[k]);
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
    for (Side& side : sides) {
        if (side.state != SideState::kMeasured) continue;
        FindAlternative(side, detail::kPixelSideMargin, scratch);
    }
    fit.analysed = true;
    for (int k = 0; k < 4; ++k) {
        if (sides[k].state == SideState::kMeasured) fit.sides[k] = Describe(sides[k], scratch);
    }
    // Points beyond a side's line that are too few to fit a line to, further out than a pixel
    // (what a corner's own rendering or two edges sharing a pixel could explain): its own edge
    // shows there and the line is another edge's.
    for (const Side& side : sides) {
        if (side.state == SideState::kMeasured && side.outsideRun >= kMinOutsideRun &&
            side.outsideGap > kBendStep * AlongScale(side.axis)) {
            return SubpixelOutcome::kSideHidden;
        }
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
    for (int k = 0; k < 4; ++k) {
        fit.corners[k] = refined[k];
        fit.placed[k] = moved[k];
    }
    if (movedCount == 0) return SubpixelOutcome::kSideOnBorder;
    Anchor(alpha, sides, refined, moved, scratch);
    for (int k = 0; k < 4; ++k) {
        fit.sides[k].anchored = sides[k].anchored;
        fit.sides[k].hasAlternative = sides[k].hasAlternative;
        fit.sides[k].alternative = sides[k].alternative;
    }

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
    return movedCount == 4 ? SubpixelOutcome::kRefined : SubpixelOutcome::kRefinedBesideBorder;
}

bool Moves(SubpixelOutcome outcome) {
    return outcome == SubpixelOutcome::kRefined || outcome == SubpixelOutcome::kRefinedBesideBorder;
}

// The pixel-level corners cannot be held against the frame's edges, or the edges contradict
// them: a corner may be off by more than the mode's bias.
bool Doubtful(SubpixelOutcome outcome) {
    switch (outcome) {
        case SubpixelOutcome::kRefined:
        case SubpixelOutcome::kRefinedBesideBorder:
        case SubpixelOutcome::kNoCorners:
        case SubpixelOutcome::kNoInterior:
        case SubpixelOutcome::kSideTooShort:
        case SubpixelOutcome::kSideOnBorder:  // the border is the reason, said as such
            return false;
        case SubpixelOutcome::kTooFewEdgePoints:
        case SubpixelOutcome::kDegenerateQuad:
        case SubpixelOutcome::kOtherAlpha:
        case SubpixelOutcome::kImplausible:
        case SubpixelOutcome::kSideHidden:
        case SubpixelOutcome::kFailed:
            return true;
    }
    return true;
}

// Checks the arguments, then measures. kNoCorners when there is nothing to measure.
SubpixelOutcome Measure(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes,
                        int32_t threshold, const DetectorResult& result, FrameFit& fit) {
    for (int k = 0; k < 4; ++k) fit.quad[k] = fit.corners[k] = {result.x[k], result.y[k]};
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
        return Analyse(AlphaView(pixels, width, height, stride), threshold, result, fit);
    } catch (...) {
        fit.analysed = false;
        for (int k = 0; k < 4; ++k) {
            fit.corners[k] = fit.quad[k];
            fit.placed[k] = false;
        }
        return SubpixelOutcome::kFailed;
    }
}

}  // namespace

namespace detail {

bool Intersect(const EdgeLine& l1, const EdgeLine& l2, PlanePoint& out) {
    const double det = l1.a * l2.b - l2.a * l1.b;
    if (!(std::fabs(det) >= kParallel)) return false;
    out = {(l1.b * l2.c - l2.b * l1.c) / det, (l2.a * l1.c - l1.a * l2.c) / det};
    return std::isfinite(out.x) && std::isfinite(out.y);
}

}  // namespace detail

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
        case SubpixelOutcome::kSideHidden:
            return "a side's own edge shows over too little of its length to place it";
        case SubpixelOutcome::kFailed:
            return "the refinement failed";
    }
    return "";
}

SubpixelOutcome RefineCorners(const uint8_t* pixels, int32_t width, int32_t height,
                              int32_t rowBytes, int32_t threshold, DetectorResult& result) {
    FrameFit fit;
    const SubpixelOutcome outcome =
        Measure(pixels, width, height, rowBytes, threshold, result, fit);
    if (Moves(outcome)) {
        for (int k = 0; k < 4; ++k) {
            result.x[k] = fit.corners[k].x;
            result.y[k] = fit.corners[k].y;
        }
    }
    return outcome;
}

SubpixelOutcome RefineCorners(const uint8_t* pixels, int32_t width, int32_t height,
                              int32_t rowBytes, int32_t threshold, DetectorResult& result,
                              CornerUncertainty uncertainty[4]) {
    FrameFit fit;
    const SubpixelOutcome outcome =
        Measure(pixels, width, height, rowBytes, threshold, result, fit);
    if (Moves(outcome)) {
        for (int k = 0; k < 4; ++k) {
            result.x[k] = fit.corners[k].x;
            result.y[k] = fit.corners[k].y;
        }
        detail::EstimateRefinedUncertainty(fit, uncertainty);
    } else {
        detail::EstimatePixelLevel(fit, Doubtful(outcome), uncertainty);
    }
    return outcome;
}

void EstimatePixelLevelUncertainty(const uint8_t* pixels, int32_t width, int32_t height,
                                   int32_t rowBytes, int32_t threshold,
                                   const DetectorResult& result, CornerUncertainty uncertainty[4]) {
    FrameFit fit;
    const SubpixelOutcome outcome =
        Measure(pixels, width, height, rowBytes, threshold, result, fit);
    detail::EstimatePixelLevel(fit, Doubtful(outcome), uncertainty);
}

}  // namespace tfx
