/*
 * Tests the 4 x 4 matrix helpers SetIdentity, InvertMatrix and TransformPoint on a local record of
 * 16 doubles. Small builders make the fixtures, with Filled(7.0) acting as a sentinel so that a
 * skipped write shows up. Points are row vectors multiplied by the matrix, and the translation
 * sits in row 3. InvertMatrix is checked four ways: its product with the source must be near
 * identity, some entries must be exact, failures must return false and leave identity, and a pivot
 * tie must give fixed bits. TransformPoint divides by w only when w is neither 0 nor 1.
 */
#include "core/track/matrix.h"

#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

namespace tfx {
namespace {

// Same layout as the host's matrix record.
struct Matrix {
    double mat[4][4];
};

// Builds through SetIdentity itself, so every fixture based on the identity also depends on the
// function under test.
Matrix Identity() {
    Matrix m{};
    SetIdentity(&m);
    return m;
}

// The fill value 7 is a sentinel: any entry a function under test fails to write stays 7 and
// breaks the later checks.
Matrix Filled(double value) {
    Matrix m{};
    for (auto& row : m.mat) {
        for (double& e : row) e = value;
    }
    return m;
}

void ExpectIdentity(const Matrix& m) {
    for (int r = 0; r < 4; ++r) {
        // Exact comparison: an identity written by the code must hold exactly 1 and 0, not values
        // near them.
        for (int c = 0; c < 4; ++c) EXPECT_EQ(m.mat[r][c], r == c ? 1.0 : 0.0) << r << "," << c;
    }
}

// Plain product a times b: entry (r, c) sums row r of a times column c of b, starting from the
// zeroed p.
Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix p{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            for (int k = 0; k < 4; ++k) p.mat[r][c] += a.mat[r][k] * b.mat[k][c];
        }
    }
    return p;
}

// Layer-to-comp of a layer rotated 30 degrees, scaled 2 x 0.5, moved to (960, 540).
Matrix LayerTransform() {
    // cos 30 degrees is about 0.866 and sin is 0.5, so row 0 is (1.732, 1.0) and row 1 is (-0.25,
    // 0.433). The upper 2 x 2 determinant is 2 * 0.5 * (c*c + s*s) = 1.
    const double c = std::cos(std::numbers::pi / 6.0);
    const double s = std::sin(std::numbers::pi / 6.0);
    Matrix m = Identity();
    m.mat[0][0] = 2.0 * c;
    m.mat[0][1] = 2.0 * s;
    m.mat[1][0] = -0.5 * s;
    m.mat[1][1] = 0.5 * c;
    m.mat[3][0] = 960.0;
    m.mat[3][1] = 540.0;
    return m;
}

TEST(SetIdentity, OverwritesEveryEntry) {
    Matrix m = Filled(7.0);
    SetIdentity(&m);
    ExpectIdentity(m);
    // Passes as long as a null target returns without a crash.
    SetIdentity<Matrix>(nullptr);  // ignored
}

struct InvertCase {
    const char* name;
    Matrix source;
};

class InvertMatrixTest : public testing::TestWithParam<InvertCase> {};

TEST_P(InvertMatrixTest, ProductWithSourceIsIdentity) {
    const Matrix& source = GetParam().source;
    // Prefilled with 7s so that an inverse entry left unwritten spoils the product.
    Matrix inverse = Filled(7.0);
    ASSERT_TRUE(InvertMatrix(&source, &inverse));
    const Matrix product = Multiply(source, inverse);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(product.mat[r][c], r == c ? 1.0 : 0.0, 1e-12) << r << "," << c;
        }
    }
}

// Its inverse has 1/2 at (1,0), 1/3 at (3,1), 1/4 at (0,2) and 1/5 at (2,3).
Matrix NeedsRowSwaps() {
    // Zero leading entries force pivoting in every column.
    return Matrix{{{0, 2, 0, 0}, {0, 0, 0, 3}, {4, 0, 0, 0}, {0, 0, 5, 0}}};
}

// The Perspective case has nonzero column-3 entries, so its inverse mixes w into every row. The
// name lambda gives each instance a readable suffix.
INSTANTIATE_TEST_SUITE_P(
    Cases, InvertMatrixTest,
    testing::Values(
        InvertCase{"Identity", Identity()}, InvertCase{"Layer", LayerTransform()},
        InvertCase{"RowSwaps", NeedsRowSwaps()},
        InvertCase{"Perspective",
                   Matrix{{{1, 0, 0, 0.001}, {0, 1, 0, 0.002}, {0, 0, 1, 0}, {5, 6, 7, 1}}}},
        InvertCase{"Dense", Matrix{{{4, 7, 2, 3}, {0, 5, 1, 8}, {9, 2, 6, 1}, {3, 3, 8, 2}}}}),
    [](const testing::TestParamInfo<InvertCase>& tp) { return tp.param.name; });

