/*
 * Judges each finished frame of a track and attaches suspect notes and info notes to its verdict.
 * Judge dispatches on the frame's status, and tracked frames go through JudgeTracked, which runs
 * the border, degenerate, jump, second-region, outline and uncertainty rules in that order. The
 * judge keeps state across calls: the last non-degenerate tracked shape serves as the jump
 * reference. Verdicts of foreground-less frames are held back until a later tracked frame marks
 * them empty, or until Finish releases them unchanged. Verdicts can therefore reach settled out of
 * frame order, and Finish is needed after the last frame.
 */
#include "core/track/suspect_judge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/detect/outline_check.h"

namespace tfx {
namespace {

// Used only to turn atan2's radians into degrees.
constexpr double kPi = 3.14159265358979323846;
// Sides shorter than this are no length: the width across a bar of no length is its area.
constexpr double kNoLength = 1e-9;
// A refined corner this sure stands on sides measured on their own edges, whatever the tolerance.
constexpr double kMeasuredSidePx = 1.0;

// One decimal for report text; Number2 gives two and is used where corners are compared with the
// tolerance.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::string Number2(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::string PointText(const Point2d& p) {
    return "(" + Number(p.x) + ", " + Number(p.y) + ")";
}

// "UL, LR": the corners of a mask.
std::string CornerNames(uint8_t mask) {
    // Labels come in corner order, and bits at or above kCornerCount are ignored. Example: mask
    // 0b0101 gives "UL, LR".
    std::string text;
    for (int k = 0; k < kCornerCount; ++k) {
        if (mask & (1u << k)) text += (text.empty() ? "" : ", ") + std::string(kCornerLabels[k]);
    }
    return text;
}

double Distance(const Point2d& a, const Point2d& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Shoelace sum over the closed corner loop. Example: (0,0), (1,0), (1,1), (0,1) sums to 2, giving
// area 1. The sign is the winding, which NoteJump compares between frames, and DegenerateReason
// uses the magnitude.
double SignedArea(const CornerQuad& q) {
    double twice = 0;
    for (int k = 0; k < kCornerCount; ++k) {
        const Point2d& a = q.p[k];
        const Point2d& b = q.p[(k + 1) % kCornerCount];
        twice += a.x * b.y - b.x * a.y;
    }
    return twice / 2;
}

double Side(const CornerQuad& q, int k) {
    return Distance(q.p[k], q.p[(k + 1) % kCornerCount]);
}

// Its sign tells which side of the line from o through a the point b lies on; zero means the three
// points are collinear.
double Cross(const Point2d& o, const Point2d& a, const Point2d& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Segments ab and cd cross at a point inside both.
bool Crosses(const Point2d& a, const Point2d& b, const Point2d& c, const Point2d& d) {
    // All four signs must be strictly opposite in pairs, so segments that only touch, or that are
    // collinear, do not count as crossing.
    const double d1 = Cross(c, d, a);
    const double d2 = Cross(c, d, b);
    const double d3 = Cross(a, b, c);
    const double d4 = Cross(a, b, d);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// Even-odd ray cast toward +x: each side that straddles the horizontal through y toggles the
// result when its crossing lies right of x. The half-open test counts a vertex on that line once
// and skips horizontal sides, so the division never has a zero denominator.
bool Inside(const CornerQuad& q, double x, double y) {
    bool inside = false;
    for (int k = 0, j = kCornerCount - 1; k < kCornerCount; j = k++) {
        const double yk = q.p[k].y;
        const double yj = q.p[j].y;
        if ((yk > y) != (yj > y) && x < (q.p[j].x - q.p[k].x) * (y - yk) / (yj - yk) + q.p[k].x) {
            inside = !inside;
        }
    }
    return inside;
}

// How far the sides turned from the reference's, length-weighted, in degrees (-180 .. 180).
double SideTurnDegrees(const CornerQuad& from, const CornerQuad& to) {
    // Summing cross and dot over the matching side vectors before a single atan2 weights each side
    // by the product of its two lengths, so long sides dominate. A quad turned a quarter turn
    // gives dot 0 and a magnitude of 90.
    double cross = 0;
    double dot = 0;
    for (int k = 0; k < kCornerCount; ++k) {
        const int n = (k + 1) % kCornerCount;
        const double ax = from.p[n].x - from.p[k].x;
        const double ay = from.p[n].y - from.p[k].y;
        const double bx = to.p[n].x - to.p[k].x;
        const double by = to.p[n].y - to.p[k].y;
        cross += ax * by - ay * bx;
        dot += ax * bx + ay * by;
    }
    return std::atan2(cross, dot) * 180.0 / kPi;
}

// The regions the corners answer for, as one: their pixels and the centre of their bounds.
struct Traced {
    double pixels = 0;
    Point2d centre{};
};

// Pixels are summed over traced regions only. The bounds are the union of their pixel boxes, with
// each max taken one past, so the centre lies between pixel edges. Example: one region spanning x
// 10..19 gives x0 10, x1 20 and centre 15. With no traced region, the result is zero pixels at (0,
// 0).
Traced TracedOf(const RegionSummaries& regions) {
    Traced traced;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool any = false;
    for (size_t i = 0; i < regions.count; ++i) {
        const RegionSummary& r = regions.items[i];
        if (!r.traced) continue;
        traced.pixels += static_cast<double>(r.pixels);
        x0 = any ? std::min(x0, static_cast<double>(r.minX)) : r.minX;
        y0 = any ? std::min(y0, static_cast<double>(r.minY)) : r.minY;
        x1 = any ? std::max(x1, r.maxX + 1.0) : r.maxX + 1.0;
        y1 = any ? std::max(y1, r.maxY + 1.0) : r.maxY + 1.0;
        any = true;
    }
    traced.centre = {(x0 + x1) / 2, (y0 + y1) / 2};
    return traced;
}

// Uses the same one-past-max edge convention as TracedOf, for a single region.
Point2d CentreOf(const RegionSummary& r) {
    return {(static_cast<double>(r.minX) + r.maxX + 1) / 2,
            (static_cast<double>(r.minY) + r.maxY + 1) / 2};
}

// Only untraced regions count, and the threshold is kSecondRegionFraction of the traced pixel
// total.
bool IsLargeOther(const RegionSummary& r, double trackedPixels) {
    return !r.traced && static_cast<double>(r.pixels) >= kSecondRegionFraction * trackedPixels;
}

// The refinement fitted every side to an edge of its own, and each corner is within the
// tolerance and a pixel: an outline that strays from a side is then an occluder's, a notch's or
// a tab's, not a sign that the side took something else.
bool SidesMeasured(const FrameReport& report, double tolerance) {
    // Only a refinement that was tried and succeeded measures sides; pixel-level corners never
    // qualify.
    if (!report.subpixelTried || report.subpixel != SubpixelOutcome::kRefined) return false;
    // Regions grouped into one outline: the sides may span the gap between them.
    const RegionSummaries& regions = report.detection.regions;
    size_t traced = 0;
    for (size_t i = 0; i < regions.count; ++i) traced += regions.items[i].traced ? 1 : 0;
    // Zero traced regions fail this test too, not only grouped ones.
    if (traced != 1) return false;
    // The bound is the tighter of the tolerance and one pixel: a tolerance of 2.5 gives 1.0. The
    // negated test also fails on a NaN uncertainty.
    const double bound = std::min(tolerance, kMeasuredSidePx);
    for (const CornerUncertainty& u : report.uncertainty) {
        if (!(u.px <= bound)) return false;
    }
    return true;
}

// border: a corner on or beyond the frame's edge may lie on what the frame cut off.
void NoteBorder(const FrameReport& report, std::vector<SuspectNote>& out) {
    // outside is a corner's largest overshoot past any of the four edges, and is negative while
    // the corner is inside. With width and height 100, a corner at (99.5, 50) gives -0.5. A corner
    // is flagged unless it lies more than kBorderMargin inside, and a NaN coordinate is flagged as
    // well.
    const CornerQuad& q = report.corners;
    uint8_t atBorder = 0;
    double beyond = 0;
    std::string where;
    for (int k = 0; k < kCornerCount; ++k) {
        const double x = q.p[k].x;
        const double y = q.p[k].y;
        const double outside =
            std::max(std::max(-x, -y), std::max(x - report.width, y - report.height));
        if (!(outside < -kBorderMargin)) {
            atBorder |= static_cast<uint8_t>(1u << k);
            // The figure is the worst overshoot; it stays 0 when every flagged corner is still
            // just inside the edge.
            beyond = std::max(beyond, outside);
            where += (where.empty() ? "" : ", ") + std::string(kCornerLabels[k]) + " at " +
                     PointText(q.p[k]);
        }
    }
    if (atBorder != 0) {
        out.push_back({SuspectKind::kBorder, atBorder, beyond,
                       "corner on or outside the frame's border: " + where});
    }
}

// degenerate: why the quadrilateral has no four corners to tell apart, or "" when it has.
std::string DegenerateReason(const CornerQuad& q, double signedArea, double& figure) {
    // Three tests, and the first that holds is reported: an area too small absolutely or against
    // the longest side squared, then crossing sides, then a bar too thin. across is the area over
    // the longer of the two mean side-pair lengths: a 100 x 2 rectangle gives 200 / 100 = 2. The
    // negated comparisons also treat a NaN area as degenerate.
    const double area = std::fabs(signedArea);
    double longest = 0;
    for (int k = 0; k < kCornerCount; ++k) longest = std::max(longest, Side(q, k));
    const double across =
        area / std::max({(Side(q, 0) + Side(q, 2)) / 2, (Side(q, 1) + Side(q, 3)) / 2, kNoLength});
    // The figure stays the area for the area and crossing reasons, and becomes across only for a
    // thin bar.
    figure = area;
    if (!(area >= kMinArea) || !(area >= kSliverAreaFraction * longest * longest)) {
        return "quadrilateral area near zero: " + Number(area) + " square px";
    }
    // Tests both pairs of opposite sides, 0-1 against 2-3 and 1-2 against 3-0, so a bow-tie is
    // caught whichever corners are swapped.
    if (Crosses(q.p[0], q.p[1], q.p[2], q.p[3]) || Crosses(q.p[1], q.p[2], q.p[3], q.p[0])) {
        return "quadrilateral sides cross";
    }
    if (!(across >= kThinAcrossPx)) {
        figure = across;
        return "a thin bar: " + Number(across) + " px across, under " + Number(kThinAcrossPx) +
               " px; its corners cannot be told apart";
    }
    return "";
}

// second_region: a large region outside the quadrilateral that the corners do not answer for.
void NoteSecondRegion(const FrameReport& report, double tracedPixels,
                      std::vector<SuspectNote>& out) {
    // Reports only the first large untraced region whose bounds centre lies outside the
    // quadrilateral; a region centred inside is passed over. The figure is its share of the traced
    // pixels: 500 px against 2000 traced gives 0.25.
    const RegionSummaries& regions = report.detection.regions;
    for (size_t i = 0; i < regions.count; ++i) {
        const RegionSummary& other = regions.items[i];
        const Point2d c = CentreOf(other);
        if (!IsLargeOther(other, tracedPixels) || Inside(report.corners, c.x, c.y)) continue;
        const double share = static_cast<double>(other.pixels) / tracedPixels;
        out.push_back({SuspectKind::kSecondRegion, 0, share,
                       "second foreground region of " + std::to_string(other.pixels) + " px (" +
                           Number(100.0 * share) + "% of the tracked one) at " + PointText(c)});
        return;
    }
}

// outline: what the detector saw of the alpha's outline against the fitted sides.
void NoteOutline(const FrameReport& report, double tolerance, FrameVerdict& verdict) {
    // The branches are exclusive and ranked, so at most one outline note comes out per frame. They
    // are, in order: a rectangle fallback, an outline outside the sides, a side offset, and a
    // general disagreement. The side offset is suspect unless SidesMeasured vouches for the sides,
    // in which case it becomes info; the general disagreement is always info.
    std::vector<SuspectNote>& out = verdict.notes;
    const DetectorDiagnostics& seen = report.detection;
    if (seen.path == DetectPath::kRectangleFallback) {
        out.push_back({SuspectKind::kOutline, 0, seen.outlineGap,
                       "no four sides: the corners are the shape's bounding rectangle; its outline "
                       "lies up to " +
                           Number(seen.outlineGap) + " px from them"});
    } else if (seen.outlineOutside > 0) {
        out.push_back({SuspectKind::kOutline, 0, seen.outlineOutside,
                       "the alpha's outline reaches " + Number(seen.outlineOutside) +
                           " px outside the fitted sides"});
    } else if (seen.outlineSideOffset > kOutlineTolerance && !SidesMeasured(report, tolerance)) {
        out.push_back({SuspectKind::kOutline, 0, seen.outlineSideOffset,
                       "a side lies " + Number(seen.outlineSideOffset) +
                           " px from most of the alpha's outline along it"});
    } else if (seen.outlineSideOffset > kOutlineTolerance) {
        verdict.info.push_back({InfoKind::kOutlineInside, 0, seen.outlineSideOffset,
                                "most of the alpha's outline along a side lies " +
                                    Number(seen.outlineSideOffset) +
                                    " px inside it (an occluder or a notch), but every side was "
                                    "measured on its own edge"});
    } else if (seen.outlineDisagrees) {
        verdict.info.push_back({InfoKind::kOutlineInside, 0, seen.outlineGap,
                                "the alpha's outline lies up to " + Number(seen.outlineGap) +
                                    " px inside the fitted sides (rounded corners, a feather, a "
                                    "notch or an occluder); the corners extend the sides"});
    }
}

// uncertain: a corner that may be off by more than the tolerance; within it, a corner measured
// in part is information.
void NoteUncertain(const FrameReport& report, double tolerance, FrameVerdict& verdict) {
    std::vector<SuspectNote>& out = verdict.notes;
    uint8_t doubtful = 0;
    double worst = 0;
    uint8_t partial = 0;
    double extrapolated = 0;
    double leastShare = 1;
    bool pixelLevel = false;
    for (int k = 0; k < kCornerCount; ++k) {
        const CornerUncertainty& u = report.uncertainty[k];
        // Each corner's known bias is taken off its uncertainty before the comparison; a NaN or
        // infinite excess counts as doubtful.
        const double excess = u.px - u.biasPx;
        if (!(excess <= tolerance)) {
            doubtful |= static_cast<uint8_t>(1u << k);
            // worst keeps the largest finite excess, but a non-finite excess replaces it, and
            // later finite values cannot displace it.
            worst = std::isfinite(excess) ? std::max(worst, excess) : excess;
            pixelLevel = pixelLevel || u.source == UncertaintySource::kPixelLevel;
        } else if (u.source == UncertaintySource::kExtrapolated ||
                   u.source == UncertaintySource::kPartialSide) {
            partial |= static_cast<uint8_t>(1u << k);
            extrapolated = std::max(extrapolated, u.extrapolationPx);
            leastShare = std::min(leastShare, u.measuredShare);
        }
    }
    if (doubtful != 0) {
        out.push_back(
            {SuspectKind::kUncertain, doubtful, worst,
             "corner " + CornerNames(doubtful) + " may be " + Number2(worst) + " px off" +
                 (pixelLevel ? " beyond the pixel-level corners' known outward bias" : "") +
                 ", over the " + Number2(tolerance) + " px tolerance"});
    }
    if (partial != 0) {
        verdict.info.push_back({InfoKind::kPartlyMeasured, partial, extrapolated,
                                "corner " + CornerNames(partial) + " extrapolated up to " +
                                    Number(extrapolated) + " px beyond its sides' measured " +
                                    "stretches (the less measured side " +
                                    Number(100.0 * leastShare) + "% seen), within the tolerance"});
    }
}

}  // namespace

// Only tracked frames whose corners stayed at pixel level, with no refinement tried, give a value.
// It is the largest finite blur among the corners, or 0 when none is finite.
double PixelLevelBlurPx(const FrameReport& report) {
    if (report.status != FrameStatus::kTracked || report.subpixelTried) return 0.0;
    double most = 0.0;
    for (const CornerUncertainty& u : report.uncertainty) {
        if (std::isfinite(u.blurPx)) most = std::max(most, u.blurPx);
    }
    return most;
}

SuspectJudge::SuspectJudge(double tolerance) : tolerance_(tolerance) {}

// Each call gives the frame one verdict, now or later. Tracked, inactive and no-corner frames
// settle at once, as do foreground-less frames before the first tracked one. Foreground-less
// frames after a tracked one wait.
void SuspectJudge::Judge(const FrameReport& report, std::vector<FrameVerdict>& settled) {
    FrameVerdict own;
    own.index = report.index;
    switch (report.status) {
        case FrameStatus::kTracked:
            // A tracked frame shows the waiting frames lay between two tracked frames, so each is
            // marked empty with both bounding indices and settled before this frame's own verdict.
            for (FrameVerdict& waiting : waiting_) {
                waiting.notes.push_back({SuspectKind::kEmpty, 0, 0.0,
                                         "no foreground between tracked frames " +
                                             std::to_string(lastTracked_) + " and " +
                                             std::to_string(report.index)});
                settled.push_back(std::move(waiting));
            }
            waiting_.clear();
            JudgeTracked(report, own);
            trackedBefore_ = true;
            // Set only after the loop, so the empty notes name the previous tracked frame.
            lastTracked_ = report.index;
            break;
        case FrameStatus::kNoForeground:
        case FrameStatus::kEmpty:
            // Without an earlier tracked frame there is no gap to be between, so the frame settles
            // with no note.
            if (trackedBefore_) {
                waiting_.push_back(std::move(own));
                return;
            }
            break;
        case FrameStatus::kInactive:
        case FrameStatus::kNoCorners:
            break;
    }
    settled.push_back(std::move(own));
}

// Frames still waiting have no tracked frame after them, so they settle without an empty note.
void SuspectJudge::Finish(std::vector<FrameVerdict>& settled) {
    for (FrameVerdict& waiting : waiting_) settled.push_back(std::move(waiting));
    waiting_.clear();
}

// wide and tall are the mean lengths of side pairs 0/2 and 1/3. Other large regions are stored
// relative to the traced centre, so the arrangement test in NoteJump ignores the whole scene
// shifting.
SuspectJudge::Reference SuspectJudge::ReferenceOf(const FrameReport& report, double tracedPixels,
                                                  const Point2d& tracedCentre) {
    const CornerQuad& q = report.corners;
    Reference shape;
    shape.index = report.index;
    shape.quad = q;
    shape.signedArea = SignedArea(q);
    shape.wide = (Side(q, 0) + Side(q, 2)) / 2;
    shape.tall = (Side(q, 1) + Side(q, 3)) / 2;
    const RegionSummaries& regions = report.detection.regions;
    for (size_t i = 0; i < regions.count; ++i) {
        const RegionSummary& r = regions.items[i];
        if (!IsLargeOther(r, tracedPixels)) continue;
        const Point2d c = CentreOf(r);
        shape.others.push_back({c.x - tracedCentre.x, c.y - tracedCentre.y});
    }
    return shape;
}

// jump: a change from the last tracked frame that motion does not make.
void SuspectJudge::NoteJump(const Reference& ref, const Reference& now, double tracedPixels,
                            bool regionsKnown, std::vector<SuspectNote>& out) {
    // moved is only the figure; the reason decides. The tests run in order, and only the first
    // that holds is reported: a winding flip, a side turn beyond kRenamedDegrees, a size change in
    // both dimensions, then the arrangement of the other regions.
    double moved = 0;
    for (int k = 0; k < kCornerCount; ++k) {
        moved = std::max(moved, Distance(now.quad.p[k], ref.quad.p[k]));
    }
    std::string why;
    const double turn = SideTurnDegrees(ref.quad, now.quad);
    // A change in the area's sign means the corner order now runs the other way. An area of
    // exactly 0 falls on the negative side of this test.
    if ((now.signedArea > 0) != (ref.signedArea > 0)) {
        why = "the corners' winding reversed since frame " + std::to_string(ref.index) +
              " (names swapped)";
    } else if (std::fabs(turn) > kRenamedDegrees) {
        why = "the sides turned " + Number(std::fabs(turn)) + " degrees since frame " +
              std::to_string(ref.index) + " (corner names swapped?)";
    } else if (std::fabs(std::log(now.wide / ref.wide)) > std::log(kSizeJumpRatio) &&
               std::fabs(std::log(now.tall / ref.tall)) > std::log(kSizeJumpRatio)) {
        why = "the quadrilateral went from " + Number(ref.wide) + " x " + Number(ref.tall) +
              " to " + Number(now.wide) + " x " + Number(now.tall) + " px since frame " +
              std::to_string(ref.index) + " (another region taken?)";
    } else if (regionsKnown && !now.others.empty() && now.others.size() == ref.others.size()) {
        const double reach = kArrangementFraction * std::sqrt(tracedPixels);
        for (const Point2d& o : now.others) {
            bool matched = false;
            // The matching is not one-to-one: two regions now may both match the same region then.
            for (const Point2d& r : ref.others) matched = matched || Distance(o, r) <= reach;
            if (!matched) {
                why = "the other regions no longer lie around it as in frame " +
                      std::to_string(ref.index) + " (another region taken?)";
                break;
            }
        }
    }
    if (!why.empty()) {
        out.push_back(
            {SuspectKind::kJump, 0, moved, why + "; corners moved up to " + Number(moved) + " px"});
    }
}

// The border rule runs first and always applies. A degenerate shape then ends the judging, so it
// never becomes the jump reference and gets no jump, region, outline or uncertainty notes. Running
// the rules in this order keeps the notes in SuspectKind order.
void SuspectJudge::JudgeTracked(const FrameReport& report, FrameVerdict& verdict) {
    std::vector<SuspectNote>& out = verdict.notes;
    NoteBorder(report, out);
    // The traced shape and the large regions around it, where the detector labelled the frame.
    const bool regionsKnown = report.detection.regions.count > 0;
    const Traced traced = TracedOf(report.detection.regions);
    Reference now = ReferenceOf(report, traced.pixels, traced.centre);
    double degenerateFigure = 0;
    const std::string degenerate =
        DegenerateReason(report.corners, now.signedArea, degenerateFigure);
    if (!degenerate.empty()) {
        // A sliver's corners say nothing of the card's: no other rule, and no new reference.
        out.push_back({SuspectKind::kDegenerate, 0, degenerateFigure, degenerate});
        return;
    }
    if (reference_) NoteJump(*reference_, now, traced.pixels, regionsKnown, out);
    if (regionsKnown) NoteSecondRegion(report, traced.pixels, out);
    // The reference moves to every non-degenerate tracked frame, even one just noted as a jump, so
    // the next frame is compared with this one.
    reference_ = std::move(now);
    NoteOutline(report, tolerance_, verdict);
    NoteUncertain(report, tolerance_, verdict);
}

}  // namespace tfx
