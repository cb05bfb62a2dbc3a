/*
 * Tests corner-order continuity for a tracked quadrilateral. MatchCornerOrder relabels each
 * frame's four detected corners so each label follows the same physical corner as a stored
 * reference. It picks a cyclic rotation either by distance after aligning centroids (mode 0) or by
 * a rigid fit (mode 1). Helpers build rectangles, turn, move, relabel or grow them, and imitate a
 * detector whose labels jump as the shape turns. CornerTrackState carries the reference between
 * calls. An accepted frame replaces the reference. A frame whose corners jump further than a limit
 * tied to the shortest side, or that has non-finite corners, is held once and forced through on
 * the second rejection in a row.
 */
#include "core/track/continuity.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

namespace tfx {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Corner k is (x[k], y[k]), the same split layout that MatchCornerOrder takes and writes.
struct Quad {
    double x[4];
    double y[4];
};

// Corners clockwise on screen (y down), starting upper left.
Quad Rect(double cx, double cy, double w, double h) {
    return Quad{{cx - w / 2, cx + w / 2, cx + w / 2, cx - w / 2},
                {cy - h / 2, cy - h / 2, cy + h / 2, cy + h / 2}};
}

// Turns q about (cx, cy). With y pointing down, positive degrees turn clockwise on screen: for
// example, the upper-left corner turned 90 degrees ends upper right.
Quad Rotated(const Quad& q, double degrees, double cx, double cy) {
    const double t = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(t);
    const double s = std::sin(t);
    Quad out{};
    for (int k = 0; k < 4; ++k) {
        const double dx = q.x[k] - cx;
        const double dy = q.y[k] - cy;
        out.x[k] = cx + dx * c - dy * s;
        out.y[k] = cy + dx * s + dy * c;
    }
    return out;
}

Quad Moved(const Quad& q, double dx, double dy) {
    Quad out = q;
    for (int k = 0; k < 4; ++k) {
        out.x[k] += dx;
        out.y[k] += dy;
    }
    return out;
}

// out[k] = in[(r + k) mod 4]
Quad Shifted(const Quad& q, int r) {
    Quad out{};
    for (int k = 0; k < 4; ++k) {
        out.x[k] = q.x[(r + k) % 4];
        out.y[k] = q.y[(r + k) % 4];
    }
    return out;
}

// Every corner moved `distance` further from the centre along its own direction.
Quad GrownAlongDiagonals(const Quad& q, double distance) {
    // The centre is the mean of the corners. A corner lying on it would divide by a zero length,
    // so this helper suits only shapes whose corners all sit off-centre.
    const double cx = (q.x[0] + q.x[1] + q.x[2] + q.x[3]) / 4;
    const double cy = (q.y[0] + q.y[1] + q.y[2] + q.y[3]) / 4;
    Quad out{};
    for (int k = 0; k < 4; ++k) {
        const double dx = q.x[k] - cx;
        const double dy = q.y[k] - cy;
        const double length = std::sqrt(dx * dx + dy * dy);
        out.x[k] = q.x[k] + dx / length * distance;
        out.y[k] = q.y[k] + dy / length * distance;
    }
    return out;
}

// What the detector reports for a clockwise quadrilateral: the same cycle, starting at the corner
// with the smallest x + y. Its labels therefore jump when the shape turns past 45 degrees.
Quad DetectorLabels(const Quad& physical) {
    int first = 0;
    for (int k = 1; k < 4; ++k) {
        // The strict < keeps the lower index when two corners tie, as happens at exactly 45
        // degrees.
        if (physical.x[k] + physical.y[k] < physical.x[first] + physical.y[first]) first = k;
    }
    return Shifted(physical, first);
}

// Exact equality: the output corners must be the input values reordered, not recomputed.
void ExpectSameCorners(const Quad& actual, const Quad& expected) {
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(actual.x[k], expected.x[k]) << "corner " << k;
        EXPECT_EQ(actual.y[k], expected.y[k]) << "corner " << k;
    }
}

// refX and refY hold the reference that the next frame is matched against.
void ExpectReference(const CornerTrackState& state, const Quad& expected) {
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(state.refX[k], expected.x[k]) << "reference corner " << k;
        EXPECT_EQ(state.refY[k], expected.y[k]) << "reference corner " << k;
    }
}

Quad Match(const Quad& in, int32_t mode, CornerTrackState& state) {
    Quad out{};
    MatchCornerOrder(in.x, in.y, mode, state, out.x, out.y);
    return out;
}

// The first frame fed into an empty state becomes the reference.
CornerTrackState StartedWith(const Quad& reference, int32_t mode) {
    CornerTrackState state{};
    Match(reference, mode, state);
    return state;
}