// Only powers of two appear, so the inverse is exact: 1/2 = 0.5, 1/0.25 = 4, and the translation 8
// becomes -8 * 0.5 = -4.
TEST(InvertMatrix, ExactOnPowersOfTwo) {
    Matrix m = Identity();
    m.mat[0][0] = 2.0;
    m.mat[1][1] = 0.25;
    m.mat[3][0] = 8.0;
    Matrix inverse{};
    ASSERT_TRUE(InvertMatrix(&m, &inverse));
    EXPECT_EQ(inverse.mat[0][0], 0.5);
    EXPECT_EQ(inverse.mat[1][1], 4.0);
    EXPECT_EQ(inverse.mat[3][0], -4.0);
}

// The separate inverse must be computed first, because afterwards m holds the inverse. The aliased
// call must then match it bit for bit.
TEST(InvertMatrix, MayWriteOverItsSource) {
    Matrix m = LayerTransform();
    Matrix separate{};
    ASSERT_TRUE(InvertMatrix(&m, &separate));
    ASSERT_TRUE(InvertMatrix(&m, &m));
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_EQ(m.mat[r][c], separate.mat[r][c]);
    }
}

struct SingularCase {
    const char* name;
    Matrix source;
};

class SingularMatrixTest : public testing::TestWithParam<SingularCase> {};

// Failure must both return false and overwrite every sentinel 7 with identity.
TEST_P(SingularMatrixTest, FailsAndLeavesIdentity) {
    Matrix result = Filled(7.0);
    EXPECT_FALSE(InvertMatrix(&GetParam().source, &result));
    ExpectIdentity(result);
}

// Scaling rows 0 and 1 by (0, 0) leaves rank 2, and by (1, 0) leaves rank 3; both must count as
// singular.
Matrix ScaledBy(double sx, double sy) {
    Matrix m = LayerTransform();
    for (int c = 0; c < 4; ++c) {
        m.mat[0][c] *= sx;
        m.mat[1][c] *= sy;
    }
    return m;
}

