// Rendering one frame of layer A: the host is asked for a full-resolution 8-bit frame at the
// layer's own time, and everything it hands out is either returned or freed.
#include "plugin/render/frame_render.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "host_fixture.h"
#include "plugin/host/host_handles.h"
#include "plugin/host/suite_scope.h"

namespace tfx {
namespace {

using test::HostTest;

// Layer A's size; the quad below reaches its right and bottom edges.
constexpr int kWidth = 50;
constexpr int kHeight = 80;

struct Frame {
    // The fields start at -1 or null, so a value the render never wrote stands out.
    A_Err err = -1;
    AEGP_FrameReceiptH receipt = nullptr;
    const uint8_t* pixels = nullptr;
    int32_t width = -1;
    int32_t height = -1;
    int32_t rowBytes = -1;
};

class RenderTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        comp_ = host().AddComp();
        sim::LayerSpec spec;
        spec.name = "A";
        spec.width = kWidth;
        spec.height = kHeight;
        spec.start = {15, 30};  // layer time = composition time - 0.5 s
        sim::QuadContent quad;
        // Opaque over columns 25 + 10 t .. 49 and rows 60 .. 79 at layer time t, so the pixels
        // show which time was rendered.
        quad.corners = [](double t) {
            // At layer time 1 s the left edge is at 34.5, so pixel columns 35..49 are opaque: 15
            // columns by 20 rows gives 300 pixels. At 1.5 s the edge is at 39.5, leaving 10
            // columns.
            const double left = 24.5 + 10 * t;
            return std::array<sim::Point, 4>{
                sim::Point{left, 59.5}, {49.5, 59.5}, {49.5, 79.5}, {left, 79.5}};
        };
        spec.content = quad;
        layer_ = host().AddLayer(comp_, spec);
    }

    void TearDown() override {
        // A receipt still held is checked in before the base tear-down runs.
        if (frame_.receipt != nullptr) Checkin();
        HostTest::TearDown();
    }

    Frame& Render(A_Time compTime) {
        // Resetting frame_ first means nothing from an earlier render can pass for this one's
        // output.
        frame_ = Frame{};
        frame_.err = RenderLayerFrame(layer_, &compTime, &frame_.receipt, &frame_.pixels,
                                      &frame_.width, &frame_.height, &frame_.rowBytes);
        return frame_;
    }

    void Checkin() {
        SuiteScope scope;
        CheckinFrame(scope, frame_.receipt);
    }

    // Each pixel is 4 bytes with alpha first, and rows are rowBytes apart, which can exceed width
    // * 4.
    uint8_t AlphaAt(int x, int y) const { return frame_.pixels[y * frame_.rowBytes + x * 4]; }

    int OpaqueCount() const {
        int count = 0;
        // Only columns below width are read, so row padding never counts.
        for (int y = 0; y < frame_.height; ++y) {
            for (int x = 0; x < frame_.width; ++x) count += AlphaAt(x, y) == 255 ? 1 : 0;
        }
        return count;
    }

    AEGP_ItemH comp_ = nullptr;
    AEGP_LayerH layer_ = nullptr;
    Frame frame_;
};

TEST_F(RenderTest, RendersFullResolution8BitAtTheLayerTime) {
    host().SetRowPadding(64);
    const Frame& f = Render({45, 30});
    ASSERT_EQ(f.err, A_Err_NONE);
    ASSERT_NE(f.receipt, nullptr);
    ASSERT_NE(f.pixels, nullptr);
    EXPECT_EQ(f.width, kWidth);
    EXPECT_EQ(f.height, kHeight);
    // 64 bytes of padding make rowBytes 50 * 4 + 64 = 264.
    EXPECT_EQ(f.rowBytes, kWidth * 4 + 64);

    // Layer time 1 s: columns 35 .. 49 (composition time 1.5 s would give 40 .. 49).
    EXPECT_EQ(AlphaAt(35, 60), 255);
    EXPECT_EQ(AlphaAt(34, 70), 0);
    EXPECT_EQ(AlphaAt(49, 79), 255);
    EXPECT_EQ(AlphaAt(40, 59), 0);
    EXPECT_EQ(OpaqueCount(), 15 * 20);

    ASSERT_EQ(host().Renders().size(), 1u);
    const sim::RenderRecord& record = host().Renders()[0];
    EXPECT_EQ(record.layer, layer_);
    // This is composition time 1.5 s minus the layer start of 0.5 s.
    EXPECT_DOUBLE_EQ(sim::Seconds(record.time), 1.0);
    EXPECT_EQ(record.downsampleX, 1);
    EXPECT_EQ(record.downsampleY, 1);
    EXPECT_EQ(record.worldType, AEGP_WorldType_8);
}

