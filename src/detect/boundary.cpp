/*
 * Finds the foreground regions of an alpha frame and returns the outline of the largest, joined by
 * outlines of nearby sizable regions. ExtractBoundary derives limits from the frame size and hands
 * the frame to an Extractor. The Extractor scans rows in raster order; each unvisited foreground
 * pixel starts a region, which Fill marks in a visited bit plane and counts, and Trace then walks
 * its outer edge. At most sixteen regions, the largest by pixel count, are kept, and Select merges
 * the chosen outlines into the caller's list. An outline past the point limit aborts the run
 * through an exception that becomes kBoundaryTooLong.
 */
#include "detect/boundary.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "detect/alpha_scan.h"

namespace tfx {
namespace {

// Regions kept at once; Select's fixed arrays are sized by it.
constexpr size_t kMaxRegions = 16;

struct Offset {
    int32_t dx;
    int32_t dy;
};

// Clockwise on screen, starting west.
constexpr Offset kNeighbourOffsets[8] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1},
                                         {1, 0},  {1, 1},   {0, 1},  {-1, 1}};

// A horizontal run of foreground pixels on row y, columns l through r inclusive.
struct Span {
    int32_t l;
    int32_t r;
    int32_t y;
};

// Thrown from Trace and caught only in ExtractBoundaryWithLimits, so it unwinds the whole
// extraction.
class BoundaryTooLong {};

// One bit per pixel, rows padded to whole 64-bit words.
class BitPlane {
public:
    BitPlane() = default;
    // Rounds each row up to whole words, e.g. width 100 takes two; bits past the width stay clear.
    void Allocate(int32_t width, int32_t height) {
        wordsPerRow_ = (static_cast<size_t>(width) + 63) / 64;
        bits_.assign(wordsPerRow_ * static_cast<size_t>(height), 0);
    }
    bool allocated() const { return !bits_.empty(); }

    uint64_t* Row(int32_t y) { return bits_.data() + wordsPerRow_ * static_cast<size_t>(y); }
    size_t wordsPerRow() const { return wordsPerRow_; }

    static bool Test(const uint64_t* row, int32_t x) { return (row[x >> 6] >> (x & 63)) & 1u; }
    static void Set(uint64_t* row, int32_t x) { row[x >> 6] |= uint64_t{1} << (x & 63); }
    static void Clear(uint64_t* row, int32_t x) { row[x >> 6] &= ~(uint64_t{1} << (x & 63)); }

    // Sets bits l through r inclusive: lo keeps bits from l upward in its word, hi keeps bits up
    // to r. For example, l=3 and r=70 set bits 3..63 of word 0 and bits 0..6 of word 1.
    static void SetRun(uint64_t* row, int32_t l, int32_t r) {
        const int32_t wl = l >> 6;
        const int32_t wr = r >> 6;
        const uint64_t lo = ~uint64_t{0} << (l & 63);
        const uint64_t hi = ~uint64_t{0} >> (63 - (r & 63));
        if (wl == wr) {
            row[wl] |= lo & hi;
            return;
        }
        row[wl] |= lo;
        for (int32_t w = wl + 1; w < wr; ++w) row[w] = ~uint64_t{0};
        row[wr] |= hi;
    }

    // First clear bit in [x, end), or end.
    static int32_t FindClear(const uint64_t* row, int32_t x, int32_t end) {
        // Shifting out the bits below x lets countr_zero give the distance to the next clear bit.
        // A clear bit past end is clipped to end, and a full word moves x to the next word's
        // start.
        while (x < end) {
            const uint64_t free = ~row[x >> 6] >> (x & 63);
            if (free) return std::min(end, x + std::countr_zero(free));
            x = (x | 63) + 1;
        }
        return end;
    }

private:
    size_t wordsPerRow_ = 0;
    std::vector<uint64_t> bits_;
};

