/*
 * Finds foreground regions and judges tracked quadrilaterals. FindForegroundRegions labels
 * 8-connected runs of alpha at or above a threshold with a union-find over the runs, then sums the
 * runs into regions sorted largest first. SuspectJudge takes frames in increasing order.
 * JudgeTrack checks each tracked quadrilateral for corners on the border, jumps against motion
 * predicted from the last two tracked frames, degenerate shapes and a second sizeable region, then
 * keeps it as the new reference. Judge holds transparent frames that follow a track until the next
 * track or Finish settles them.
 */
#include "frame_warnings.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tfx {
namespace {

// One horizontal stretch of foreground in row y, from left to right inclusive; its index in the
// runs vector is its node in the union-find.
struct Run {
    int32_t y;
    int32_t left;
    int32_t right;
};

// Path halving: each step points a node at its grandparent, which keeps trees shallow without
// recursion.
uint32_t Root(std::vector<uint32_t>& parent, uint32_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::string PointText(const Point2d& p) {
    return "(" + Number(p.x) + ", " + Number(p.y) + ")";
}

double Distance(const Point2d& a, const Point2d& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

double ShortestSide(const CornerQuad& q) {
    double shortest = Distance(q.p[0], q.p[1]);
    for (int k = 1; k < kCornerCount; ++k) {
        shortest = std::min(shortest, Distance(q.p[k], q.p[(k + 1) % kCornerCount]));
    }
    return shortest;
}

double LongestSide(const CornerQuad& q) {
    double longest = 0;
    for (int k = 0; k < kCornerCount; ++k) {
        longest = std::max(longest, Distance(q.p[k], q.p[(k + 1) % kCornerCount]));
    }
    return longest;
}

// Shoelace formula. For a quadrilateral whose sides cross, the parts of opposite sign cancel, so
// the result is smaller than the area enclosed.
double Area(const CornerQuad& q) {
    double twice = 0;
    for (int k = 0; k < kCornerCount; ++k) {
        const Point2d& a = q.p[k];
        const Point2d& b = q.p[(k + 1) % kCornerCount];
        twice += a.x * b.y - b.x * a.y;
    }
    return std::fabs(twice) / 2;
}

double Cross(const Point2d& o, const Point2d& a, const Point2d& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Segments ab and cd cross at a point inside both.
bool Crosses(const Point2d& a, const Point2d& b, const Point2d& c, const Point2d& d) {
    const double d1 = Cross(c, d, a);
    const double d2 = Cross(c, d, b);
    const double d3 = Cross(a, b, c);
    const double d4 = Cross(a, b, d);
    // The signs are strict, so sides that only touch at an end point, or that lie on one line, do
    // not count as crossing.
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

bool Inside(const CornerQuad& q, double x, double y) {
    bool inside = false;
    for (int k = 0, j = kCornerCount - 1; k < kCornerCount; j = k++) {
        const double yk = q.p[k].y;
        const double yj = q.p[j].y;
        // Even-odd ray test towards +x. The first condition makes yk and yj differ, so the
        // division never divides by zero; a point exactly on a side may fall either way.
        if ((yk > y) != (yj > y) && x < (q.p[j].x - q.p[k].x) * (y - yk) / (yj - yk) + q.p[k].x) {
            inside = !inside;
        }
    }
    return inside;
}

// The region the detector most likely answered for: the one the quadrilateral's bounds cover
// most, the larger on a tie.
size_t TrackedRegion(const std::vector<ForegroundRegion>& regions, const CornerQuad& q) {
    double qx0 = q.p[0].x, qx1 = q.p[0].x, qy0 = q.p[0].y, qy1 = q.p[0].y;
    for (const Point2d& p : q.p) {
        qx0 = std::min(qx0, p.x);
        qx1 = std::max(qx1, p.x);
        qy0 = std::min(qy0, p.y);
        qy1 = std::max(qy1, p.y);
    }
    size_t best = 0;
    // Starting below zero lets the first region win even when no region overlaps. A later region
    // has to overlap strictly more, so on a tie the earlier one is kept, and that one is the
    // larger because regions come largest first.
    double bestOverlap = -1;
    for (size_t i = 0; i < regions.size(); ++i) {
        const ForegroundRegion& r = regions[i];
        // Region bounds are inclusive pixel indices, so +1 turns maxX and maxY into the far pixel
        // edge, to be compared with corner coordinates.
        const double w = std::min(qx1, r.maxX + 1.0) - std::max(qx0, static_cast<double>(r.minX));
        const double h = std::min(qy1, r.maxY + 1.0) - std::max(qy0, static_cast<double>(r.minY));
        const double overlap = w > 0 && h > 0 ? w * h : 0;
        if (overlap > bestOverlap) {
            best = i;
            bestOverlap = overlap;
        }
    }
    return best;
}

}  // namespace

std::vector<ForegroundRegion> FindForegroundRegions(const FrameBuffer& frame, int32_t threshold,
                                                    size_t limit, size_t alphaByte) {
    // Where alpha sits in a pixel read as one little- or big-endian word.
    const unsigned alphaShift = std::endian::native == std::endian::little
                                    ? 8u * static_cast<unsigned>(alphaByte)
                                    : 8u * (3u - static_cast<unsigned>(alphaByte));
    // Runs of foreground per row, joined to the runs of the row above that touch them, corners
    // included.
    std::vector<Run> runs;
    // parent[i] is the union-find link of runs[i]; a run is a root when it links to itself.
    std::vector<uint32_t> parent;
    // previousBegin..previousEnd is the index range in runs of the row above; for the first row
    // the range is empty.
    size_t previousBegin = 0;
    size_t previousEnd = 0;
    for (int32_t y = 0; y < frame.height; ++y) {
        const uint8_t* row = frame.Row(y);
        const size_t begin = runs.size();
        // above only moves forward, because the runs of both rows are in increasing x, so the row
        // above is scanned about once per row.
        size_t above = previousBegin;
        // Runs open and close at the changes of state; spans of sixteen pixels that all keep
        // the state are passed in one step, a test the compiler does without branches.
        constexpr int32_t kSpan = 16;
        bool inRun = false;
        int32_t left = 0;
        auto closeRun = [&](int32_t right) {
            const auto index = static_cast<uint32_t>(runs.size());
            runs.push_back({y, left, right});
            parent.push_back(index);
            while (above < previousEnd && runs[above].right < left - 1) ++above;
            // The extra pixel on each side joins diagonal neighbours: a run above that ends at x 9
            // joins one below that starts at x 10.
            for (size_t a = above; a < previousEnd && runs[a].left <= right + 1; ++a) {
                const uint32_t ra = Root(parent, static_cast<uint32_t>(a));
                const uint32_t rb = Root(parent, index);
                // Linking the larger index under the smaller keeps the earliest run as the root,
                // which the region pass below depends on.
                if (ra != rb) parent[std::max(ra, rb)] = std::min(ra, rb);
            }
        };
        for (int32_t x = 0; x < frame.width;) {
            if (x + kSpan <= frame.width) {
                int count = 0;
                const uint8_t* span = row + 4 * static_cast<size_t>(x);
                for (int32_t k = 0; k < kSpan; ++k) {
                    uint32_t pixel;
                    std::memcpy(&pixel, span + 4 * k, 4);
                    // alphaShift picks the same byte that row[4 * x + alphaByte] reads below: for
                    // alphaByte 0, the shift is 0 on a little-endian host and 24 on a big-endian
                    // one.
                    const uint32_t alpha = (pixel >> alphaShift) & 0xFFu;
                    count += static_cast<int32_t>(alpha) >= threshold;
                }
                // All 16 pixels on inside a run, or all off outside one, means no run opens or
                // closes in the span. Otherwise, or when fewer than 16 pixels remain, the loop
                // below walks pixel by pixel, up to the span's end at most.
                if (count == (inRun ? kSpan : 0)) {
                    x += kSpan;
                    continue;
                }
            }
            const int32_t end = std::min(frame.width, x + kSpan);
            for (; x < end; ++x) {
                // A threshold of 0 or less makes every pixel foreground; one above 255 makes none.
                const bool on = row[4 * x + alphaByte] >= threshold;
                if (on && !inRun) left = x;
                if (!on && inRun) closeRun(x - 1);
                inRun = on;
            }
        }
        if (inRun) closeRun(frame.width - 1);
        // The check comes after each whole row, so runs can pass the limit by at most one row's
        // runs before the frame is given up as noise.
        if (runs.size() > kMaxForegroundRuns) return {};
        previousBegin = begin;
        previousEnd = runs.size();
    }
    // A root is its region's first run in raster order, so regions appear in that order.
    constexpr uint32_t kNone = UINT32_MAX;
    std::vector<uint32_t> regionOf(runs.size(), kNone);
    std::vector<ForegroundRegion> regions;
    for (size_t i = 0; i < runs.size(); ++i) {
        const uint32_t root = Root(parent, static_cast<uint32_t>(i));
        const Run& run = runs[i];
        if (regionOf[root] == kNone) {
            regionOf[root] = static_cast<uint32_t>(regions.size());
            // The fields are pixels, minX, minY, maxX and maxY. minY is set only here, since the
            // first run met has the smallest y.
            regions.push_back({0, run.left, run.y, run.right, run.y});
        }
        ForegroundRegion& region = regions[regionOf[root]];
        region.pixels += static_cast<uint64_t>(run.right - run.left + 1);
        region.minX = std::min(region.minX, run.left);
        region.maxX = std::max(region.maxX, run.right);
        region.maxY = std::max(region.maxY, run.y);
    }
    // stable_sort keeps raster order among regions of equal size.
    std::stable_sort(
        regions.begin(), regions.end(),
        [](const ForegroundRegion& a, const ForegroundRegion& b) { return a.pixels > b.pixels; });
    if (regions.size() > limit) regions.resize(limit);
    return regions;
}

bool IsFullyTransparent(const FrameBuffer& frame) {
    for (int32_t y = 0; y < frame.height; ++y) {
        const uint8_t* row = frame.Row(y);
        uint8_t any = 0;
        // ORs the alpha bytes, byte 0 of each host-layout pixel; the result is tested once per
        // row.
        for (int32_t x = 0; x < frame.width; ++x) any |= row[4 * x];
        if (any != 0) return false;
    }
    return true;
}

SuspectJudge::SuspectJudge(int32_t width, int32_t height) : width_(width), height_(height) {}

void SuspectJudge::JudgeTrack(const CornerQuad& q, int64_t frame,
                              const std::vector<ForegroundRegion>& regions,
                              std::vector<SuspectNote>& out) {
    std::string border;
    for (int k = 0; k < kCornerCount; ++k) {
        const double x = q.p[k].x;
        const double y = q.p[k].y;
        // With kBorderMargin at 0, a corner counts when x ≤ 0, y ≤ 0, x ≥ width or y ≥ height.
        if (x <= kBorderMargin || y <= kBorderMargin || x >= width_ - kBorderMargin ||
            y >= height_ - kBorderMargin) {
            border += (border.empty() ? "" : ", ") + std::string(kCornerLabels[k]) + " at " +
                      PointText(q.p[k]);
        }
    }
    if (!border.empty()) {
        out.push_back(
            {SuspectKind::kBorder, 0, 0.0, "corner on or outside the frame's border: " + border});
    }

    // Each corner against where the last two tracked frames' motion, kept up, puts it: steady
    // motion and turning pass, another region or corners that lost their names do not.
    bool jumped = false;
    if (last_) {
        const bool moving = previous_.has_value();
        // Example: a last shortest side of 200 px allows 20 px when the motion is known, and 100
        // px on the first step.
        const double limit =
            (moving ? kJumpSideFraction : kFirstStepSideFraction) * ShortestSide(*last_);
        // ahead scales the last step by the frame gaps. Tracked frames 10 and 12 followed by frame
        // 13 give 1 / 2, so each corner is predicted half of its last move beyond its last place.
        // This relies on strictly increasing frame numbers, which keep the divisor positive.
        const double ahead = moving ? static_cast<double>(frame - lastFrame_) /
                                          static_cast<double>(lastFrame_ - previousFrame_)
                                    : 0.0;
        std::string moved;
        double most = 0;
        for (int k = 0; k < kCornerCount; ++k) {
            const Point2d& a = last_->p[k];
            Point2d predicted = a;
            if (moving) {
                predicted.x += (a.x - previous_->p[k].x) * ahead;
                predicted.y += (a.y - previous_->p[k].y) * ahead;
            }
            const double d = Distance(predicted, q.p[k]);
            if (d > limit) {
                moved += (moved.empty() ? "" : ", ") + std::string(kCornerLabels[k]);
                most = std::max(most, d);
            }
        }
        if (!moved.empty()) {
            jumped = true;
            const std::string from = moving ? "where frames " + std::to_string(previousFrame_) +
                                                  " and " + std::to_string(lastFrame_) + " put it"
                                            : "where it was in frame " + std::to_string(lastFrame_);
            out.push_back({SuspectKind::kJump, 0, 0.0,
                           "corner " + moved + " up to " + Number(most) + " px from " + from +
                               ", more than " + Number(limit) + " px (" +
                               (moving ? "a tenth" : "half") + " of the shortest side)"});
        }
    }

    const double area = Area(q);
    const double longest = LongestSide(q);
    // Example: a longest side of 100 px needs at least 100 square px of area.
    if (area < kMinArea || area < kSliverAreaFraction * longest * longest) {
        out.push_back({SuspectKind::kDegenerate, 0, 0.0,
                       "quadrilateral area near zero: " + Number(area) + " square px"});
    } else if (Crosses(q.p[0], q.p[1], q.p[2], q.p[3]) || Crosses(q.p[1], q.p[2], q.p[3], q.p[0])) {
        out.push_back({SuspectKind::kDegenerate, 0, 0.0, "quadrilateral sides cross"});
    }

    if (regions.size() > 1) {
        const size_t tracked = TrackedRegion(regions, q);
        const double trackedPixels = static_cast<double>(regions[tracked].pixels);
        for (size_t r = 0; r < regions.size(); ++r) {
            const ForegroundRegion& other = regions[r];
            // Pieces inside the quadrilateral belong to the tracked shape.
            const double cx = (other.minX + other.maxX + 1) / 2.0;
            const double cy = (other.minY + other.maxY + 1) / 2.0;
            // cx and cy are the centre of the inclusive bounds in corner coordinates: minX 10 and
            // maxX 19 give 15.0.
            if (r == tracked ||
                static_cast<double>(other.pixels) < kSecondRegionFraction * trackedPixels ||
                Inside(q, cx, cy)) {
                continue;
            }
            const double percent = 100.0 * static_cast<double>(other.pixels) / trackedPixels;
            out.push_back({SuspectKind::kSecondRegion, 0, 0.0,
                           "second foreground region of " + std::to_string(other.pixels) + " px (" +
                               Number(percent) + "% of the tracked one) at " +
                               PointText({cx, cy})});
            // Only the first region that qualifies is reported, and it is the largest because
            // regions come largest first.
            break;
        }
    }

    // A jump restarts the motion: the frame after it is measured from this one alone.
    previous_ = jumped ? std::nullopt : last_;
    // previousFrame_ moves on even after a jump; it is read again only once previous_ holds a
    // quadrilateral, which by then belongs to that same frame.
    previousFrame_ = lastFrame_;
    last_ = q;
    lastFrame_ = frame;
}

std::vector<JudgedVerdict> SuspectJudge::Judge(const JudgedFrame& frame) {
    std::vector<JudgedVerdict> settled;
    JudgedVerdict own{frame.frame, frame.slot, {}};
    if (frame.quad) {
        // Waiting frames are settled before JudgeTrack runs, because their note names lastFrame_,
        // which JudgeTrack then moves to this frame.
        for (JudgedVerdict& waiting : waiting_) {
            waiting.notes.push_back({SuspectKind::kEmpty, 0, 0.0,
                                     "fully transparent between tracked frames " +
                                         std::to_string(lastFrame_) + " and " +
                                         std::to_string(frame.frame)});
            settled.push_back(std::move(waiting));
        }
        waiting_.clear();
        JudgeTrack(*frame.quad, frame.frame, frame.regions, own.notes);
        if (frame.outlineDisagrees) {
            own.notes.push_back({SuspectKind::kOutline, 0, 0.0,
                                 "the alpha's outline lies up to " + Number(frame.outlineGap) +
                                     " px from the fitted sides"});
        }
    } else if (frame.transparent && last_) {
        // A transparent frame waits only once some frame has been tracked. Before that, and for
        // any untracked frame that is not transparent, the verdict is settled at once with no
        // notes.
        waiting_.push_back(std::move(own));
        return settled;
    }
    settled.push_back(std::move(own));
    return settled;
}

std::vector<JudgedVerdict> SuspectJudge::Finish() {
    // The moved-from vector is cleared, so the judge holds no waiting frames afterwards.
    std::vector<JudgedVerdict> rest = std::move(waiting_);
    waiting_.clear();
    return rest;
}

std::string FrameListText(const std::vector<int64_t>& frames) {
    std::vector<FrameSpan> spans;
    for (int64_t frame : frames) {
        // Only a frame one past the last span's end extends that span: {3, 7, 8, 9, 12} gives 3,
        // 7-9, 12, and a repeated frame opens a new span.
        if (!spans.empty() && spans.back().last + 1 == frame) {
            spans.back().last = frame;
        } else {
            spans.push_back({frame, frame});
        }
    }
    return FrameSpansText(spans);
}

std::string FrameSpansText(const std::vector<FrameSpan>& spans) {
    std::string text;
    for (const FrameSpan& span : spans) {
        text += (text.empty() ? "" : ", ") + std::to_string(span.first);
        if (span.last > span.first) text += "-" + std::to_string(span.last);
    }
    return text;
}

}  // namespace tfx
