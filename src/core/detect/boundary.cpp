#include "core/detect/boundary.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <vector>

#include "core/detect/alpha_scan.h"

namespace tfx {
namespace {

constexpr size_t kMaxRegions = kMaxRegionSummaries;

struct Offset {
    int32_t dx;
    int32_t dy;
};

// Clockwise on screen, starting west.
constexpr Offset kNeighbourOffsets[8] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1},
                                         {1, 0},  {1, 1},   {0, 1},  {-1, 1}};

class BoundaryTooLong {};

// A region as the sweep sees it: its size and its first pixel in raster order, (y << 32) | x.
struct Region {
    uint64_t count;
    uint64_t start;
};

uint64_t StartKey(int32_t x, int32_t y) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(y)) << 32) | static_cast<uint32_t>(x);
}

// The sixteen regions the retention cap keeps. Dropping the smallest after each new region (of
// equal ones the one found last) keeps the first sixteen in the order (count descending, found
// first), so the order in which regions complete does not matter. A region is found at its
// first pixel in raster order.
class TopRegions {
public:
    static bool Before(const Region& a, const Region& b) {
        return a.count > b.count || (a.count == b.count && a.start < b.start);
    }

    void Offer(const Region& r) {
        if (size_ < kMaxRegions) {
            items_[size_++] = r;
            return;
        }
        size_t worst = 0;
        for (size_t i = 1; i < size_; ++i) {
            if (Before(items_[worst], items_[i])) worst = i;
        }
        if (Before(r, items_[worst])) items_[worst] = r;
    }

    bool Contains(uint64_t start) const {
        for (size_t i = 0; i < size_; ++i) {
            if (items_[i].start == start) return true;
        }
        return false;
    }

    // In list order: largest first, equal sizes in the order found.
    size_t Sorted(Region (&out)[kMaxRegions]) const {
        for (size_t i = 0; i < size_; ++i) {
            size_t j = i;
            while (j > 0 && Before(items_[i], out[j - 1])) {
                out[j] = out[j - 1];
                --j;
            }
            out[j] = items_[i];
        }
        return size_;
    }

private:
    Region items_[kMaxRegions];
    size_t size_ = 0;
};

// Finds the 8-connected regions in one sweep from the top row to the bottom, reading every row
// once and in order: each row's foreground runs are joined to the runs above them that they
// touch, with union-find over the labels of the regions still open. A region whose runs stop is
// complete. Labels are renumbered every row, so memory stays proportional to the row width.
class RegionSweep {
public:
    explicit RegionSweep(const AlphaPlane& alpha) : alpha_(alpha) {}

    template <class Report>
    void Run(Report&& report) {
        for (int32_t y = 0; y < alpha_.height(); ++y) {
            ReadRuns(y);
            Join(y);
            Close(report);
            Renumber();
        }
        // Everything still open ends at the bottom row.
        for (const Region& r : regions_) report(r);
    }

private:
    struct RowRun {
        int32_t l;
        int32_t r;
        uint32_t label;
    };
    static constexpr uint32_t kNone = UINT32_MAX;

    void ReadRuns(int32_t y) {
        cur_.clear();
        const uint8_t* row = alpha_.Row(y);
        const int32_t w = alpha_.width();
        int32_t x = 0;
        for (;;) {
            const int32_t l = alpha_.FindFg(row, x, w);
            if (l >= w) break;
            const int32_t r = alpha_.FindBg(row, l + 1, w) - 1;
            cur_.push_back({l, r, kNone});
            x = r + 2;
        }
    }

    uint32_t Find(uint32_t a) {
        while (parent_[a] != a) {
            parent_[a] = parent_[parent_[a]];
            a = parent_[a];
        }
        return a;
    }

    uint32_t Unite(uint32_t a, uint32_t b) {
        parent_[b] = a;
        regions_[a].count += regions_[b].count;
        regions_[a].start = std::min(regions_[a].start, regions_[b].start);
        return a;
    }

