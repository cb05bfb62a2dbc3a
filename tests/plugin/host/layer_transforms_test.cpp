// The per-frame transforms: A's matrix whenever there is an output, B's inverse only for the power
// pin, and a frame that cannot be resolved is marked so that nothing is written for it.
#include "plugin/host/layer_transforms.h"

#include <gtest/gtest.h>

#include "host_fixture.h"
#include "core/track/corner_mapping.h"
#include "core/track/matrix.h"

namespace tfx {
namespace {

using test::HostTest;

// Compares all sixteen entries and tags each failure with its row and column; a tolerance of 0
// demands exact equality, which holds only when an output was copied unchanged from the host's
// matrix.
void ExpectMatrixNear(const A_Matrix4& actual, const A_Matrix4& expected, double tolerance) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(actual.mat[r][c], expected.mat[r][c], tolerance) << r << "," << c;
        }
    }
}

A_Matrix4 Identity() {
    A_Matrix4 m;
    SetIdentity(&m);
    return m;
}

// Every entry is 7.5, so a test can tell whether ResolveFrameTransforms wrote an output: one left
// alone still reads 7.5, while one reset to identity reads 1 on the diagonal and 0 elsewhere.
A_Matrix4 Garbage() {
    A_Matrix4 m;
    for (auto& row : m.mat) {
        for (double& v : row) v = 7.5;
    }
    return m;
}

// Both layers get unequal scales and nonzero rotations, so neither layer-to-world matrix is
// identity and the two differ, which keeps a swapped or skipped output from passing by chance.
class TransformsTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        comp_ = host().AddComp();
        sim::LayerSpec a;
        a.name = "A";
        a.width = 200;
        a.height = 100;
        a.transform.position = sim::Point{600, 400};
        a.transform.scale = {150, 50};
        a.transform.rotation = 30;
        layerA_ = host().AddLayer(comp_, a);
        sim::LayerSpec b;
        b.name = "B";
        b.width = 300;
        b.height = 300;
        b.transform.position = sim::Point{900, 500};
        b.transform.scale = {80, 120};
        b.transform.rotation = -15;
        layerB_ = host().AddLayer(comp_, b);
    }

    // A SuiteScope is opened for this one call; the results land in aToComp_ and compToB_, which
    // start as Garbage in every test.
    ResolvedOutputs Resolve(bool outputsExist, bool pinApplied) {
        SuiteScope scope;
        return ResolveFrameTransforms(scope, layerA_, layerB_, outputsExist, pinApplied, time_,
                                      aToComp_, compToB_);
    }

    AEGP_ItemH comp_ = nullptr;
    AEGP_LayerH layerA_ = nullptr;
    AEGP_LayerH layerB_ = nullptr;
    // A_Time is a value over a scale, so this is 15/30, half a second.
    A_Time time_ = {15, 30};
    A_Matrix4 aToComp_ = Garbage();
    A_Matrix4 compToB_ = Garbage();
};

TEST_F(TransformsTest, ResolvesBothLayers) {
    const ResolvedOutputs resolved = Resolve(true, true);
    ASSERT_TRUE(resolved.nulls && resolved.pin);
    ExpectMatrixNear(aToComp_, host().LayerToWorld(layerA_, time_), 0);
    // compToB_ must be the inverse of B's layer-to-world matrix, so their product is checked
    // against identity; inversion rounds, hence 1e-12 rather than the exact match used for A.
    A_Matrix4 product = {};
    const A_Matrix4 bToComp = host().LayerToWorld(layerB_, time_);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            for (int k = 0; k < 4; ++k) product.mat[r][c] += bToComp.mat[r][k] * compToB_.mat[k][c];
        }
    }
    ExpectMatrixNear(product, Identity(), 1e-12);

    // A corner of A lands where the host puts it, and B's space maps back to the same place.
    const MappedCorner corner = MapCorner(aToComp_, compToB_, 199.5, 0);
    double compX = 0;
    double compY = 0;
    // B's own matrix takes the corner from B's space back to the composition with z 0, closing the
    // loop A to comp to B to comp.
    TransformPoint(&bToComp, corner.layerBX, corner.layerBY, 0.0, &compX, &compY, nullptr);
    EXPECT_NEAR(compX, corner.compX, 1e-9);
    EXPECT_NEAR(compY, corner.compY, 1e-9);
}

TEST_F(TransformsTest, WithoutThePinBIsNeverAsked) {
    EXPECT_TRUE(Resolve(true, false).nulls);
    // One layer-to-world call means only A was asked; compToB_ comes back as identity rather than
    // Garbage, so it is still written.
    EXPECT_EQ(host().CallCount("AEGP_GetLayerToWorldXform"), 1);
    ExpectMatrixNear(aToComp_, host().LayerToWorld(layerA_, time_), 0);
    ExpectMatrixNear(compToB_, Identity(), 0);
}

