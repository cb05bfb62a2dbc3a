// Rendering a layer through the render options, render and world suites.

#include "sim_fixture.h"

namespace tfx::sim {
namespace {

// Holds one checked-out render. The receipt and world stay null when the host returns none, and
// the size fields then stay zero.
struct Frame {
    AEGP_FrameReceiptH receipt = nullptr;
    AEGP_WorldH world = nullptr;
    A_long width = 0;
    A_long height = 0;
    A_u_long rowBytes = 0;
    PF_Pixel8* pixels = nullptr;

    // Reads byte 0 of the 4-byte pixel, the alpha of a PF_Pixel8. Rows are stepped by rowBytes
    // because they can be padded: pixel (199, 99) sits at byte 99 × 864 + 796.
    uint8_t Alpha(int x, int y) const {
        return reinterpret_cast<const uint8_t*>(pixels)[size_t(y) * rowBytes + size_t(x) * 4];
    }
};

class RenderTest : public SimTest {
protected:
    // Renders as the plug-in does: full resolution, 8 bits, at a layer time.
    Frame Render(AEGP_LayerH l, A_Time layerTime) {
        Frame f;
        AEGP_LayerRenderOptionsH opts = nullptr;
        // Each render builds its own options and disposes them before returning.
        EXPECT_EQ(options->AEGP_NewFromLayer(host.PluginId(), l, &opts), A_Err_NONE);
        EXPECT_EQ(options->AEGP_SetDownsampleFactor(opts, 1, 1), A_Err_NONE);
        EXPECT_EQ(options->AEGP_SetTime(opts, layerTime), A_Err_NONE);
        EXPECT_EQ(options->AEGP_SetWorldType(opts, AEGP_WorldType_8), A_Err_NONE);
        EXPECT_EQ(render->AEGP_RenderAndCheckoutLayerFrame(opts, nullptr, nullptr, &f.receipt),
                  A_Err_NONE);
        // The receipt outlives the options; the world belongs to the receipt, which the caller
        // must check in.
        EXPECT_EQ(options->AEGP_Dispose(opts), A_Err_NONE);
        // Early returns leave the later fields at their defaults, which is what RenderOutcomes
        // checks for an empty render.
        if (f.receipt == nullptr) return f;
        EXPECT_EQ(render->AEGP_GetReceiptWorld(f.receipt, &f.world), A_Err_NONE);
        if (f.world == nullptr) return f;
        EXPECT_EQ(world->AEGP_GetSize(f.world, &f.width, &f.height), A_Err_NONE);
        EXPECT_EQ(world->AEGP_GetRowBytes(f.world, &f.rowBytes), A_Err_NONE);
        EXPECT_EQ(world->AEGP_GetBaseAddr8(f.world, &f.pixels), A_Err_NONE);
        return f;
    }
};

TEST_F(RenderTest, SolidFillsTheSourceSizeWithPaddedRows) {
    AEGP_LayerH a = MakeScene(SolidContent{200, 255, 0, 0});
    Frame f = Render(a, {0, 30});
    ASSERT_NE(f.pixels, nullptr);
    EXPECT_EQ(f.width, 200);
    EXPECT_EQ(f.height, 100);
    // 200 pixels × 4 bytes = 800, plus 64 bytes of padding, makes 864 bytes per row.
    EXPECT_EQ(f.rowBytes, 200u * 4 + 64);
    EXPECT_EQ(f.Alpha(0, 0), 200);
    EXPECT_EQ(f.Alpha(199, 99), 200);
    EXPECT_EQ(f.pixels[0].red, 200);  // premultiplied
    // The padding reads as opaque so that a reader ignoring the stride sees it.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(f.pixels)[200 * 4], 0xFF);
    // Checking in releases the receipt; an empty violation list means every call in this test was
    // allowed.
    EXPECT_EQ(render->AEGP_CheckinFrame(f.receipt), A_Err_NONE);
    EXPECT_TRUE(host.Violations().empty());
}

TEST_F(RenderTest, QuadFollowsLayerTimeWithAntialiasedEdges) {
    // Pixel-centre coordinates: the square's edge at x = 10 halves the column-10 pixels.
    QuadContent quad;
    // t is layer time in seconds; 5/30 s moves the square 5 pixels, which puts its left edge at x
    // = 15.
    quad.corners = [](double t) {
        const double dx = t * 30;  // one pixel a frame
        return std::array<Point, 4>{Point{10 + dx, 10}, Point{50 + dx, 10}, Point{50 + dx, 40},
                                    Point{10 + dx, 40}};
    };
    AEGP_LayerH a = MakeScene(quad);
    Frame f = Render(a, {0, 30});
    ASSERT_NE(f.pixels, nullptr);
    EXPECT_EQ(f.Alpha(9, 20), 0);
    // Half of the 64 samples lie right of x = 10: (32 × 255 + 32) / 64 = 128.
    EXPECT_EQ(f.Alpha(10, 20), 128);
    EXPECT_EQ(f.Alpha(11, 20), 255);
    EXPECT_EQ(f.Alpha(50, 20), 128);
    EXPECT_EQ(f.Alpha(10, 10), 64);  // a corner pixel: a quarter covered
    EXPECT_EQ(render->AEGP_CheckinFrame(f.receipt), A_Err_NONE);

    f = Render(a, {5, 30});
    EXPECT_EQ(f.Alpha(14, 20), 0);
    EXPECT_EQ(f.Alpha(15, 20), 128);
    EXPECT_EQ(render->AEGP_CheckinFrame(f.receipt), A_Err_NONE);
}

// Every pixel against a brute-force count of the samples inside the quad.
TEST_F(RenderTest, QuadAlphaIsTheSampledCoverageEverywhere) {
    // The corners run clockwise on screen with y pointing down, the orientation the inside test
    // below expects. Their fractional coordinates leave many pixels partly covered.
    const std::array<Point, 4> corners{Point{20.3, 10.7}, Point{150.2, 30.1}, Point{130.9, 90.4},
                                       Point{10.1, 70.6}};
    QuadContent quad;
    quad.corners = [&](double) { return corners; };
    AEGP_LayerH a = MakeScene(quad);
    Frame f = Render(a, {0, 30});
    ASSERT_NE(f.pixels, nullptr);
    auto inside = [&](double x, double y) {
        for (int i = 0; i < 4; ++i) {
            const Point& p = corners[i];
            const Point& q = corners[(i + 1) % 4];
            // A negative cross product puts the sample on the outer side of the edge from p to q;
            // a sample lying exactly on an edge counts as inside.
            if ((q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x) < 0) return false;
        }
        return true;
    };
    int mismatches = 0;
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            int count = 0;
            for (int j = 0; j < 8; ++j) {
                for (int i = 0; i < 8; ++i) {
                    // Takes 8 × 8 samples at (i + 0.5) / 8 steps within the pixel centred on (x,
                    // y), so that pixel spans x - 0.5 to x + 0.5.
                    count += inside(x - 0.5 + (i + 0.5) / 8, y - 0.5 + (j + 0.5) / 8);
                }
            }
            // Rounds count × 255 / 64 to the nearest integer: 16 samples give (4080 + 32) / 64 =
            // 64.
            if (f.Alpha(x, y) != (count * 255 + 32) / 64) ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(render->AEGP_CheckinFrame(f.receipt), A_Err_NONE);
}

TEST_F(RenderTest, ImageSequencePicksTheFrameOfTheLayerTime) {
    ImageSequenceContent sequence;
    sequence.fps = 30;
    for (uint8_t alpha : {10, 20, 30}) {
        // Three 2 × 1 frames, told apart by their alpha. In these frames alpha is each pixel's
        // fourth byte, while the rendered world carries it in byte 0.
        sequence.frames.push_back({2, 1, {1, 2, 3, alpha, 4, 5, 6, alpha}});
    }
    AEGP_LayerH a = MakeScene(sequence);
    // At 30 fps, layer time value/30 picks frame number value. 9 is past the end and gives the
    // last frame; -3 is before the start and gives the first.
    for (auto [value, alpha] : {std::pair{0, 10}, {1, 20}, {2, 30}, {9, 30}, {-3, 10}}) {
        SCOPED_TRACE(value);
        Frame f = Render(a, {value, 30});
        EXPECT_EQ(f.Alpha(0, 0), alpha);
        // The image is 2 pixels wide while the layer is 200, so x = 2 lies outside it.
        EXPECT_EQ(f.Alpha(2, 0), 0);  // past the image: transparent
        EXPECT_EQ(render->AEGP_CheckinFrame(f.receipt), A_Err_NONE);
    }
}

TEST_F(RenderTest, RecordsTheOptionsAndServesTheirDefaults) {
    AEGP_LayerH a = MakeScene();
    AEGP_LayerRenderOptionsH opts = nullptr;
    AEGP_FrameReceiptH receipt = nullptr;
    ASSERT_EQ(options->AEGP_NewFromLayer(host.PluginId(), a, &opts), A_Err_NONE);
    ASSERT_EQ(render->AEGP_RenderAndCheckoutLayerFrame(opts, nullptr, nullptr, &receipt),
              A_Err_NONE);
    // A render that sets nothing gets a deeper, downsampled world that has no 8-bit address.
    AEGP_WorldH w = nullptr;
    PF_Pixel8* pixels = nullptr;
    A_long width = 0, height = 0;
    ASSERT_EQ(render->AEGP_GetReceiptWorld(receipt, &w), A_Err_NONE);
    ASSERT_EQ(world->AEGP_GetSize(w, &width, &height), A_Err_NONE);
    // 200 pixels at the default downsample of 2.
    EXPECT_EQ(width, 100);
    EXPECT_NE(world->AEGP_GetBaseAddr8(w, &pixels), A_Err_NONE);
    EXPECT_EQ(pixels, nullptr);
    // Renders records the options each render used.
    ASSERT_EQ(host.Renders().size(), 1u);
    EXPECT_EQ(host.Renders()[0].worldType, AEGP_WorldType_16);
    EXPECT_EQ(host.Renders()[0].downsampleX, 2);
    EXPECT_EQ(render->AEGP_CheckinFrame(receipt), A_Err_NONE);
    EXPECT_EQ(options->AEGP_Dispose(opts), A_Err_NONE);
    // The world went with its receipt.
    EXPECT_NE(world->AEGP_GetSize(w, &width, &height), A_Err_NONE);
    // Of the two refused calls in this test, exactly one is recorded as a violation.
    EXPECT_EQ(host.Violations().size(), 1u);
}

// Expected observations for each render outcome: whether a receipt and a world come back, and the
// size read from the world.
struct OutcomeCase {
    RenderOutcome outcome;
    bool receipt;
    bool world;
    A_long width;
    A_long height;
};

class RenderOutcomes : public RenderTest, public ::testing::WithParamInterface<OutcomeCase> {};

// In each outcome the render call returns A_Err_NONE, checked inside Render, yet lacks a receipt,
// a world or a non-zero side.
TEST_P(RenderOutcomes, EmptyRendersAreSuccesses) {
    AEGP_LayerH a = MakeScene();
    host.SetRenderOutcome(GetParam().outcome);
    Frame f = Render(a, {0, 30});
    EXPECT_EQ(f.receipt != nullptr, GetParam().receipt);
    EXPECT_EQ(f.world != nullptr, GetParam().world);
    EXPECT_EQ(f.width, GetParam().width);
    EXPECT_EQ(f.height, GetParam().height);
    if (f.receipt != nullptr) {
        EXPECT_EQ(render->AEGP_CheckinFrame(f.receipt), A_Err_NONE);
    }
    // A receipt from an empty render must still be checked in, and none stays open afterwards.
    EXPECT_TRUE(host.Outstanding().count("frame receipt") == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderOutcomes,
    ::testing::Values(OutcomeCase{RenderOutcome::NoReceipt, false, false, 0, 0},
                      OutcomeCase{RenderOutcome::NoWorld, true, false, 0, 0},
                      OutcomeCase{RenderOutcome::ZeroWidth, true, true, 0, 100},
                      OutcomeCase{RenderOutcome::ZeroHeight, true, true, 200, 0}));

}  // namespace
}  // namespace tfx::sim
