/*
 * Checks that making the corner nulls adds four null layers to the composition, named Corner_UL,
 * Corner_UR, Corner_LR and Corner_LL in that order, each as long as the composition and each with
 * a position stream held in the outputs. Parameterised cases make one host call fail, or withhold
 * one suite, and then check the error that reaches the caller, that nullsCreated stays false and
 * how many nulls remain.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "output_fixture.h"

namespace tfx::test {
namespace {

// The fault cases check that this exact value is the one passed back.
constexpr A_Err kRefused = A_Err_PARAMETER;

class CornerNullsTest : public OutputTest {
protected:
    // Scans every layer in the composition, not only those the outputs hold, so nulls left behind
    // by a failed run are counted too.
    std::vector<AEGP_LayerH> Nulls() const {
        std::vector<AEGP_LayerH> nulls;
        for (AEGP_LayerH layer : host_.Layers(compItem_)) {
            if (host_.GetLayer(layer).kind == sim::LayerKind::Null) nulls.push_back(layer);
        }
        return nulls;
    }
};

TEST_F(CornerNullsTest, MakesFourNamedNullsSpanningTheComposition) {
    // 450/30 is 15 seconds, so each null's duration must come out as 15.0 seconds.
    host_.SetCompDuration(compItem_, A_Time{450, 30});
    ASSERT_EQ(MakeNulls(), A_Err_NONE);

    EXPECT_TRUE(Outputs().nullsCreated);
    EXPECT_EQ(Nulls().size(), 4u);
    const char16_t* names[] = {u"Corner_UL", u"Corner_UR", u"Corner_LR", u"Corner_LL"};
    for (int corner = 0; corner < 4; ++corner) {
        SCOPED_TRACE(corner);
        const sim::Layer& layer = host_.GetLayer(Outputs().nullLayers[corner]);
        EXPECT_EQ(layer.kind, sim::LayerKind::Null);
        EXPECT_EQ(layer.name16, names[corner]);
        EXPECT_DOUBLE_EQ(sim::Seconds(layer.duration), 15.0);
        EXPECT_TRUE(Outputs().nullPositionStreams[corner]);
    }
    // One position stream is fetched per null, so four nulls mean four calls.
    EXPECT_EQ(host_.CallCount("AEGP_GetNewLayerStream"), 4);
}

// The table shows each null's stream is fetched right after the null is made. A failure on the nth
// stream leaves n nulls, a failure on the nth creation leaves n-1, and either way creation was
// called n times.
struct NullFault {
    const char* call;
    long nth;
    size_t nullsLeft;  // made before the failure, and staying in the composition
};

void PrintTo(const NullFault& fault, std::ostream* out) {
    *out << fault.call << " #" << fault.nth;
}

class CornerNullsFaultTest : public CornerNullsTest,
                             public ::testing::WithParamInterface<NullFault> {};

TEST_P(CornerNullsFaultTest, StopsAtTheFirstFailureAndPassesItUp) {
    const NullFault& fault = GetParam();
    host_.FailCall(fault.call, kRefused, fault.nth);

    EXPECT_EQ(MakeNulls(), kRefused);
    EXPECT_FALSE(Outputs().nullsCreated);
    EXPECT_EQ(Nulls().size(), fault.nullsLeft);
    EXPECT_EQ(host_.CallCount("AEGP_CreateNullInComp"), fault.nth);
}

INSTANTIATE_TEST_SUITE_P(EachCall, CornerNullsFaultTest,
                         ::testing::Values(NullFault{"AEGP_CreateNullInComp", 1, 0},
                                           NullFault{"AEGP_CreateNullInComp", 2, 1},
                                           NullFault{"AEGP_CreateNullInComp", 4, 3},
                                           NullFault{"AEGP_GetNewLayerStream", 1, 1},
                                           NullFault{"AEGP_GetNewLayerStream", 3, 3},
                                           NullFault{"AEGP_GetNewLayerStream", 4, 4}));

class CornerNullsSuiteTest : public CornerNullsTest,
                             public ::testing::WithParamInterface<const char*> {};

TEST_P(CornerNullsSuiteTest, MissingSuiteThrowsBeforeAnyNullIsMade) {
    host_.WithholdSuite(GetParam());
    try {
        MakeNulls();
        ADD_FAILURE() << "no exception";
    } catch (A_Err err) {
        EXPECT_EQ(err, PF_Err_BAD_CALLBACK_PARAM);
    }
    EXPECT_TRUE(Nulls().empty());
    EXPECT_FALSE(Outputs().nullsCreated);
}

INSTANTIATE_TEST_SUITE_P(Suites, CornerNullsSuiteTest,
                         ::testing::Values("AEGP Comp Suite", "AEGP Stream Suite"));

}  // namespace
}  // namespace tfx::test
