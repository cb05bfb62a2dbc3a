#include "frame_warnings.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <climits>
#include <cstdint>

namespace tfx {
namespace {

constexpr const char* kCornerLabels[4] = {"UL", "UR", "LR", "LL"};

struct Run {
    int32_t y;
    int32_t left;
    int32_t right;
};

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

std::string Point(const std::array<double, 2>& p) {
    return "(" + Number(p[0]) + ", " + Number(p[1]) + ")";
}

double Distance(const std::array<double, 2>& a, const std::array<double, 2>& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

double ShortestSide(const FrameQuad& q) {
    double shortest = Distance(q[0], q[1]);
    for (size_t k = 1; k < 4; ++k) shortest = std::min(shortest, Distance(q[k], q[(k + 1) % 4]));
    return shortest;
}

double LongestSide(const FrameQuad& q) {
    double longest = 0;
    for (size_t k = 0; k < 4; ++k) longest = std::max(longest, Distance(q[k], q[(k + 1) % 4]));
    return longest;
}

double Area(const FrameQuad& q) {
    double twice = 0;
    for (size_t k = 0; k < 4; ++k) {
        const auto& a = q[k];
        const auto& b = q[(k + 1) % 4];
        twice += a[0] * b[1] - b[0] * a[1];
    }
    return std::fabs(twice) / 2;
}

double Cross(const std::array<double, 2>& o, const std::array<double, 2>& a,
             const std::array<double, 2>& b) {
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

// Segments ab and cd cross at a point inside both.
bool Cross(const std::array<double, 2>& a, const std::array<double, 2>& b,
           const std::array<double, 2>& c, const std::array<double, 2>& d) {
    const double d1 = Cross(c, d, a);
    const double d2 = Cross(c, d, b);
    const double d3 = Cross(a, b, c);
    const double d4 = Cross(a, b, d);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

bool Inside(const FrameQuad& q, double x, double y) {
    bool inside = false;
    for (size_t k = 0, j = 3; k < 4; j = k++) {
        const double yk = q[k][1];
        const double yj = q[j][1];
        if ((yk > y) != (yj > y) && x < (q[j][0] - q[k][0]) * (y - yk) / (yj - yk) + q[k][0]) {
            inside = !inside;
        }
    }
    return inside;
}

// The region the detector most likely answered for: the one the quadrilateral's bounds cover
// most, the larger on a tie.
size_t TrackedRegion(const std::vector<ForegroundRegion>& regions, const FrameQuad& q) {
    double qx0 = q[0][0], qx1 = q[0][0], qy0 = q[0][1], qy1 = q[0][1];
    for (const auto& p : q) {
        qx0 = std::min(qx0, p[0]);
        qx1 = std::max(qx1, p[0]);
        qy0 = std::min(qy0, p[1]);
        qy1 = std::max(qy1, p[1]);
    }
    size_t best = 0;
    double bestOverlap = -1;
    for (size_t i = 0; i < regions.size(); ++i) {
        const ForegroundRegion& r = regions[i];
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
    std::vector<uint32_t> parent;
    size_t previousBegin = 0;
    size_t previousEnd = 0;
    for (int32_t y = 0; y < frame.height; ++y) {
        const uint8_t* row = frame.Row(y);
        const size_t begin = runs.size();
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
            for (size_t a = above; a < previousEnd && runs[a].left <= right + 1; ++a) {
                const uint32_t ra = Root(parent, static_cast<uint32_t>(a));
                const uint32_t rb = Root(parent, index);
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
                    const uint32_t alpha = (pixel >> alphaShift) & 0xFFu;
                    count += static_cast<int32_t>(alpha) >= threshold;
                }
                if (count == (inRun ? kSpan : 0)) {
                    x += kSpan;
                    continue;
                }
            }
            const int32_t end = std::min(frame.width, x + kSpan);
            for (; x < end; ++x) {
                const bool on = row[4 * x + alphaByte] >= threshold;
                if (on && !inRun) left = x;
                if (!on && inRun) closeRun(x - 1);
                inRun = on;
            }
        }
        if (inRun) closeRun(frame.width - 1);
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
            regions.push_back({0, run.left, run.y, run.right, run.y});
        }
        ForegroundRegion& region = regions[regionOf[root]];
        region.pixels += static_cast<uint64_t>(run.right - run.left + 1);
        region.minX = std::min(region.minX, run.left);
        region.maxX = std::max(region.maxX, run.right);
        region.maxY = std::max(region.maxY, run.y);
    }
    std::stable_sort(
        regions.begin(), regions.end(),
        [](const ForegroundRegion& a, const ForegroundRegion& b) { return a.pixels > b.pixels; });
    if (regions.size() > limit) regions.resize(limit);
    return regions;
}

const char* SuspectKindKey(SuspectKind kind) {
    switch (kind) {
        case SuspectKind::kBorder:
            return "border";
        case SuspectKind::kJump:
            return "jump";
        case SuspectKind::kDegenerate:
            return "degenerate";
        case SuspectKind::kSecondRegion:
            return "second_region";
    }
    return "";
}

const char* SuspectKindMeaning(SuspectKind kind) {
    switch (kind) {
        case SuspectKind::kBorder:
            return "a corner on or outside the frame's border (the shape is leaving the frame)";
        case SuspectKind::kJump:
            return "a corner jumped more than a tenth of the shorter side (another region taken "
                   "or corners swapped?)";
        case SuspectKind::kDegenerate:
            return "the quadrilateral has (near) zero area or crossing sides";
        case SuspectKind::kSecondRegion:
            return "a second foreground region at least a quarter of the tracked one's size";
    }
    return "";
}

SuspectJudge::SuspectJudge(int32_t width, int32_t height) : width_(width), height_(height) {}

std::vector<SuspectNote> SuspectJudge::Judge(int frame, const std::optional<FrameQuad>& quad,
                                             const std::vector<ForegroundRegion>& regions) {
    std::vector<SuspectNote> out;
    if (!quad) return out;
    const FrameQuad& q = *quad;

    std::string border;
    for (size_t k = 0; k < 4; ++k) {
        const double x = q[k][0];
        const double y = q[k][1];
        if (x <= 0 || y <= 0 || x >= width_ || y >= height_) {
            border +=
                (border.empty() ? "" : ", ") + std::string(kCornerLabels[k]) + " at " + Point(q[k]);
        }
    }
    if (!border.empty()) {
        out.push_back({SuspectKind::kBorder, "corner on or outside the frame's border: " + border});
    }

    if (last_) {
        const double limit = ShortestSide(*last_) / 10;
        std::string moved;
        double most = 0;
        for (size_t k = 0; k < 4; ++k) {
            const double d = Distance((*last_)[k], q[k]);
            if (d > limit) {
                moved += (moved.empty() ? "" : ", ") + std::string(kCornerLabels[k]);
                most = std::max(most, d);
            }
        }
        if (!moved.empty()) {
            out.push_back({SuspectKind::kJump, "corner " + moved + " moved up to " + Number(most) +
                                                   " px since frame " + std::to_string(lastFrame_) +
                                                   ", more than " + Number(limit) +
                                                   " px (a tenth of the shorter side)"});
        }
    }

    const double area = Area(q);
    const double longest = LongestSide(q);
    // Near zero: under a square pixel, or a sliver a hundred times longer than wide.
    if (area < 1 || area < 0.01 * longest * longest) {
        out.push_back({SuspectKind::kDegenerate,
                       "quadrilateral area near zero: " + Number(area) + " square px"});
    } else if (Cross(q[0], q[1], q[2], q[3]) || Cross(q[1], q[2], q[3], q[0])) {
        out.push_back({SuspectKind::kDegenerate, "quadrilateral sides cross"});
    }

    if (regions.size() > 1) {
        const size_t tracked = TrackedRegion(regions, q);
        for (size_t r = 0; r < regions.size(); ++r) {
            const ForegroundRegion& other = regions[r];
            // Pieces inside the quadrilateral belong to the tracked shape.
            const double cx = (other.minX + other.maxX + 1) / 2.0;
            const double cy = (other.minY + other.maxY + 1) / 2.0;
            if (r == tracked || other.pixels * 4 < regions[tracked].pixels || Inside(q, cx, cy)) {
                continue;
            }
            const double percent = 100.0 * static_cast<double>(other.pixels) /
                                   static_cast<double>(regions[tracked].pixels);
            out.push_back({SuspectKind::kSecondRegion,
                           "second foreground region of " + std::to_string(other.pixels) + " px (" +
                               Number(percent) + "% of the tracked one) at " + Point({cx, cy})});
            break;
        }
    }
    last_ = q;
    lastFrame_ = frame;
    return out;
}

std::vector<std::vector<SuspectNote>> FindSuspectFrames(const SuspectInput& input) {
    const size_t count = input.quads.size();
    std::vector<std::vector<SuspectNote>> notes(count);
    SuspectJudge judge(input.width, input.height);
    const std::vector<ForegroundRegion> unknown;
    for (size_t i = 0; i < count; ++i) {
        notes[i] = judge.Judge(static_cast<int>(i), input.quads[i],
                               i < input.regions.size() ? input.regions[i] : unknown);
    }
    return notes;
}

std::string FrameListText(const std::vector<int>& frames) {
    std::string text;
    for (size_t i = 0; i < frames.size();) {
        size_t j = i;
        while (j + 1 < frames.size() && frames[j + 1] == frames[j] + 1) ++j;
        text += (text.empty() ? "" : ", ") + std::to_string(frames[i]);
        if (j > i) text += "-" + std::to_string(frames[j]);
        i = j + 1;
    }
    return text;
}

int PrintSuspectSummary(const std::vector<std::vector<SuspectNote>>& notes, std::FILE* err,
                        const char* name) {
    for (SuspectKind kind : kSuspectKinds) {
        std::vector<int> frames;
        for (size_t i = 0; i < notes.size(); ++i) {
            if (std::any_of(notes[i].begin(), notes[i].end(),
                            [&](const SuspectNote& n) { return n.kind == kind; })) {
                frames.push_back(static_cast<int>(i));
            }
        }
        if (frames.empty()) continue;
        std::fprintf(err, "%s: warning: %s in frame%s %s\n", name, SuspectKindMeaning(kind),
                     frames.size() == 1 ? "" : "s", FrameListText(frames).c_str());
    }
    return static_cast<int>(
        std::count_if(notes.begin(), notes.end(), [](const auto& n) { return !n.empty(); }));
}

}  // namespace tfx
