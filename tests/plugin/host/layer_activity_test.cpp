// Whether a layer is there at a composition time: from its in point for its duration in layer
// time, and active whenever the host cannot say, so that the render decides.
#include "plugin/host/layer_activity.h"

#include <gtest/gtest.h>

#include "host_fixture.h"

namespace tfx {
namespace {

using test::HostTest;

// Times at 30 frames a second; a duration of scale 0 is the composition's.
struct ActivityCase {
    const char* name;
    A_Time start;  // composition time of layer time 0
    A_Time in;
    A_Time duration;
    // The composition time at which activity is asked.
    A_Time at;
    bool active;
};

// Each layer is placed in a composition of its own, so cases never share a scene.
class LayerActivityTest : public HostTest {
protected:
    AEGP_LayerH AddLayer(A_Time start, A_Time in, A_Time duration) {
        const AEGP_ItemH comp = host().AddComp();
        sim::LayerSpec spec;
        spec.start = start;
        spec.inPoint = in;
        spec.duration = duration;
        return host().AddLayer(comp, spec);
    }
};

class LayerActivityCaseTest : public LayerActivityTest,
                              public ::testing::WithParamInterface<ActivityCase> {};

TEST_P(LayerActivityCaseTest, FromTheInPointForTheDuration) {
    const ActivityCase& c = GetParam();
    const AEGP_LayerH layer = AddLayer(c.start, c.in, c.duration);
    SuiteScope scope;
    EXPECT_EQ(IsLayerActiveAt(scope, layer, c.at), c.active);
}

// A scale of 0 stands for the composition's whole duration, as the case comment above says.
constexpr A_Time kWhole{0, 0};

// A layer is active from its in point up to, but not including, in point plus duration, in layer
// time. For example, ShiftedAndTrimmed starts at 30/30, so composition time 39/30 is layer time
// 9/30, before the 10/30 in point. Composition time 40/30 maps to exactly 10/30 and counts as
// active.
INSTANTIATE_TEST_SUITE_P(
    Times, LayerActivityCaseTest,
    ::testing::Values(
        ActivityCase{"AtTheStart", {15, 30}, {0, 1}, kWhole, {15, 30}, true},
        ActivityCase{"BeforeTheStart", {15, 30}, {0, 1}, kWhole, {14, 30}, false},
        ActivityCase{"LastFrame", {0, 1}, {0, 1}, {30, 30}, {29, 30}, true},
        ActivityCase{"AtTheEnd", {0, 1}, {0, 1}, {30, 30}, {30, 30}, false},
        ActivityCase{"AtATrimmedIn", {0, 1}, {10, 30}, {20, 30}, {10, 30}, true},
        ActivityCase{"BeforeATrimmedIn", {0, 1}, {10, 30}, {20, 30}, {9, 30}, false},
        ActivityCase{"LastTrimmedFrame", {0, 1}, {10, 30}, {20, 30}, {29, 30}, true},
        ActivityCase{"AtATrimmedEnd", {0, 1}, {10, 30}, {20, 30}, {30, 30}, false},
        ActivityCase{"ShiftedAndTrimmed", {30, 30}, {10, 30}, {20, 30}, {39, 30}, false},
        ActivityCase{"ShiftedAndTrimmedIn", {30, 30}, {10, 30}, {20, 30}, {40, 30}, true}),
    [](const ::testing::TestParamInfo<ActivityCase>& param) { return param.param.name; });

struct QueryCase {
    const char* name;
    const char* call;
    A_Time start;
    A_Time in;
    A_Time duration;
    A_Time at;
};

class LayerActivityQueryTest : public LayerActivityTest,
                               public ::testing::WithParamInterface<QueryCase> {};

// The ASSERT first shows that the layer is inactive at this time, so the true that follows can
// come only from the refused call.
TEST_P(LayerActivityQueryTest, AFailedQueryCountsAsActive) {
    const QueryCase& c = GetParam();
    const AEGP_LayerH layer = AddLayer(c.start, c.in, c.duration);
    SuiteScope scope;
    ASSERT_FALSE(IsLayerActiveAt(scope, layer, c.at));
    host().FailCall(c.call, A_Err_GENERIC);
    EXPECT_TRUE(IsLayerActiveAt(scope, layer, c.at));
}

// Each row picks a time that is inactive when no call fails: before the start at 60/30, after the
// 10/30 duration, and before the 10/30 in point.
INSTANTIATE_TEST_SUITE_P(
    HostCalls, LayerActivityQueryTest,
    ::testing::Values(
        QueryCase{"LayerTime", "AEGP_ConvertCompToLayerTime", {60, 30}, {0, 1}, kWhole, {0, 30}},
        QueryCase{"Duration", "AEGP_GetLayerDuration", {0, 1}, {0, 1}, {10, 30}, {20, 30}},
        // The in point is then taken as 0, the untrimmed layer's.
        QueryCase{"InPoint", "AEGP_GetLayerInPoint", {0, 1}, {10, 30}, {20, 30}, {5, 30}}),
    [](const ::testing::TestParamInfo<QueryCase>& param) { return param.param.name; });

// A null layer counts as active and makes no host call at all.
TEST_F(LayerActivityTest, NoLayerIsAlwaysActive) {
    SuiteScope scope;
    EXPECT_TRUE(IsLayerActiveAt(scope, nullptr, A_Time{0, 30}));
    EXPECT_EQ(host().CallCount(), 0);
}

}  // namespace
}  // namespace tfx