TEST_F(TransformsTest, WithoutOutputsNothingIsAsked) {
    // Withholding the layer suite makes any host query throw, as the last fixture test shows, so a
    // normal return here proves nothing was asked; with no outputs both flags report resolved.
    host().WithholdSuite(kAEGPLayerSuite);
    const ResolvedOutputs resolved = Resolve(false, false);
    EXPECT_TRUE(resolved.nulls && resolved.pin);
    EXPECT_EQ(host().CallCount(), 0);
    ExpectMatrixNear(aToComp_, Identity(), 0);
    ExpectMatrixNear(compToB_, Identity(), 0);
}

// A zero scale makes B's matrix singular, so it has no inverse: the pin flag drops while the
// nulls, which need only A, stay resolved.
TEST_F(TransformsTest, BScaledToZeroIsUnresolved) {
    sim::Transform flat;
    flat.position = sim::Point{900, 500};
    flat.scale = {0, 0};
    host().SetTransform(layerB_, flat);
    // The nulls need A's matrix only: they keep their keys.
    const ResolvedOutputs resolved = Resolve(true, true);
    EXPECT_TRUE(resolved.nulls);
    EXPECT_FALSE(resolved.pin);
    ExpectMatrixNear(aToComp_, host().LayerToWorld(layerA_, time_), 0);
    ExpectMatrixNear(compToB_, Identity(), 0);
}

// name becomes the test-name suffix; nth picks which AEGP_GetLayerToWorldXform call fails.
struct XformFailure {
    const char* name;
    long nth;  // 1: A's matrix, 2: B's
};

class TransformFailureTest : public TransformsTest,
                             public ::testing::WithParamInterface<XformFailure> {};

TEST_P(TransformFailureTest, FailedHostCallIsUnresolvedAndLeavesIdentity) {
    host().FailCall("AEGP_GetLayerToWorldXform", A_Err_GENERIC, GetParam().nth);
    const ResolvedOutputs resolved = Resolve(true, true);
    // Losing A's matrix, the first call, unresolves the nulls as well; losing B's, the second,
    // leaves the nulls resolved. The pin needs both, so it is unresolved either way.
    EXPECT_EQ(resolved.nulls, GetParam().nth != 1);
    EXPECT_FALSE(resolved.pin);
    if (GetParam().nth == 1) {
        ExpectMatrixNear(aToComp_, Identity(), 0);
    } else {
        ExpectMatrixNear(compToB_, Identity(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(HostCalls, TransformFailureTest,
                         ::testing::Values(XformFailure{"LayerA", 1}, XformFailure{"LayerB", 2}),
                         [](const ::testing::TestParamInfo<XformFailure>& param) {
                             // Yields test names ending in LayerA and LayerB.
                             return param.param.name;
                         });

// Unlike a failed call, a missing suite is thrown out of Resolve as an A_Err; reaching ADD_FAILURE
// means nothing was thrown.
TEST_F(TransformsTest, AWithheldLayerSuiteEscapes) {
    host().WithholdSuite(kAEGPLayerSuite);
    try {
        Resolve(true, false);
        ADD_FAILURE() << "no exception";
    } catch (A_Err err) {
        EXPECT_EQ(err, kMissingSuiteError);
    }
}

// The composition z of a corner must not feed B's mapping: layers are flat at z 0.
TEST(MapCorner, FeedsZeroZBothTimes) {
    A_Matrix4 aToComp = Identity();
    aToComp.mat[3][0] = 10;  // translate x
    // Traced: (1, 2, 0) through aToComp gives (11, 2, 5); feeding z 5 to compToB would give x 11 +
    // 500 = 511 and y 2 - 500 = -498, so 11 and 2 prove z 0 was used.
    aToComp.mat[3][2] = 5;   // and z, which B's mapping would pick up through row 2
    A_Matrix4 compToB = Identity();
    compToB.mat[2][0] = 100;
    compToB.mat[2][1] = -100;
    const MappedCorner m = MapCorner(aToComp, compToB, 1, 2);
    EXPECT_EQ(m.compX, 11);
    EXPECT_EQ(m.compY, 2);
    EXPECT_EQ(m.layerBX, 11);
    EXPECT_EQ(m.layerBY, 2);
}

TEST(MapCorner, AppliesThePerspectiveDivide) {
    A_Matrix4 aToComp = Identity();
    // For the point (2, 4), w = 1 + 0.5 * 2 = 2, so x 2/2 = 1 and y 4/2 = 2; the identity for B
    // passes them through.
    aToComp.mat[0][3] = 0.5;  // w = 1 + x / 2
    const MappedCorner m = MapCorner(aToComp, Identity(), 2, 4);
    EXPECT_DOUBLE_EQ(m.compX, 1);
    EXPECT_DOUBLE_EQ(m.compY, 2);
    EXPECT_DOUBLE_EQ(m.layerBX, 1);
    EXPECT_DOUBLE_EQ(m.layerBY, 2);
}

}  // namespace
}  // namespace tfx