class Extractor {
public:
    // stepLimit_ bounds one trace at four steps per pixel plus a margin; stackCap_ is at least
    // one, so a span can always be pushed.
    Extractor(const AlphaPlane& alpha, const detail::BoundaryLimits& limits)
        : alpha_(alpha),
          limits_(limits),
          stepLimit_(4 * static_cast<uint64_t>(alpha.width()) *
                         static_cast<uint64_t>(alpha.height()) +
                     16),
          stackCap_(std::max<size_t>(limits.fillStackCap, 1)) {}

    // When no foreground pixel exists, this returns kBoundaryNoForeground and leaves out
    // untouched.
    int32_t Run(PointList& out) {
        visited_.Allocate(alpha_.width(), alpha_.height());
        Scan();
        if (regions_.empty()) return kBoundaryNoForeground;
        Select(out);
        return kBoundaryFound;
    }

private:
    // Starts come in raster order, so each is its region's topmost, leftmost pixel, with a west
    // neighbour that is background or off the frame; Trace relies on this. Claimed pixels are
    // skipped run by run, so each region is filled once.
    void Scan() {
        const int32_t w = alpha_.width();
        for (int32_t y = 0; y < alpha_.height(); ++y) {
            const uint8_t* row = alpha_.Row(y);
            const uint64_t* seen = visited_.Row(y);
            int32_t x = 0;
            for (;;) {
                x = alpha_.FindFg(row, x, w);
                if (x >= w) break;
                if (BitPlane::Test(seen, x)) {
                    x = BitPlane::FindClear(seen, x, w);
                    continue;
                }
                AddRegion(x, y);
            }
        }
    }

    void AddRegion(int32_t x, int32_t y) {
        // Filling comes first, so a region is marked visited even when it is then dropped.
        const uint64_t count = Fill(x, y);
        const bool full = regions_.size() >= kMaxRegions;
        // Among equal counts the region found last goes first, so a newcomer must be larger.
        const bool kept = !full || count > smallestCount_;
        // A dropped region large enough to outgrow maxContourPoints is still traced, so an
        // over-long outline aborts the run whether or not the region is kept. Smaller dropped
        // regions skip the trace.
        if (!kept && count < limits_.traceDroppedFrom) return;
        Trace(x, y);
        if (!kept) {
            // Swapping with an empty list frees the dropped outline's memory instead of only
            // clearing it.
            PointList().swap(contour_);
            return;
        }
        BoundaryComponent c{};
        c.points = std::move(contour_);
        contour_ = PointList();
        c.pixelCount = count;
        // Trace always stores the start pixel, so front() exists; Select uses the box as a cheap
        // distance filter.
        c.minX = c.maxX = c.points.front().x;
        c.minY = c.maxY = c.points.front().y;
        for (const Point2d& p : c.points) {
            c.minX = std::min(c.minX, p.x);
            c.maxX = std::max(c.maxX, p.x);
            c.minY = std::min(c.minY, p.y);
            c.maxY = std::max(c.maxY, p.y);
        }
        regions_.push_back(std::move(c));
        // With seventeen regions the smallest goes; `<=` picks the last found among equal counts.
        if (regions_.size() > kMaxRegions) {
            size_t drop = 0;
            for (size_t i = 1; i < regions_.size(); ++i) {
                if (regions_[i].pixelCount <= regions_[drop].pixelCount) drop = i;
            }
            regions_.erase(regions_.begin() + static_cast<std::ptrdiff_t>(drop));
        }
        if (regions_.size() == kMaxRegions) {
            smallestCount_ = regions_[0].pixelCount;
            for (const BoundaryComponent& r : regions_) {
                smallestCount_ = std::min(smallestCount_, r.pixelCount);
            }
        }
    }