    // Labels 0 .. open-1 are the regions open after the row above; new regions get new labels.
    void Join(int32_t y) {
        open_ = regions_.size();
        parent_.resize(open_);
        for (uint32_t i = 0; i < open_; ++i) parent_[i] = i;
        size_t j = 0;
        for (RowRun& c : cur_) {
            while (j < prev_.size() && prev_[j].r < c.l - 1) ++j;
            uint32_t label = kNone;
            for (size_t k = j; k < prev_.size() && prev_[k].l <= c.r + 1; ++k) {
                const uint32_t root = Find(prev_[k].label);
                if (label == kNone) {
                    label = root;
                } else if (root != label) {
                    label = Unite(label, root);
                }
            }
            if (label == kNone) {
                label = static_cast<uint32_t>(regions_.size());
                regions_.push_back({0, StartKey(c.l, y)});
                parent_.push_back(label);
            }
            regions_[label].count += static_cast<uint64_t>(c.r - c.l + 1);
            c.label = label;
        }
    }

    // Regions open above that no run of this row continues are complete.
    template <class Report>
    void Close(Report& report) {
        state_.assign(regions_.size(), 0);
        for (RowRun& c : cur_) {
            c.label = Find(c.label);
            state_[c.label] = 1;
        }
        for (uint32_t i = 0; i < open_; ++i) {
            const uint32_t root = Find(i);
            if (state_[root] == 0) {
                state_[root] = 2;
                report(regions_[root]);
            }
        }
    }

    void Renumber() {
        renumbered_.clear();
        remap_.assign(regions_.size(), kNone);
        for (RowRun& c : cur_) {
            if (remap_[c.label] == kNone) {
                remap_[c.label] = static_cast<uint32_t>(renumbered_.size());
                renumbered_.push_back(regions_[c.label]);
            }
            c.label = remap_[c.label];
        }
        regions_.swap(renumbered_);
        prev_.swap(cur_);
    }

    const AlphaPlane& alpha_;
    std::vector<RowRun> prev_;
    std::vector<RowRun> cur_;
    std::vector<Region> regions_;
    std::vector<Region> renumbered_;
    std::vector<uint32_t> parent_;
    std::vector<uint32_t> remap_;
    std::vector<uint8_t> state_;
    uint32_t open_ = 0;
};

// A traced region: its contour, its size and the contour's bounds.
struct BoundaryComponent {
    PointList points;
    uint64_t pixelCount;
    double minX;
    double minY;
    double maxX;
    double maxY;
};

class Extractor {
public:
    Extractor(const AlphaPlane& alpha, const detail::BoundaryLimits& limits)
        : alpha_(alpha),
          limits_(limits),
          stepLimit_(4 * static_cast<uint64_t>(alpha.width()) *
                         static_cast<uint64_t>(alpha.height()) +
                     16) {}