TEST_F(RenderTest, AFailedTimeConversionRendersAtTheCompositionTime) {
    // When the time conversion fails, the render falls back to composition time 1.5 s, where only
    // columns 40..49 are opaque.
    host().FailCall("AEGP_ConvertCompToLayerTime", A_Err_GENERIC);
    const Frame& f = Render({45, 30});
    ASSERT_EQ(f.err, A_Err_NONE);
    ASSERT_EQ(host().Renders().size(), 1u);
    EXPECT_DOUBLE_EQ(sim::Seconds(host().Renders()[0].time), 1.5);
    EXPECT_EQ(OpaqueCount(), 10 * 20);
}

struct OutcomeCase {
    const char* name;
    sim::RenderOutcome outcome;
    bool receipt;
};

class RenderOutcomeTest : public RenderTest, public ::testing::WithParamInterface<OutcomeCase> {};

// Nothing to show is not an error; whatever receipt there is comes back to be checked in.
TEST_P(RenderOutcomeTest, EmptyRenderIsNoError) {
    host().SetRenderOutcome(GetParam().outcome);
    const Frame& f = Render({45, 30});
    EXPECT_EQ(f.err, A_Err_NONE);
    EXPECT_EQ(f.receipt != nullptr, GetParam().receipt);
    // Any one of these conditions counts as nothing to show.
    const bool empty = f.receipt == nullptr || f.pixels == nullptr || f.width < 1 || f.height < 1;
    EXPECT_TRUE(empty);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, RenderOutcomeTest,
    ::testing::Values(OutcomeCase{"NoReceipt", sim::RenderOutcome::NoReceipt, false},
                      OutcomeCase{"NoWorld", sim::RenderOutcome::NoWorld, true},
                      OutcomeCase{"ZeroWidth", sim::RenderOutcome::ZeroWidth, true},
                      OutcomeCase{"ZeroHeight", sim::RenderOutcome::ZeroHeight, true}),
    [](const ::testing::TestParamInfo<OutcomeCase>& param) { return param.param.name; });

TEST_F(RenderTest, NoEmptyOutputsAreLeftFromAnEarlierFrame) {
    host().SetRenderOutcome(sim::RenderOutcome::NoWorld);
    Frame f;
    // These stale outputs are what a NoWorld render must overwrite with null and zeros.
    f.pixels = reinterpret_cast<const uint8_t*>("stale");
    f.width = f.height = f.rowBytes = 7;
    A_Time t = {45, 30};
    f.err = RenderLayerFrame(layer_, &t, &f.receipt, &f.pixels, &f.width, &f.height, &f.rowBytes);
    EXPECT_EQ(f.err, A_Err_NONE);
    EXPECT_EQ(f.pixels, nullptr);
    EXPECT_EQ(f.width, 0);
    EXPECT_EQ(f.height, 0);
    EXPECT_EQ(f.rowBytes, 0);
    // The receipt is handed to frame_ so that tear-down checks it in.
    frame_ = f;
}

struct StepFailure {
    const char* call;
    bool receipt;  // handed back despite the error
};