    // Moore-neighbour tracing, clockwise on screen, from the region's first pixel in raster order.
    void Trace(int32_t sx, int32_t sy) {
        contour_.clear();
        contour_.push_back({static_cast<double>(sx), static_cast<double>(sy)});
        int32_t px = sx;
        int32_t py = sy;
        // The initial backtrack is the start's west neighbour, known to be background.
        int32_t bx = sx - 1;
        int32_t by = sy;
        int first = -1;
        // The cap ends the walk even if neither stop test is met.
        for (uint64_t steps = 0; steps < stepLimit_; ++steps) {
            int d0 = 0;
            // d0 is the backtrack's direction from the current pixel; the search turns clockwise
            // from the next direction and takes the first foreground neighbour.
            for (int d = 0; d < 8; ++d) {
                if (px + kNeighbourOffsets[d].dx == bx && py + kNeighbourOffsets[d].dy == by) {
                    d0 = d;
                    break;
                }
            }
            int dir = -1;
            for (int k = 1; k <= 8; ++k) {
                const int i = (d0 + k) & 7;
                if (alpha_.FgAt(px + kNeighbourOffsets[i].dx, py + kNeighbourOffsets[i].dy)) {
                    dir = i;
                    break;
                }
            }
            // No foreground neighbour means an isolated pixel: for a lone pixel at (5, 5) the
            // outline is just (5, 5).
            if (dir < 0) break;
            // The walk stops on leaving the start a second time in the direction it first left it.
            if (px == sx && py == sy) {
                if (first < 0) {
                    first = dir;
                } else if (dir == first) {
                    break;
                }
            }
            // The new backtrack is the direction checked just before dir, which was background;
            // when dir is d0 + 1, it is the old backtrack.
            const Offset back = kNeighbourOffsets[(dir + 7) & 7];
            bx = px + back.dx;
            by = py + back.dy;
            px += kNeighbourOffsets[dir].dx;
            py += kNeighbourOffsets[dir].dy;
            // The walk also stops on re-entering the start from its original west backtrack.
            if (px == sx && py == sy && bx == sx - 1 && by == sy) break;
            if (contour_.size() >= limits_.maxContourPoints) throw BoundaryTooLong();
            contour_.push_back({static_cast<double>(px), static_cast<double>(py)});
        }
    }

    // Marks and counts the 8-connected region of (x0, y0) span by span.
    uint64_t Fill(int32_t x0, int32_t y0) {
        // The start's run is claimed first. Popping a span claims every unvisited run touching it
        // in the rows above and below; parked spans are resumed until none remain, and count_ ends
        // as the region's pixel count.
        count_ = 0;
        stack_.clear();
        // x0 is the left end of its run, so only the right end is searched.
        const int32_t r0 = alpha_.FindBg(alpha_.Row(y0), x0 + 1, alpha_.width()) - 1;
        Claim(x0, r0, y0);
        for (;;) {
            while (!stack_.empty()) {
                const Span s = stack_.back();
                stack_.pop_back();
                if (s.y > 0) ScanNeighbourRow(s, s.y - 1);
                if (s.y + 1 < alpha_.height()) ScanNeighbourRow(s, s.y + 1);
            }
            if (!pendingAny_) break;
            ResumePending();
        }
        return count_;
    }

    void ScanNeighbourRow(const Span& s, int32_t y) {
        const uint8_t* row = alpha_.Row(y);
        const uint64_t* seen = visited_.Row(y);
        // Checking one column past each end makes diagonal contact join the region (8-connected):
        // span 10..20 checks columns 9..21.
        int32_t x = std::max(s.l - 1, 0);
        const int32_t end = std::min(s.r + 2, alpha_.width());
        while (x < end) {
            if (BitPlane::Test(seen, x)) {
                x = BitPlane::FindClear(seen, x, end);
                continue;
            }
            if (!alpha_.Fg(row, x)) {
                x = alpha_.FindFg(row, x + 1, end);
                continue;
            }
            // Runs are claimed whole, so an unclaimed pixel starts or continues an unclaimed run.
            int32_t l = x;
            while (l > 0 && alpha_.Fg(row, l - 1)) --l;
            const int32_t r = alpha_.FindBg(row, x + 1, alpha_.width()) - 1;
            Claim(l, r, y);
            // r + 1 is background or past the row, so scanning resumes at r + 2.
            x = r + 2;
        }
    }