    int32_t Run(PointList& out, RegionSummaries* summaries) {
        TopRegions top;
        std::vector<uint64_t> large;  // regions that may outgrow the contour limit
        RegionSweep(alpha_).Run([&](const Region& r) {
            top.Offer(r);
            if (r.count >= limits_.traceDroppedFrom) large.push_back(r.start);
        });
        Region sorted[kMaxRegions];
        const size_t n = top.Sorted(sorted);
        if (n == 0) return kBoundaryNoForeground;
        // A region left out is still traced when it is large enough to outgrow the contour
        // limit: that failure does not depend on which regions are kept.
        for (uint64_t start : large) {
            if (!top.Contains(start)) Trace(start);
        }
        for (size_t i = 0; i < n; ++i) {
            Trace(sorted[i].start);
            BoundaryComponent c{};
            c.points = std::move(contour_);
            contour_ = PointList();
            c.pixelCount = sorted[i].count;
            c.minX = c.maxX = c.points.front().x;
            c.minY = c.maxY = c.points.front().y;
            for (const Point2d& p : c.points) {
                c.minX = std::min(c.minX, p.x);
                c.maxX = std::max(c.maxX, p.x);
                c.minY = std::min(c.minY, p.y);
                c.maxY = std::max(c.maxY, p.y);
            }
            regions_.push_back(std::move(c));
        }
        uint8_t chosen[kMaxRegions] = {};
        Select(out, chosen);
        if (summaries != nullptr) {
            for (size_t i = 0; i < regions_.size(); ++i) {
                const BoundaryComponent& c = regions_[i];
                summaries->items[i] = {c.pixelCount,
                                       static_cast<int32_t>(c.minX),
                                       static_cast<int32_t>(c.minY),
                                       static_cast<int32_t>(c.maxX),
                                       static_cast<int32_t>(c.maxY),
                                       chosen[i] != 0};
            }
            summaries->count = regions_.size();
        }
        return kBoundaryFound;
    }

private:
    // Moore-neighbour tracing, clockwise on screen, from the region's first pixel in raster order.
    void Trace(uint64_t start) {
        const int32_t sx = static_cast<int32_t>(start & 0xFFFFFFFFu);
        const int32_t sy = static_cast<int32_t>(start >> 32);
        contour_.clear();
        contour_.push_back({static_cast<double>(sx), static_cast<double>(sy)});
        int32_t px = sx;
        int32_t py = sy;
        int32_t bx = sx - 1;
        int32_t by = sy;
        int first = -1;
        for (uint64_t steps = 0; steps < stepLimit_; ++steps) {
            int d0 = 0;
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
            if (dir < 0) break;
            if (px == sx && py == sy) {
                if (first < 0) {
                    first = dir;
                } else if (dir == first) {
                    break;
                }
            }
            const Offset back = kNeighbourOffsets[(dir + 7) & 7];
            bx = px + back.dx;
            by = py + back.dy;
            px += kNeighbourOffsets[dir].dx;
            py += kNeighbourOffsets[dir].dy;
            if (px == sx && py == sy && bx == sx - 1 && by == sy) break;
            if (contour_.size() >= limits_.maxContourPoints) throw BoundaryTooLong();
            contour_.push_back({static_cast<double>(px), static_cast<double>(py)});
        }
    }

    // Whether some point of `a` lies within reach of some point of `b`. The answer does not
    // depend on the order of the pairs, so `b` is bucketed in cells at least `reach` wide and
    // each point of `a` meets only the points of the 3 x 3 cells around it.
    bool ContoursWithin(const BoundaryComponent& a, const BoundaryComponent& b, double reach) {
        const double reach2 = reach * reach;
        const PointList& pb = b.points;
        const double spanX = b.maxX - b.minX;
        const double spanY = b.maxY - b.minY;
        // Whole pixels, one wider than the reach; coarser when the box would hold many more
        // cells than points.
        double cell = std::floor(reach) + 1.0;
        const double budget = 4.0 * static_cast<double>(pb.size()) + 64.0;
        while ((spanX / cell + 1.0) * (spanY / cell + 1.0) > budget) cell *= 2.0;
        const size_t nx = static_cast<size_t>(spanX / cell) + 1;
        const size_t ny = static_cast<size_t>(spanY / cell) + 1;
        auto cellOf = [&](const Point2d& p) {
            return static_cast<size_t>((p.y - b.minY) / cell) * nx +
                   static_cast<size_t>((p.x - b.minX) / cell);
        };
        cellStart_.assign(nx * ny + 1, 0);
        for (const Point2d& p : pb) ++cellStart_[cellOf(p) + 1];
        for (size_t i = 1; i < cellStart_.size(); ++i) cellStart_[i] += cellStart_[i - 1];
        cellPoints_.resize(pb.size());
        cellFill_.assign(cellStart_.begin(), cellStart_.end() - 1);
        for (const Point2d& p : pb) cellPoints_[cellFill_[cellOf(p)]++] = p;

        for (const Point2d& p : a.points) {
            const double fx = std::floor((p.x - b.minX) / cell);
            const double fy = std::floor((p.y - b.minY) / cell);
            if (fx < -1.0 || fy < -1.0 || fx > static_cast<double>(nx) ||
                fy > static_cast<double>(ny)) {
                continue;
            }
            const int64_t cx = static_cast<int64_t>(fx);
            const int64_t cy = static_cast<int64_t>(fy);
            for (int64_t y = std::max<int64_t>(cy - 1, 0);
                 y <= std::min<int64_t>(cy + 1, static_cast<int64_t>(ny) - 1); ++y) {
                for (int64_t x = std::max<int64_t>(cx - 1, 0);
                     x <= std::min<int64_t>(cx + 1, static_cast<int64_t>(nx) - 1); ++x) {
                    const size_t c = static_cast<size_t>(y) * nx + static_cast<size_t>(x);
                    for (size_t i = cellStart_[c]; i < cellStart_[c + 1]; ++i) {
                        const double dx = p.x - cellPoints_[i].x;
                        const double dy = p.y - cellPoints_[i].y;
                        if (dx * dx + dy * dy <= reach2) return true;
                    }
                }
            }
        }
        return false;
    }