// A 100-pixel square centred at (500, 400). Half its side, 50, is the jump limit in the tests
// below.
const Quad kSquare = Rect(500, 400, 100, 100);

// Mode 0 is the centroid mode and mode 1 the fit mode, as the instance names say.
class BothModesTest : public testing::TestWithParam<int32_t> {};

INSTANTIATE_TEST_SUITE_P(Modes, BothModesTest, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int32_t>& tp) {
                             // Making one branch a std::string gives the conditional the
                             // std::string type.
                             return tp.param == 0 ? std::string("Centroid") : "Fit";
                         });

TEST_P(BothModesTest, FirstFrameIsPassedThroughAndBecomesTheReference) {
    // Turned and relabelled, yet passed through unchanged, since a first frame has nothing to be
    // compared with.
    const Quad in = Shifted(Rotated(kSquare, 70, 500, 400), 2);
    CornerTrackState state{};
    ExpectSameCorners(Match(in, GetParam(), state), in);
    EXPECT_EQ(state.valid, 1);
    EXPECT_EQ(state.held, 0);
    ExpectReference(state, in);
}

TEST_P(BothModesTest, LabelsShiftedByOneAreUndone) {
    CornerTrackState state = StartedWith(kSquare, GetParam());
    // Shifted by 3, slot 0 holds the old corner 3. Matching must restore kSquare exactly and
    // accept the frame.
    ExpectSameCorners(Match(Shifted(kSquare, 3), GetParam(), state), kSquare);
    EXPECT_EQ(state.held, 0);
    ExpectReference(state, kSquare);
}

TEST_P(BothModesTest, TranslationKeepsTheOrderAndIsAccepted) {
    CornerTrackState state = StartedWith(kSquare, GetParam());
    const Quad moved = Moved(kSquare, 5, 0);
    // A 5-pixel move is within the limit of 50, so held stays 0 and the reference follows the
    // square.
    ExpectSameCorners(Match(moved, GetParam(), state), moved);
    EXPECT_EQ(state.held, 0);
    ExpectReference(state, moved);
}

TEST_P(BothModesTest, OutlierIsHeldOnceThenForced) {
    // Corners 60 further out against a limit of half the side, 50.
    CornerTrackState state = StartedWith(kSquare, GetParam());
    // Each corner moves 60 pixels from a centroid that stays put.
    const Quad grown = GrownAlongDiagonals(kSquare, 60);
    ExpectSameCorners(Match(grown, GetParam(), state), grown);  // written all the same
    EXPECT_EQ(state.held, 1);
    ExpectReference(state, kSquare);

    ExpectSameCorners(Match(grown, GetParam(), state), grown);
    EXPECT_EQ(state.held, 0);
    ExpectReference(state, grown);
}

TEST_P(BothModesTest, HeldCountResetsOnAcceptance) {
    CornerTrackState state = StartedWith(kSquare, GetParam());
    const Quad grown = GrownAlongDiagonals(kSquare, 60);
    const int32_t expectedHeld[] = {1, 0, 1, 0};
    // Grown is held (1). kSquare then matches the unchanged reference and resets held. Grown is
    // held again, and grown a second time in a row is forced.
    const Quad* frames[] = {&grown, &kSquare, &grown, &grown};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        Match(*frames[i], GetParam(), state);
        EXPECT_EQ(state.held, expectedHeld[i]);
    }
    ExpectReference(state, grown);  // the fourth frame was forced
}

TEST_P(BothModesTest, JumpJustWithinTheLimitIsAccepted) {
    CornerTrackState state = StartedWith(kSquare, GetParam());
    // 49 is just under the limit of 50.
    const Quad grown = GrownAlongDiagonals(kSquare, 49);
    Match(grown, GetParam(), state);
    EXPECT_EQ(state.held, 0);
    ExpectReference(state, grown);
}

TEST_P(BothModesTest, ZeroLengthSideLimitsTheJumpToOnePixel) {
    // Two corners coincide: the shortest side is 0, so the limit is 1 pixel instead of 50.
    const Quad degenerate{{400, 500, 500, 500}, {300, 300, 400, 400}};
    CornerTrackState state = StartedWith(degenerate, GetParam());
    Quad small = degenerate;
    // The centroid moves 0.125, so relative to it corner 0 moves 0.375, under the 1-pixel limit.
    small.x[0] += 0.5;  // moves the shape by well under a pixel
    Match(small, GetParam(), state);
    EXPECT_EQ(state.held, 0);

    state = StartedWith(degenerate, GetParam());
    Quad large = degenerate;
    // Relative to the centroid, which moves 1, corner 0 moves 3, which is past the limit.
    large.x[0] += 4.0;
    Match(large, GetParam(), state);
    EXPECT_EQ(state.held, 1);
    ExpectReference(state, degenerate);
}

