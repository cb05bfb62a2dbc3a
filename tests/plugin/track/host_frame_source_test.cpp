// Layer A's frames inside the host: rendered at A's own time, passed over where A or the gate layer
// is not active, and every frame the host checked out is checked in once.
#include "plugin/track/host_frame_source.h"

#include <gtest/gtest.h>

#include "output_fixture.h"
#include "plugin/host/host_time.h"

namespace tfx::test {
namespace {

class HostFrameSourceTest : public OutputTest {
protected:
    // A 40 x 20 opaque layer A.
    static sim::LayerSpec SolidA() {
        sim::LayerSpec spec;
        spec.name = "A";
        spec.width = 40;
        spec.height = 20;
        // Solid content makes every alpha 255, which the first byte check relies on.
        spec.content = sim::SolidContent{};
        return spec;
    }

    AEGP_LayerH AddA(const sim::LayerSpec& spec = SolidA()) {
        return host_.AddLayer(compItem_, spec);
    }
};

TEST_F(HostFrameSourceTest, RendersLayerAAtItsOwnTime) {
    sim::LayerSpec spec = SolidA();
    spec.start = A_Time{15, 30};
    const AEGP_LayerH layerA = AddA(spec);
    SuiteScope scope;
    HostFrameSource source(scope, layerA, nullptr);

    // A starts at 15/30, so composition time 45/30 is layer time 30/30.
    const FrameFetch fetch = source.Fetch(0, RationalTime{45, 30});
    ASSERT_EQ(fetch.status, FetchStatus::kFrame);
    EXPECT_EQ(fetch.view.width, 40);
    EXPECT_EQ(fetch.view.height, 20);
    // Only a lower bound is checked, because the host may pad rows.
    EXPECT_GE(fetch.view.rowBytes, 40 * 4);
    ASSERT_NE(fetch.view.pixels, nullptr);
    EXPECT_EQ(fetch.view.pixels[0], 255);  // alpha comes first
    ASSERT_EQ(host_.Renders().size(), 1u);
    EXPECT_EQ(host_.Renders()[0].layer, layerA);
    EXPECT_EQ(sim::CompareTimes(host_.Renders()[0].time, A_Time{30, 30}), 0);

    // Release checks in the frame that the fetch left out.
    EXPECT_EQ(source.Release(), A_Err_NONE);
    EXPECT_EQ(host_.CallCount("AEGP_CheckinFrame"), 1);
    // Nothing is out any more: a second Release asks the host nothing.
    EXPECT_EQ(source.Release(), A_Err_NONE);
    EXPECT_EQ(host_.CallCount("AEGP_CheckinFrame"), 1);
}

// Layer A and the gate layer each start at a composition time and stay to its end.
struct ActivityCase {
    const char* name;
    A_Time aStart;
    bool gated;  // the gate is layer B while it takes the pin's keys
    // Read only when gated is true.
    A_Time gateStart;
    A_Time at;
    bool rendered;
};

class HostFrameSourceActivityTest : public HostFrameSourceTest,
                                    public ::testing::WithParamInterface<ActivityCase> {};

TEST_P(HostFrameSourceActivityTest, RendersOnlyWhereBothLayersAreActive) {
    const ActivityCase& c = GetParam();
    sim::LayerSpec spec = SolidA();
    spec.start = c.aStart;
    const AEGP_LayerH layerA = AddA(spec);
    AEGP_LayerH gate = nullptr;
    if (c.gated) {
        sim::LayerSpec gateSpec;
        gateSpec.name = "Gate";
        gateSpec.start = c.gateStart;
        gate = host_.AddLayer(compItem_, gateSpec);
    }
    SuiteScope scope;
    HostFrameSource source(scope, layerA, gate);

    // The case's A_Time goes through FromHostTime to the RationalTime that Fetch takes.
    const FrameFetch fetch = source.Fetch(0, FromHostTime(c.at));
    // At 14/30 s, any layer starting at 15/30 s is not yet active, so the fetch says kInactive and
    // nothing is rendered.
    EXPECT_EQ(fetch.status, c.rendered ? FetchStatus::kFrame : FetchStatus::kInactive);
    EXPECT_EQ(host_.Renders().size(), c.rendered ? 1u : 0u);
    EXPECT_EQ(source.Release(), A_Err_NONE);
}

INSTANTIATE_TEST_SUITE_P(
    Layers, HostFrameSourceActivityTest,
    ::testing::Values(ActivityCase{"NoGate", {15, 30}, false, {0, 1}, {15, 30}, true},
                      ActivityCase{"ANotYetActive", {15, 30}, false, {0, 1}, {14, 30}, false},
                      ActivityCase{"BothActive", {0, 1}, true, {15, 30}, {15, 30}, true},
                      ActivityCase{"GateNotYetActive", {0, 1}, true, {15, 30}, {14, 30}, false},
                      ActivityCase{"ANotYetActiveGated", {15, 30}, true, {0, 1}, {14, 30}, false}),
    [](const ::testing::TestParamInfo<ActivityCase>& param) { return param.param.name; });

struct OutcomeCase {
    const char* name;
    sim::RenderOutcome outcome;
    FetchStatus status;
    bool pixels;
};

class HostFrameSourceOutcomeTest : public HostFrameSourceTest,
                                   public ::testing::WithParamInterface<OutcomeCase> {};

// A receipt without a world is still a frame to check in; only no receipt at all is empty.
TEST_P(HostFrameSourceOutcomeTest, SaysWhatTheRenderGaveAndChecksItIn) {
    const OutcomeCase& c = GetParam();
    const AEGP_LayerH layerA = AddA();
    host_.SetRenderOutcome(c.outcome);
    SuiteScope scope;
    HostFrameSource source(scope, layerA, nullptr);

    const FrameFetch fetch = source.Fetch(0, RationalTime{0, 30});
    EXPECT_EQ(fetch.status, c.status);
    EXPECT_EQ(fetch.view.pixels != nullptr, c.pixels);
    EXPECT_EQ(source.Release(), A_Err_NONE);
    // Any receipt is checked in once, at Release. kEmpty means no receipt was out.
    EXPECT_EQ(host_.CallCount("AEGP_CheckinFrame"), c.status == FetchStatus::kEmpty ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Renders, HostFrameSourceOutcomeTest,
    ::testing::Values(
        OutcomeCase{"Frame", sim::RenderOutcome::Normal, FetchStatus::kFrame, true},
        OutcomeCase{"NoReceipt", sim::RenderOutcome::NoReceipt, FetchStatus::kEmpty, false},
        OutcomeCase{"NoWorld", sim::RenderOutcome::NoWorld, FetchStatus::kFrame, false}),
    [](const ::testing::TestParamInfo<OutcomeCase>& param) { return param.param.name; });

struct FailureCase {
    const char* name;
    const char* call;
    bool receiptOut;  // the host had checked a frame out before the failure
};

class HostFrameSourceFailureTest : public HostFrameSourceTest,
                                   public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HostFrameSourceFailureTest, AFailedRenderStopsWithTheHostsErrorAndIsCheckedIn) {
    const FailureCase& c = GetParam();
    const AEGP_LayerH layerA = AddA();
    // The host's code 42 must come back unchanged as fetch.error.
    host_.FailCall(c.call, 42);
    SuiteScope scope;
    HostFrameSource source(scope, layerA, nullptr);

    const FrameFetch fetch = source.Fetch(0, RationalTime{0, 30});
    EXPECT_EQ(fetch.status, FetchStatus::kFailed);
    EXPECT_EQ(fetch.error, 42);
    // A failed fetch does not check in. A receipt already out waits for Release, which itself
    // returns no error.
    EXPECT_EQ(host_.CallCount("AEGP_CheckinFrame"), 0);
    EXPECT_EQ(source.Release(), A_Err_NONE);
    EXPECT_EQ(host_.CallCount("AEGP_CheckinFrame"), c.receiptOut ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    HostCalls, HostFrameSourceFailureTest,
    ::testing::Values(FailureCase{"Render", "AEGP_RenderAndCheckoutLayerFrame", false},
                      FailureCase{"World", "AEGP_GetReceiptWorld", true},
                      FailureCase{"Pixels", "AEGP_GetBaseAddr8", true}),
    [](const ::testing::TestParamInfo<FailureCase>& param) { return param.param.name; });

TEST_F(HostFrameSourceTest, ARefusedCheckInIsTheReleasesAnswer) {
    const AEGP_LayerH layerA = AddA();
    SuiteScope scope;
    HostFrameSource source(scope, layerA, nullptr);
    ASSERT_EQ(source.Fetch(0, RationalTime{0, 30}).status, FetchStatus::kFrame);
    host_.FailCall("AEGP_CheckinFrame", 7);
    // Only the check-in is refused, so Release returns its code, 7.
    EXPECT_EQ(source.Release(), 7);
    // The host kept the frame it would not take back.
    expectAllReleased_ = false;
}

TEST_F(HostFrameSourceTest, DiscardChecksInWhatIsOut) {
    const AEGP_LayerH layerA = AddA();
    SuiteScope scope;
    HostFrameSource source(scope, layerA, nullptr);
    ASSERT_EQ(source.Fetch(0, RationalTime{0, 30}).status, FetchStatus::kFrame);
    // Discard checks in at once, so the later Release finds nothing out and makes no call.
    source.Discard();
    EXPECT_EQ(host_.CallCount("AEGP_CheckinFrame"), 1);
    EXPECT_EQ(source.Release(), A_Err_NONE);
    EXPECT_EQ(host_.CallCount("AEGP_CheckinFrame"), 1);
}

}  // namespace
}  // namespace tfx::test