    // Grouping around the largest region; records are already in list order.
    void Select(PointList& out, uint8_t (&chosen)[kMaxRegions]) {
        const size_t n = regions_.size();
        chosen[0] = 1;
        if (n > 1) {
            const double c0 = static_cast<double>(regions_[0].pixelCount);
            const double reach = 0.3 * std::sqrt(c0);
            const double minSize = 0.1 * c0;
            for (int pass = 0; pass < 4; ++pass) {
                int added = 0;
                for (size_t i = 1; i < n; ++i) {
                    if (chosen[i]) continue;
                    const BoundaryComponent& ri = regions_[i];
                    if (minSize > static_cast<double>(ri.pixelCount)) continue;
                    for (size_t k = 0; k < n; ++k) {
                        if (!chosen[k] || k == i) continue;
                        const BoundaryComponent& rk = regions_[k];
                        double gx = std::max(ri.minX - rk.maxX, rk.minX - ri.maxX);
                        double gy = std::max(ri.minY - rk.maxY, rk.minY - ri.maxY);
                        if (gx < 0.0) gx = 0.0;
                        if (gy < 0.0) gy = 0.0;
                        if (std::sqrt(gx * gx + gy * gy) > reach) continue;
                        if (ContoursWithin(rk, ri, reach)) {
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
            if (chosen[i]) total += regions_[i].points.size();
        }
        out.reserve(total);
        for (size_t i = 0; i < n; ++i) {
            if (chosen[i])
                out.insert(out.end(), regions_[i].points.begin(), regions_[i].points.end());
        }
    }

    const AlphaPlane& alpha_;
    const detail::BoundaryLimits limits_;
    const uint64_t stepLimit_;
    PointList contour_;
    std::vector<BoundaryComponent> regions_;
    std::vector<size_t> cellStart_;
    std::vector<size_t> cellFill_;
    PointList cellPoints_;
};

}  // namespace

namespace detail {

BoundaryLimits DefaultBoundaryLimits() {
    BoundaryLimits limits{};
    limits.maxContourPoints = 16777216;  // 2^24
    // A trace enters a pixel at most once per background neighbour, so a region with fewer
    // pixels than an eighth of the limit cannot outgrow it and need not be traced when dropped.
    limits.traceDroppedFrom = limits.maxContourPoints / 8;
    return limits;
}

int32_t ExtractBoundaryWithLimits(const uint8_t* pixels, int32_t width, int32_t height,
                                  uint32_t rowPixels, int32_t threshold,
                                  const BoundaryLimits& limits, PointList& out,
                                  RegionSummaries* regions) {
    out.clear();
    if (regions != nullptr) *regions = RegionSummaries{};
    if (width <= 0 || height <= 0) return kBoundaryNoForeground;
    const AlphaPlane alpha(pixels, width, height, rowPixels, threshold);
    Extractor extractor(alpha, limits);
    try {
        return extractor.Run(out, regions);
    } catch (const BoundaryTooLong&) {
        out.clear();
        if (regions != nullptr) *regions = RegionSummaries{};
        return kBoundaryTooLong;
    }
}

}  // namespace detail

int32_t ExtractBoundary(const uint8_t* pixels, int32_t width, int32_t height, uint32_t rowPixels,
                        int32_t threshold, PointList& out, RegionSummaries* regions) {
    return detail::ExtractBoundaryWithLimits(pixels, width, height, rowPixels, threshold,
                                             detail::DefaultBoundaryLimits(), out, regions);
}

}  // namespace tfx