// Receipts come back only for failures after AEGP_RenderAndCheckoutLayerFrame, by which point the
// frame is already checked out.
class RenderStepFailureTest : public RenderTest,
                              public ::testing::WithParamInterface<StepFailure> {};

TEST_P(RenderStepFailureTest, ReturnsTheErrorAndFreesTheOptions) {
    host().FailCall(GetParam().call, A_Err_PARAMETER);
    const Frame& f = Render({45, 30});
    EXPECT_EQ(f.err, A_Err_PARAMETER);
    EXPECT_EQ(f.receipt != nullptr, GetParam().receipt);
    EXPECT_EQ(f.pixels, nullptr);
    // Outstanding options would show at tear-down.
}

INSTANTIATE_TEST_SUITE_P(HostCalls, RenderStepFailureTest,
                         ::testing::Values(StepFailure{"AEGP_NewFromLayer", false},
                                           StepFailure{"AEGP_SetDownsampleFactor", false},
                                           StepFailure{"AEGP_SetTime", false},
                                           StepFailure{"AEGP_SetWorldType", false},
                                           StepFailure{"AEGP_RenderAndCheckoutLayerFrame", false},
                                           StepFailure{"AEGP_GetReceiptWorld", true},
                                           StepFailure{"AEGP_GetSize", true},
                                           StepFailure{"AEGP_GetRowBytes", true},
                                           StepFailure{"AEGP_GetBaseAddr8", true}),
                         [](const ::testing::TestParamInfo<StepFailure>& param) {
                             // Drops the five-character "AEGP_" prefix to form the test name.
                             return std::string(param.param.call).substr(5);
                         });

class RenderSuiteTest : public RenderTest, public ::testing::WithParamInterface<const char*> {};

// The options are freed as the exception leaves; a receipt already given is in the caller's hands.
TEST_P(RenderSuiteTest, AWithheldSuiteEscapesWithoutLeaking) {
    // A withheld suite makes Render throw kMissingSuiteError instead of returning an error.
    host().WithholdSuite(GetParam());
    try {
        Render({45, 30});
        ADD_FAILURE() << "no exception";
    } catch (A_Err err) {
        EXPECT_EQ(err, kMissingSuiteError);
    }
}

INSTANTIATE_TEST_SUITE_P(Suites, RenderSuiteTest,
                         ::testing::Values(kAEGPLayerSuite, kAEGPLayerRenderOptionsSuite,
                                           kAEGPRenderSuite, kAEGPWorldSuite));

TEST_F(RenderTest, AWithheldWorldSuiteLeavesTheReceiptWithTheCaller) {
    host().WithholdSuite(kAEGPWorldSuite);
    EXPECT_THROW(Render({45, 30}), A_Err);
    // Render wrote the receipt into frame_ before the throw, so tear-down checks it in.
    EXPECT_NE(frame_.receipt, nullptr);
}

TEST_F(RenderTest, AFailedDisposeOfTheOptionsFailsTheRender) {
    // Every other step succeeds here, yet the refused dispose of the render options becomes the
    // render's error. The receipt is still handed back.
    host().FailCall("AEGP_Dispose", A_Err_ALLOC);
    const Frame& f = Render({45, 30});
    EXPECT_EQ(f.err, A_Err_ALLOC);
    EXPECT_NE(f.receipt, nullptr);
    Checkin();
    // The options whose dispose was refused are still out, so the outstanding check is waived
    // after the receipt is checked in.
    AllowOutstandingNow();
}

TEST_F(RenderTest, TheFirstErrorWinsOverAFailedDispose) {
    host().FailCall("AEGP_GetSize", A_Err_PARAMETER);
    host().FailCall("AEGP_Dispose", A_Err_ALLOC);
    // The GetSize error comes first, so it is returned rather than the later ALLOC from the
    // dispose.
    EXPECT_EQ(Render({45, 30}).err, A_Err_PARAMETER);
    Checkin();
    AllowOutstandingNow();
}

}  // namespace
}  // namespace tfx