    void Claim(int32_t l, int32_t r, int32_t y) {
        // Marking before pushing stops any later scan from claiming the run again. With the stack
        // at stackCap_, the span is parked as one bit at its left end in pending_, which is
        // allocated on first need, and the range of parked rows is widened.
        BitPlane::SetRun(visited_.Row(y), l, r);
        count_ += static_cast<uint64_t>(r - l + 1);
        if (stack_.size() < stackCap_) {
            stack_.push_back({l, r, y});
            return;
        }
        if (!pending_.allocated()) pending_.Allocate(alpha_.width(), alpha_.height());
        BitPlane::Set(pending_.Row(y), l);
        if (!pendingAny_) {
            pendingAny_ = true;
            pendingMinY_ = pendingMaxY_ = y;
        } else {
            pendingMinY_ = std::min(pendingMinY_, y);
            pendingMaxY_ = std::max(pendingMaxY_, y);
        }
    }

    // Moves parked spans (marked by their left end) back onto the stack, as many as fit.
    void ResumePending() {
        // Each parked bit is cleared as its span is pushed, and the right end is found again from
        // the alpha row. A full stack leaves pendingMinY_ at the current row, so Fill's next call
        // resumes there.
        pendingAny_ = false;
        const size_t words = pending_.wordsPerRow();
        for (int32_t y = pendingMinY_; y <= pendingMaxY_; ++y) {
            uint64_t* bits = pending_.Row(y);
            for (size_t wi = 0; wi < words; ++wi) {
                while (bits[wi]) {
                    if (stack_.size() >= stackCap_) {
                        pendingAny_ = true;
                        pendingMinY_ = y;
                        return;
                    }
                    const int32_t l = static_cast<int32_t>(wi * 64) + std::countr_zero(bits[wi]);
                    BitPlane::Clear(bits, l);
                    const int32_t r = alpha_.FindBg(alpha_.Row(y), l + 1, alpha_.width()) - 1;
                    stack_.push_back({l, r, y});
                }
            }
        }
    }

    static bool ContoursWithin(const PointList& a, const PointList& b, double reach2) {
        // This compares every point pair; Select calls it only after the bounding-box gap is
        // within reach.
        for (const Point2d& p : a) {
            for (const Point2d& q : b) {
                const double dx = p.x - q.x;
                const double dy = p.y - q.y;
                if (dx * dx + dy * dy <= reach2) return true;
            }
        }
        return false;
    }

    void Select(PointList& out) {
        // Stable, largest first; at most sixteen records.
        const size_t n = regions_.size();
        // Insertion sort into order: only strictly smaller entries move, so ties keep scan order.
        size_t order[kMaxRegions];
        for (size_t i = 0; i < n; ++i) {
            size_t j = i;
            while (j > 0 && regions_[order[j - 1]].pixelCount < regions_[i].pixelCount) {
                order[j] = order[j - 1];
                --j;
            }
            order[j] = i;
        }
        uint8_t chosen[kMaxRegions] = {};
        // The largest region is always chosen; n is at least one because Run returned earlier
        // otherwise.
        chosen[0] = 1;
        if (n > 1) {
            const double c0 = static_cast<double>(regions_[order[0]].pixelCount);
            // A region joins when it has at least a tenth of the largest's pixels and lies within
            // reach of a chosen outline; e.g. 10000 pixels give reach 30 and a minimum of 1000
            // pixels.
            const double reach = 0.3 * std::sqrt(c0);
            const double minSize = 0.1 * c0;
            // Later passes let regions join through ones added before them, up to four passes; a
            // pass adding none ends the search.
            for (int pass = 0; pass < 4; ++pass) {
                int added = 0;
                for (size_t i = 1; i < n; ++i) {
                    if (chosen[i]) continue;
                    const BoundaryComponent& ri = regions_[order[i]];
                    if (minSize > static_cast<double>(ri.pixelCount)) continue;
                    for (size_t k = 0; k < n; ++k) {
                        if (!chosen[k] || k == i) continue;
                        const BoundaryComponent& rk = regions_[order[k]];
                        // These are the gaps between bounding boxes, zero where the boxes overlap.
                        // Their length is a lower bound on the point distance, so a larger gap
                        // skips the pairwise test.
                        double gx = std::max(ri.minX - rk.maxX, rk.minX - ri.maxX);
                        double gy = std::max(ri.minY - rk.maxY, rk.minY - ri.maxY);
                        if (gx < 0.0) gx = 0.0;
                        if (gy < 0.0) gy = 0.0;
                        if (std::sqrt(gx * gx + gy * gy) > reach) continue;
                        if (ContoursWithin(rk.points, ri.points, reach * reach)) {
                            chosen[i] = 1;
                            ++added;
                            break;
                        }
                    }
                }
                if (added == 0) break;
            }
        }
        size_t total = 0;
        for (size_t i = 0; i < n; ++i) {
            if (chosen[i]) total += regions_[order[i]].points.size();
        }
        out.reserve(total);
        for (size_t i = 0; i < n; ++i) {
            if (!chosen[i]) continue;
            const PointList& pts = regions_[order[i]].points;
            // Outlines are appended whole, largest region first.
            out.insert(out.end(), pts.begin(), pts.end());
        }
    }

