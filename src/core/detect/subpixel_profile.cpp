#include "core/detect/subpixel_profile.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <vector>

namespace tfx::detail {
namespace {

// Alpha levels (0 to 255).
constexpr int kBackgroundAlpha = 1;   // at or below: transparent
constexpr int kPlateauTolerance = 2;  // the interior plateau, either side of the interior alpha
constexpr int kMonotoneSlack = 2;     // a profile may step back this much (quantisation)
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
constexpr int32_t kMaxProfilesPerSide = 128;  // more only where most are lost

// Interior sample: about this many pixels of the quadrilateral shrunk about its centre to half
// (to 90% when the half holds too few pixels inside the frame).
constexpr double kInteriorShrink[2] = {0.5, 0.9};
constexpr double kInteriorSamples = 256.0;
constexpr size_t kMinInteriorSamples = 4;

enum class Miss { kNone, kBorder, kOtherAlpha, kNoEdge };

double Cross(const Point2d& o, const Point2d& p, const Point2d& q) {
    return (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x);
}

// One pixel column (row) of the frame, read along v.
struct Profile {
    const uint8_t* line;
    ptrdiff_t step;
    int32_t limit;
    int At(int32_t v) const { return int{line[v * step]}; }
};

// Walks from `start` a pixel at a time, outward (away from the region) or inward, until
// kRunLength pixels in a row have `arrived`; `end` is the last of them. Alpha falls outward and
// rises inward, but may step back by kMonotoneSlack (more: other alpha outward, no edge inward);
// a run of kFlatRun pixels at one level well between transparent and the plateau is other alpha.
template <class Arrived>
Miss Walk(const Profile& profile, int32_t start, int inward, bool outward, int interior,
          Arrived arrived, int32_t& end) {
    // A wide blur changes slowly near both of its ends: only a level well between them counts.
    const int margin = std::max(kFlatFloor, interior / kFlatShare);
    const auto midLevel = [interior, margin](int a) { return a > margin && a < interior - margin; };
    const int direction = outward ? -inward : inward;
    int prev = 0;
    int run = 0;
    int flat = 0;
    for (int k = 0; k <= kMaxWalk; ++k) {
        const int32_t v = start + direction * k;
        if (v < 0 || v >= profile.limit) return Miss::kBorder;
        const int a = profile.At(v);
        const int stepBack = outward ? a - prev : prev - a;
        if (k > 0 && stepBack > kMonotoneSlack) return outward ? Miss::kOtherAlpha : Miss::kNoEdge;
        flat = k > 0 && midLevel(a) && midLevel(prev) && std::abs(a - prev) <= kFlatStep ? flat + 1
                                                                                         : 0;
        if (flat + 1 >= kFlatRun) return Miss::kOtherAlpha;
        run = arrived(a) ? run + 1 : 0;
        prev = a;
        if (run == kRunLength) {
            end = v;
            return Miss::kNone;
        }
    }
    return Miss::kNoEdge;
}

// Walks out from `start` to transparent pixels and in to the interior plateau, then sums the
// alpha over the transition (one pixel of margin each way).
Miss MeasureProfile(const AlphaPlane& alpha, const Side& side, int32_t fixed, int32_t start,
                    int interior, EdgePoint& out) {
    const Profile profile{
        side.columns ? alpha.Row(0) + 4 * static_cast<size_t>(fixed) : alpha.Row(fixed),
        side.columns ? alpha.RowStep() : 4, side.columns ? alpha.height() : alpha.width()};
    const auto at = [&profile](int32_t v) { return profile.At(v); };
    const int inward = side.inward;

    int32_t outer = -1;
    int32_t inner = -1;
    Miss miss = Walk(
        profile, start, inward, true, interior, [](int a) { return a <= kBackgroundAlpha; }, outer);
    if (miss == Miss::kNone) {
        miss = Walk(
            profile, start, inward, false, interior,
            [interior](int a) { return std::abs(a - interior) <= kPlateauTolerance; }, inner);
    }
    if (miss != Miss::kNone) return miss;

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
    while (fg != inner && at(fg) < alpha.threshold()) fg += inward;
    out.reach = (out.v - (fg + 0.5)) * inward;
    out.clear = true;
    out.inlier = false;
    return Miss::kNone;
}

// Samples every `step`-th column (row) between the pixel-level corners; step 0 picks the step
// that gives about kMaxProfilesPerSide places.
void MeasureSideEvery(const AlphaPlane& alpha, int interior, int32_t wantedStep, Side& side) {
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

}  // namespace

// A side that lost most of its places (to the border, say) is sampled again at every column:
// what is left of it may be a short stretch.
void MeasureSide(const AlphaPlane& alpha, int interior, Side& side) {
    MeasureSideEvery(alpha, interior, 0, side);
    if (side.step == 1.0 || 2 * side.points.size() >= static_cast<size_t>(side.candidates)) return;
    side.points.clear();
    side.candidates = side.border = side.otherAlpha = side.noEdge = 0;
    MeasureSideEvery(alpha, interior, 1, side);
}

bool InteriorAlpha(const AlphaPlane& alpha, const Point2d q[4], double orientation, int& level) {
    const Point2d c{0.25 * (q[0].x + q[1].x + q[2].x + q[3].x),
                    0.25 * (q[0].y + q[1].y + q[2].y + q[3].y)};
    std::vector<double> samples;
    for (double shrink : kInteriorShrink) {
        Point2d s[4];
        double minX = kUnbounded, maxX = -kUnbounded, minY = kUnbounded, maxY = -kUnbounded;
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
                const Point2d p{x + 0.5, y + 0.5};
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

}  // namespace tfx::detail