Matrix WithEntry(int r, int c, double value) {
    Matrix m = Identity();
    m.mat[r][c] = value;
    return m;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// PivotJustBelowLimit (5e-13) fails here while PivotAtTheLimitIsUsable (1e-12) succeeds, so the
// pivot cut-off lies between the two.
INSTANTIATE_TEST_SUITE_P(
    Cases, SingularMatrixTest,
    testing::Values(SingularCase{"Zero", Matrix{}},
                    SingularCase{"LayerScaledToZero", ScaledBy(0.0, 0.0)},
                    SingularCase{"OneAxisZero", ScaledBy(1.0, 0.0)},
                    SingularCase{"PivotJustBelowLimit", WithEntry(2, 2, 5e-13)},
                    // Not finite: an inverse full of NaN must not pass as success.
                    SingularCase{"NaNPivot", WithEntry(1, 1, kNaN)},
                    SingularCase{"NaNOffDiagonal", WithEntry(3, 0, kNaN)},
                    SingularCase{"InfinitePivot", WithEntry(0, 0, kInf)},
                    // Finite, but the true inverse holds 1e600.
                    SingularCase{
                        "InverseOverflows",
                        Matrix{{{1, 1e300, 0, 0}, {0, 1, 1e300, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}}),
    [](const testing::TestParamInfo<SingularCase>& tp) { return tp.param.name; });

TEST(InvertMatrix, PivotAtTheLimitIsUsable) {
    const Matrix m = WithEntry(2, 2, 1e-12);
    Matrix inverse{};
    ASSERT_TRUE(InvertMatrix(&m, &inverse));
    // Compared exactly, so the result must be the single division 1 / 1e-12.
    EXPECT_EQ(inverse.mat[2][2], 1.0 / 1e-12);
}

TEST(InvertMatrix, TieBetweenPivotsKeepsTheUpperRow) {
    // Rows 0 and 1 tie on 7 in column 0. Both pivot choices give the inverse up to rounding, but
    // every entry rounds differently, so exact values pin the upper row. Matching bits matter:
    // the same project must give the same keys in every build.
    const Matrix m{{{7, 5, -2, 7}, {7, 3, 9, 1}, {4, -8, 0, -5}, {-3, -8, 0, -7}}};
    // Hex float literals give each expected double exactly, with no decimal rounding.
    const Matrix expected{{
        {-0x1.56ebc2156ebc0p-1, -0x1.30d190130d18dp-3, 0x1.842add7842adap-1, -0x1.3b88ee23b88ecp+0},
        {-0x1.cccccccccccc4p+0, -0x1.9999999999991p-2, 0x1.9999999999991p+0, -0x1.7fffffffffff9p+1},
        {0x1.b88ee23b88edcp-1, 0x1.3594d653594d3p-2, -0x1.c47711dc4770cp-1, 0x1.88ee23b88ee1fp+0},
        {0x1.2c0e49d2c0e45p+1, 0x1.0ab75e10ab759p-1, -0x1.13a581c93a57dp+1, 0x1.e82fa0be82f99p+1},
    }};
    Matrix inverse{};
    ASSERT_TRUE(InvertMatrix(&m, &inverse));
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(inverse.mat[r][c], expected.mat[r][c]) << r << "," << c;
    }
}

// A null source returns false with the output untouched; a null destination only has to return
// false.
TEST(InvertMatrix, NullArgumentsWriteNothing) {
    const Matrix m = LayerTransform();
    Matrix result = Filled(7.0);
    EXPECT_FALSE(InvertMatrix<Matrix>(nullptr, &result));
    EXPECT_EQ(result.mat[0][0], 7.0);
    EXPECT_FALSE(InvertMatrix<Matrix>(&m, nullptr));
}

// x' = x*m00 + y*m10 + z*m20 + m30. For (10, 20) that is 17.32 - 5 + 960, about 972.32, and y' is
// 10 + 8.66 + 540, about 558.66.
TEST(TransformPoint, AffineIsRowVectorTimesMatrix) {
    const Matrix m = LayerTransform();
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    TransformPoint(&m, 10.0, 20.0, 0.0, &x, &y, &z);
    // Same sums, same order: equal to the last bit.
    EXPECT_EQ(x, 10.0 * m.mat[0][0] + 20.0 * m.mat[1][0] + 0.0 * m.mat[2][0] + m.mat[3][0]);
    EXPECT_EQ(y, 10.0 * m.mat[0][1] + 20.0 * m.mat[1][1] + 0.0 * m.mat[2][1] + m.mat[3][1]);
    // Column 2 is zero in every row but row 2, and the input z is 0, so z stays exactly 0.
    EXPECT_EQ(z, 0.0);
}

TEST(TransformPoint, RoundTripThroughTheInverse) {
    const Matrix m = LayerTransform();
    Matrix inverse{};
    ASSERT_TRUE(InvertMatrix(&m, &inverse));
    double cx = 0.0;
    double cy = 0.0;
    // A null z output must be accepted, with only x and y written.
    TransformPoint(&m, 123.5, -45.25, 0.0, &cx, &cy, nullptr);
    double bx = 0.0;
    double by = 0.0;
    TransformPoint(&inverse, cx, cy, 0.0, &bx, &by, nullptr);
    // Absolute tolerance of 1e-9 after a trip through coordinates near 1000.
    EXPECT_NEAR(bx, 123.5, 1e-9);
    EXPECT_NEAR(by, -45.25, 1e-9);
}

struct DivideCase {
    const char* name;
    double w;  // homogeneous weight of the point (x=1, y=2, z=3) under the matrix below
    bool divides;
};

class PerspectiveDivideTest : public testing::TestWithParam<DivideCase> {};

// With column 3 zero in rows 0-2, w equals the entry m33, and x = 1 + 10 = 11.
TEST_P(PerspectiveDivideTest, DividesUnlessWIsZeroOrOne) {
    const DivideCase& c = GetParam();
    Matrix m = Identity();
    m.mat[3][0] = 10.0;
    m.mat[3][3] = c.w;  // the point's w is exactly this entry: columns 3 of rows 0-2 are 0
    double x = -1.0;
    double y = -1.0;
    double z = -1.0;
    TransformPoint(&m, 1.0, 2.0, 3.0, &x, &y, &z);
    if (!c.divides) {
        EXPECT_EQ(x, 11.0);
        EXPECT_EQ(y, 2.0);
        EXPECT_EQ(z, 3.0);
    } else if (std::isnan(c.w)) {
        EXPECT_TRUE(std::isnan(x) && std::isnan(y) && std::isnan(z));
    } else {
        // Expected values multiply by one reciprocal, so the test requires the code to do the
        // same; division per coordinate can differ in the last bit.
        const double inverse = 1.0 / c.w;
        EXPECT_EQ(x, 11.0 * inverse);
        EXPECT_EQ(y, 2.0 * inverse);
        EXPECT_EQ(z, 3.0 * inverse);
    }
}

// -0.0 compares equal to 0.0, so NegativeZero must also skip the divide.
INSTANTIATE_TEST_SUITE_P(
    Cases, PerspectiveDivideTest,
    testing::Values(DivideCase{"One", 1.0, false}, DivideCase{"Zero", 0.0, false},
                    DivideCase{"NegativeZero", -0.0, false}, DivideCase{"Two", 2.0, true},
                    DivideCase{"FortyNine", 49.0, true},  // 11 * (1/49) differs from 11 / 49
                    DivideCase{"NearlyOne", 1.0 + 1e-15, true}, DivideCase{"Negative", -0.5, true},
                    DivideCase{"NaN", kNaN, true}),
    [](const testing::TestParamInfo<DivideCase>& tp) { return tp.param.name; });

// Null output pointers are skipped while the others are still written, and a null matrix writes
// nothing, leaving x at -7.
TEST(TransformPoint, AbsentOutputsAreUntouchedAndNullMatrixWritesNothing) {
    const Matrix m = LayerTransform();
    double x = -7.0;
    double z = -7.0;
    TransformPoint(&m, 1.0, 1.0, 0.0, nullptr, nullptr, &z);
    EXPECT_EQ(z, 0.0);
    TransformPoint<Matrix>(nullptr, 1.0, 1.0, 1.0, &x, nullptr, nullptr);
    EXPECT_EQ(x, -7.0);
}

}  // namespace
}  // namespace tfx