TEST_P(BothModesTest, NonFiniteCornersKeepDetectorOrderAndReference) {
    CornerTrackState state = StartedWith(kSquare, GetParam());
    Quad broken = Shifted(kSquare, 1);
    // A NaN corner: the output keeps the detector's order, and the frame is held.
    broken.x[2] = kNaN;
    const Quad out = Match(broken, GetParam(), state);
    EXPECT_EQ(out.x[0], broken.x[0]);
    EXPECT_EQ(out.y[0], broken.y[0]);
    EXPECT_TRUE(std::isnan(out.x[2]));
    EXPECT_EQ(state.held, 1);
    ExpectReference(state, kSquare);

    // Next good frame is compared with the reference from before.
    ExpectSameCorners(Match(Shifted(kSquare, 3), GetParam(), state), kSquare);
    EXPECT_EQ(state.held, 0);
}

TEST(MatchCornerOrder, FitFailureCountsTowardsForcing) {
    // A failed fit holds the frame; the next rejection is then the second in a row.
    CornerTrackState state = StartedWith(kSquare, 1);
    Quad broken = kSquare;
    // An infinite corner makes the fit fail; ChooseRotationByFit returns false on non-finite
    // corners, as tested below.
    broken.y[1] = kInf;
    Match(broken, 1, state);
    EXPECT_EQ(state.held, 1);
    const Quad grown = GrownAlongDiagonals(kSquare, 60);
    Match(grown, 1, state);
    EXPECT_EQ(state.held, 0);
    ExpectReference(state, grown);
}

// A 200 x 100 rectangle turned 60 degrees: by distance alone an odd relabelling looks closer,
// but the long sides must stay long, so the centroid mode keeps the rotation that does that.
TEST(MatchCornerOrder, ElongatedShapesKeepLongSidesPaired) {
    const Quad reference = Rect(500, 400, 200, 100);
    const Quad turned = Rotated(reference, 60, 500, 400);
    // By plain distance rotation 3 wins, but it pairs the long sides with the short ones.
    ASSERT_EQ(ChooseRotationByCentroid(turned.x, turned.y, reference.x, reference.y, 0xF).rotation,
              3);

    CornerTrackState state = StartedWith(reference, 0);
    ExpectSameCorners(Match(turned, 0, state), turned);  // long pair unchanged: 0 or 2 only

    state = StartedWith(reference, 0);
    ExpectSameCorners(Match(Shifted(turned, 3), 0, state), turned);  // pair swapped: 1 or 3
}

struct TurnCase {
    const char* name;
    // mode is 0 for the centroid mode or 1 for the fit mode.
    int32_t mode;
    double width;
    double height;
    // stepDegrees is the turn added each frame; its sign gives the direction.
    double stepDegrees;
};

class NinetyDegreeTurnTest : public testing::TestWithParam<TurnCase> {};

// The shape turns past 90 degrees in small steps while drifting; the detector's labels jump
// from one physical corner to the next on the way, and every output corner must stay put.
TEST_P(NinetyDegreeTurnTest, EachOutputCornerStaysOnItsPhysicalCorner) {
    const TurnCase& c = GetParam();
    const Quad start = Rect(0, 0, c.width, c.height);
    CornerTrackState state{};
    int labelJumps = 0;
    int previousFirst = -1;
    // Runs while the accumulated turn is at most 120 degrees. At 3 degrees per frame that is
    // frames 0 to 40, ending at 121 degrees.
    for (int frame = 0; frame * std::fabs(c.stepDegrees) <= 120.0; ++frame) {
        SCOPED_TRACE(frame);
        // The centre drifts by (3, −2) pixels per frame, so turning and translation combine.
        const double cx = 600 + 3.0 * frame;
        const double cy = 500 - 2.0 * frame;
        const Quad physical = Rotated(Moved(start, cx, cy), 1.0 + frame * c.stepDegrees, cx, cy);
        const Quad labels = DetectorLabels(physical);
        // Finds which physical corner the detector calls corner 0, and counts how often that
        // changes between frames.
        for (int k = 0; k < 4; ++k) {
            if (labels.x[0] == physical.x[k] && labels.y[0] == physical.y[k]) {
                if (previousFirst >= 0 && k != previousFirst) ++labelJumps;
                previousFirst = k;
            }
        }
        // No frame may be held, so every per-frame move must stay within the limit.
        ExpectSameCorners(Match(labels, c.mode, state), physical);
        EXPECT_EQ(state.held, 0);
    }
    EXPECT_GE(labelJumps, 1);  // otherwise the sequence proves nothing
}