    const AlphaPlane& alpha_;
    const detail::BoundaryLimits limits_;
    const uint64_t stepLimit_;
    const size_t stackCap_;
    BitPlane visited_;
    BitPlane pending_;
    bool pendingAny_ = false;
    int32_t pendingMinY_ = 0;
    int32_t pendingMaxY_ = 0;
    std::vector<Span> stack_;
    uint64_t count_ = 0;
    PointList contour_;
    std::vector<BoundaryComponent> regions_;
    uint64_t smallestCount_ = 0;
};

}  // namespace

namespace detail {

BoundaryLimits DefaultBoundaryLimits(int32_t width, int32_t height) {
    // Negative sizes count as zero. A 3840 by 2160 frame has 8294400 pixels, and their 256th part,
    // 32400, is below the floor, so the cap is 65536 spans.
    const uint64_t pixels =
        static_cast<uint64_t>(std::max(width, 0)) * static_cast<uint64_t>(std::max(height, 0));
    BoundaryLimits limits{};
    limits.maxContourPoints = 16777216;  // 2^24
    // A trace enters a pixel at most once per background neighbour, so a region with fewer
    // pixels than an eighth of the limit cannot outgrow it and need not be traced when dropped.
    limits.traceDroppedFrom = limits.maxContourPoints / 8;
    // About 0.05 bytes per pixel: enough for any ordinary shape, bounded for adversarial ones.
    limits.fillStackCap = std::max<size_t>(size_t{1} << 16, static_cast<size_t>(pixels / 256));
    return limits;
}

int32_t ExtractBoundaryWithLimits(const uint8_t* pixels, int32_t width, int32_t height,
                                  uint32_t rowPixels, int32_t threshold,
                                  const BoundaryLimits& limits, PointList& out) {
    // Clearing first means no return leaves earlier points in out. Sizes of zero or less return
    // before any pixel is read. Only BoundaryTooLong is caught; other exceptions, such as
    // std::bad_alloc, pass through.
    out.clear();
    if (width <= 0 || height <= 0) return kBoundaryNoForeground;
    const AlphaPlane alpha(pixels, width, height, rowPixels, threshold);
    Extractor extractor(alpha, limits);
    try {
        return extractor.Run(out);
    } catch (const BoundaryTooLong&) {
        out.clear();
        return kBoundaryTooLong;
    }
}

}  // namespace detail

int32_t ExtractBoundary(const uint8_t* pixels, int32_t width, int32_t height, uint32_t rowPixels,
                        int32_t threshold, PointList& out) {
    return detail::ExtractBoundaryWithLimits(pixels, width, height, rowPixels, threshold,
                                             detail::DefaultBoundaryLimits(width, height), out);
}

}  // namespace tfx