// By the measure tested below, the 200 × 100 and 60 × 180 shapes count as elongated and 150 × 100
// does not, so both branches of the centroid mode are exercised.
INSTANTIATE_TEST_SUITE_P(
    Shapes, NinetyDegreeTurnTest,
    testing::Values(TurnCase{"SquareCentroid", 0, 100, 100, 3},
                    TurnCase{"SquareFit", 1, 100, 100, 3},
                    TurnCase{"SquareCounterClockwiseCentroid", 0, 100, 100, -4},
                    TurnCase{"SquareCounterClockwiseFit", 1, 100, 100, -4},
                    TurnCase{"WideRectCentroid", 0, 200, 100, 5},
                    TurnCase{"WideRectFit", 1, 200, 100, 5},
                    TurnCase{"TallRectCounterClockwiseCentroid", 0, 60, 180, -6},
                    TurnCase{"TallRectCounterClockwiseFit", 1, 60, 180, -6},
                    TurnCase{"NearSquareRectCentroid", 0, 150, 100, 4},
                    TurnCase{"NearSquareRectFit", 1, 150, 100, 4}),
    [](const testing::TestParamInfo<TurnCase>& tp) { return tp.param.name; });

struct SideCase {
    const char* name;
    Quad quad;
    // a and b are the summed lengths of the two pairs of opposite sides. A NaN in a skips that
    // check.
    double a;
    double b;
    double minSide;
    bool elongated;
};

class QuadMeasureTest : public testing::TestWithParam<SideCase> {};

TEST_P(QuadMeasureTest, SidesAndElongation) {
    const SideCase& c = GetParam();
    // The −1 sentinels show that both outputs get written.
    double a = -1.0;
    double b = -1.0;
    SidePairLengths(c.quad.x, c.quad.y, a, b);
    if (!std::isnan(c.a)) {
        EXPECT_EQ(a, c.a);
        EXPECT_EQ(b, c.b);
    }
    EXPECT_EQ(MinSideLength(c.quad.x, c.quad.y), c.minSide);
    EXPECT_EQ(IsElongated(c.quad.x, c.quad.y), c.elongated);
}

// For example, Wide has top plus bottom 400 and left plus right 200. The elongation threshold lies
// above 1.5 and at most 1.75, with 1.75 counting. In ZeroSide the sides are 100, 100, 0 and
// √20000, about 141.4. In NaNSidesIgnored the two sides touching corner 3 are NaN, so the minimum
// comes from 100 and 80. In AllSidesOverflow every side is infinite, and the minimum is reported
// as 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuadMeasureTest,
    testing::Values(SideCase{"Square", Rect(0, 0, 100, 100), 200, 200, 100, false},
                    SideCase{"Wide", Rect(0, 0, 200, 100), 400, 200, 100, true},
                    SideCase{"Tall", Rect(0, 0, 100, 200), 200, 400, 100, true},
                    SideCase{"BelowRatio", Rect(0, 0, 150, 100), 300, 200, 100, false},
                    SideCase{"AtRatio", Rect(0, 0, 175, 100), 350, 200, 100, true},
                    SideCase{"Point", Quad{{5, 5, 5, 5}, {7, 7, 7, 7}}, 0, 0, 0, true},
                    SideCase{"ZeroSide", Quad{{0, 100, 100, 100}, {0, 0, 100, 100}}, 100,
                             100 + std::sqrt(20000.0), 0, true},
                    SideCase{"NaNSidesIgnored", Quad{{0, 100, 100, kNaN}, {0, 0, 80, 80}}, kNaN,
                             kNaN, 80, false},
                    SideCase{"AllSidesOverflow", Rect(0, 0, 4e300, 4e300), kInf, kInf, 0, false}),
    [](const testing::TestParamInfo<SideCase>& tp) { return tp.param.name; });

TEST(ChooseRotationByCentroid, PicksTheCheapestAllowedRotation) {
    // Moved by (7, −3) and relabelled by 2.
    const Quad current = Shifted(Moved(kSquare, 7, -3), 2);
    // Bit r of the mask allows rotation r, so a single bit forces the choice.
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        const RotationChoice only =
            ChooseRotationByCentroid(current.x, current.y, kSquare.x, kSquare.y, 1u << r);
        EXPECT_EQ(only.rotation, r);
    }
    const RotationChoice best =
        ChooseRotationByCentroid(current.x, current.y, kSquare.x, kSquare.y, 0xF);
    // Here rotation r puts input corner (r + k) mod 4 in slot k, so an input shifted by 2 needs
    // rotation 2.
    EXPECT_EQ(best.rotation, 2);
    EXPECT_NEAR(best.jump, 0.0, 1e-9);  // pure translation once the centroids are aligned
}

TEST(ChooseRotationByCentroid, JumpIsTheLargestCornerMove) {
    Quad current = kSquare;
    current.x[1] += 8.0;  // centroid moves 2: that corner moved 6 relative to it, the others 2
    const RotationChoice choice =
        ChooseRotationByCentroid(current.x, current.y, kSquare.x, kSquare.y, 0xF);
    EXPECT_EQ(choice.rotation, 0);
    EXPECT_DOUBLE_EQ(choice.jump, 6.0);
}

TEST(ChooseRotationByCentroid, TieGoesToTheLowestRotation) {
    // A point has the same cost under every relabelling.
    const Quad point{{3, 3, 3, 3}, {4, 4, 4, 4}};
    EXPECT_EQ(ChooseRotationByCentroid(point.x, point.y, point.x, point.y, 0xF).rotation, 0);
    // 0xC allows only 2 and 3, so the lowest allowed rotation, 2, wins the tie.
    EXPECT_EQ(ChooseRotationByCentroid(point.x, point.y, point.x, point.y, 0xC).rotation, 2);
}

TEST(ChooseRotationByCentroid, EmptyMaskRetriesAllAndNaNGivesInfiniteJump) {
    const Quad shifted = Shifted(kSquare, 1);
    // Mask 0 acts as if all four rotations were allowed. A shift of 1 is undone by rotation 3,
    // since 1 + 3 ≡ 0 mod 4.
    EXPECT_EQ(ChooseRotationByCentroid(shifted.x, shifted.y, kSquare.x, kSquare.y, 0).rotation, 3);

    Quad broken = kSquare;
    // With a NaN corner the result is rotation 0 and an infinite jump.
    broken.y[0] = kNaN;
    const RotationChoice none =
        ChooseRotationByCentroid(broken.x, broken.y, kSquare.x, kSquare.y, 0xF);
    EXPECT_EQ(none.rotation, 0);
    EXPECT_EQ(none.jump, kInf);
}

TEST(ChooseRotationByFit, SymmetricShapePrefersTheClosestPlacement) {
    // A square turned 90 degrees fits equally under all four relabellings; the one that leaves
    // every label where it was wins, and the shape did not change, so the jump is 0.
    const Quad turned = Rotated(kSquare, 90, 500, 400);
    RotationChoice choice{-1, -1.0};
    ASSERT_TRUE(ChooseRotationByFit(turned.x, turned.y, kSquare.x, kSquare.y, choice));
    // Rotation 3 puts turned[3], which after the turn sits upper left, into slot 0.
    EXPECT_EQ(choice.rotation, 3);
    EXPECT_NEAR(choice.jump, 0.0, 1e-9);
}

TEST(ChooseRotationByFit, TieGoesToTheLowestRotation) {
    const Quad point{{3, 3, 3, 3}, {4, 4, 4, 4}};
    RotationChoice choice{-1, -1.0};
    ASSERT_TRUE(ChooseRotationByFit(point.x, point.y, point.x, point.y, choice));
    EXPECT_EQ(choice.rotation, 0);
}

TEST(ChooseRotationByFit, JumpIsTheResidualOfTheBestRigidFit) {
    const Quad grown = GrownAlongDiagonals(kSquare, 10);
    RotationChoice choice{-1, -1.0};
    ASSERT_TRUE(ChooseRotationByFit(grown.x, grown.y, kSquare.x, kSquare.y, choice));
    EXPECT_EQ(choice.rotation, 0);
    // After the best rigid fit, every corner lies 10 pixels from its fitted place.
    EXPECT_NEAR(choice.jump, 10.0, 1e-9);
}

TEST(ChooseRotationByFit, FailsOnNonFiniteCorners) {
    Quad broken = kSquare;
    broken.x[3] = kNaN;
    RotationChoice choice{-1, -1.0};
    EXPECT_FALSE(ChooseRotationByFit(broken.x, broken.y, kSquare.x, kSquare.y, choice));
    // Non-finite corners in either the current or the reference quad make the fit return false.
    EXPECT_FALSE(ChooseRotationByFit(kSquare.x, kSquare.y, broken.x, broken.y, choice));
}

}  // namespace
}  // namespace tfx
