// Layer time and layer-to-composition matrices as the plug-in reads them.

#include <cmath>

#include "sim_fixture.h"
#include "sim/state.h"

namespace tfx::sim {
namespace {

// Maps a layer point as the row vector (x, y, 0, 1) times the matrix: rows 0 and 1 hold the x and
// y axes, row 3 the translation, and z and w are ignored.
Point Apply(const A_Matrix4& m, double x, double y) {
    return {x * m.mat[0][0] + y * m.mat[1][0] + m.mat[3][0],
            x * m.mat[0][1] + y * m.mat[1][1] + m.mat[3][1]};
}

// name becomes the test's suffix through the lambda in the instantiation below.
struct XformCase {
    const char* name;
    Transform transform;
    Point in;
    Point expected;
};

class LayerXform : public SimTest, public ::testing::WithParamInterface<XformCase> {};

TEST_P(LayerXform, MapsLayerPointsToTheComposition) {
    AEGP_LayerH a = MakeScene();
    host.SetTransform(a, GetParam().transform);
    const A_Time t{45, 30};
    A_Matrix4 m{};
    ASSERT_EQ(layer->AEGP_GetLayerToWorldXform(a, &t, &m), A_Err_NONE);
    // For the Scale case, (5, 6) minus the anchor (0, 0), scaled by 200% and 50%, gives (10, 3);
    // adding the position (10, 20) gives (20, 23). With the unset anchor (100, 50) and position
    // (960, 540), (0, 0) lands at (860, 490).
    const Point p = Apply(m, GetParam().in.x, GetParam().in.y);
    EXPECT_NEAR(p.x, GetParam().expected.x, 1e-9);
    EXPECT_NEAR(p.y, GetParam().expected.y, 1e-9);
    EXPECT_EQ(m.mat[3][3], 1.0);  // affine: w stays exactly 1
}

// The 200 x 100 layer; unset anchor is (100, 50), unset position the centre (960, 540).
INSTANTIATE_TEST_SUITE_P(
    Cases, LayerXform,
    ::testing::Values(
        XformCase{"Centred", {}, {100, 50}, {960, 540}},
        XformCase{"Origin", {}, {0, 0}, {860, 490}},
        XformCase{
            "AnchorAndPosition", {Point{0, 0}, Point{10, 20}, {100, 100}, 0}, {5, 6}, {15, 26}},
        XformCase{"Scale", {Point{0, 0}, Point{10, 20}, {200, 50}, 0}, {5, 6}, {20, 23}},
        // Clockwise on screen: +x turns into +y.
        XformCase{"Rotation", {Point{0, 0}, Point{10, 20}, {100, 100}, 90}, {5, 0}, {10, 25}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(SimTest, ParentTransformAppliesAfterTheChild) {
    AEGP_LayerH child = MakeScene();
    LayerSpec parentSpec;
    parentSpec.transform = {Point{0, 0}, Point{100, 200}, {200, 200}, 0};
    AEGP_LayerH parent = host.AddLayer(compItem, parentSpec);
    host.SetTransform(child, {Point{0, 0}, Point{10, 0}, {100, 100}, 0});
    // The numbers behind the check: the child's own transform sends (1, 1) to (11, 1), the
    // parent's 200% gives (22, 2), and its position (100, 200) brings that to (122, 202).
    host.SetParent(child, parent);
    const A_Time t{0, 30};
    A_Matrix4 m{};
    ASSERT_EQ(layer->AEGP_GetLayerToWorldXform(child, &t, &m), A_Err_NONE);
    const Point p = Apply(m, 1, 1);  // (11, 1) in the parent, doubled, then moved
    EXPECT_NEAR(p.x, 122, 1e-9);
    EXPECT_NEAR(p.y, 202, 1e-9);
}

TEST_F(SimTest, ZeroScaleGivesASingularMatrix) {
    AEGP_LayerH a = MakeScene();
    host.SetTransform(a, {std::nullopt, std::nullopt, {0, 0}, 30});
    const A_Time t{0, 30};
    A_Matrix4 m{};
    ASSERT_EQ(layer->AEGP_GetLayerToWorldXform(a, &t, &m), A_Err_NONE);
    // With both scales zero, the x and y axis rows collapse whatever the rotation, so every layer
    // point maps to the translation alone; rows 2 and 3 are not checked.
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_EQ(m.mat[r][c], 0.0);
    }
}

TEST_F(SimTest, KeyedPositionMovesTheLayerOverTime) {
    AEGP_LayerH a = MakeScene();
    host.SetTransform(a, {Point{0, 0}, std::nullopt, {100, 100}, 0});
    // Two position keys: (0, 0) at time 0 and (30, 60) at 30/30. With the anchor at the origin and
    // 100% scale, the translation row equals the position.
    host.SetKeys(a, AEGP_LayerStream_POSITION, {{{0, 30}, {0, 0, 0}}, {{30, 30}, {30, 60, 0}}});
    const A_Time half{15, 30};
    A_Matrix4 m{};
    // 15/30 lies midway between the key times, and the expected (15, 30) is the linear midpoint of
    // the two key values.
    ASSERT_EQ(layer->AEGP_GetLayerToWorldXform(a, &half, &m), A_Err_NONE);
    EXPECT_NEAR(m.mat[3][0], 15, 1e-9);
    EXPECT_NEAR(m.mat[3][1], 30, 1e-9);
}

TEST_F(SimTest, LayerTimeIsCompTimeMinusStart) {
    AEGP_LayerH a = MakeScene();  // starts at 1 s, lasts the composition's 10 s
    const A_Time compTime{45, 30};
    A_Time layerTime{};
    ASSERT_EQ(layer->AEGP_ConvertCompToLayerTime(a, &compTime, &layerTime), A_Err_NONE);
    // CompareTimes compares the times as values, so the result matches even in another scale:
    // 45/30 s minus the 1 s start is 15/30.
    EXPECT_EQ(CompareTimes(layerTime, {15, 30}), 0);

    const A_Time early{1, 2};
    ASSERT_EQ(layer->AEGP_ConvertCompToLayerTime(a, &early, &layerTime), A_Err_NONE);
    // Composition time 0.5 s, before the layer starts, gives the negative layer time -0.5 s rather
    // than being clamped.
    EXPECT_EQ(CompareTimes(layerTime, {-1, 2}), 0);

    A_Time duration{};
    ASSERT_EQ(layer->AEGP_GetLayerDuration(a, AEGP_LTimeMode_LayerTime, &duration), A_Err_NONE);
    EXPECT_EQ(CompareTimes(duration, {300, 30}), 0);
}

// Layer time = (composition time - start) / stretch; the duration is the layer-time span, and
// stretched in composition-time mode; a key given in layer time lands at the composition time.
TEST_F(SimTest, StretchedLayerTimeInEveryTimeMode) {
    // Only needed to create compItem; the layer it returns is not used.
    MakeScene();
    LayerSpec spec;
    spec.start = {12, 30};
    spec.stretch = {3, 2};  // 150%: plays at two thirds of the speed
    spec.duration = {2, 1};
    const AEGP_LayerH slow = host.AddLayer(compItem, spec);

    const A_Time compTime{57, 30};
    A_Time layerTime{};
    // Composition time 57/30 = 1.9 s, minus the 0.4 s start, divided by the 1.5 stretch, gives 1
    // s.
    ASSERT_EQ(layer->AEGP_ConvertCompToLayerTime(slow, &compTime, &layerTime), A_Err_NONE);
    EXPECT_EQ(CompareTimes(layerTime, {1, 1}), 0);

    A_Time duration{};
    ASSERT_EQ(layer->AEGP_GetLayerDuration(slow, AEGP_LTimeMode_LayerTime, &duration), A_Err_NONE);
    EXPECT_EQ(CompareTimes(duration, {2, 1}), 0);
    ASSERT_EQ(layer->AEGP_GetLayerDuration(slow, AEGP_LTimeMode_CompTime, &duration), A_Err_NONE);
    // In composition time the 2 s span is stretched by 1.5 to 3 s.
    EXPECT_EQ(CompareTimes(duration, {3, 1}), 0);
    // 7 is no time mode, so the call is refused with A_Err_PARAMETER and counted as the single
    // violation.
    EXPECT_EQ(layer->AEGP_GetLayerDuration(slow, 7, &duration), A_Err_PARAMETER);
    EXPECT_EQ(host.Violations().size(), 1u);

    // The inverse, computed on the host state: 0.4 s + 1 s × 1.5 = 1.9 s, the composition time
    // above.
    EXPECT_EQ(CompareTimes(host.state().LayerToComp(host.GetLayer(slow), {1, 1}), compTime), 0);
}

TEST_F(SimTest, ItemAndCompQueries) {
    MakeScene();
    host.SetWorkArea(compItem, {30, 30}, {60, 30});
    AEGP_ItemH active = nullptr;
    AEGP_ItemType type = AEGP_ItemType_NONE;
    AEGP_CompH compH = nullptr;
    A_Time start{}, span{}, frame{};
    ASSERT_EQ(item->AEGP_GetActiveItem(&active), A_Err_NONE);
    ASSERT_EQ(item->AEGP_GetItemType(active, &type), A_Err_NONE);
    EXPECT_EQ(type, AEGP_ItemType_COMP);
    ASSERT_EQ(comp->AEGP_GetCompFromItem(active, &compH), A_Err_NONE);
    EXPECT_EQ(compH, host.CompOf(compItem));
    ASSERT_EQ(comp->AEGP_GetCompWorkAreaStart(compH, &start), A_Err_NONE);
    ASSERT_EQ(comp->AEGP_GetCompWorkAreaDuration(compH, &span), A_Err_NONE);
    ASSERT_EQ(comp->AEGP_GetCompFrameDuration(compH, &frame), A_Err_NONE);
    EXPECT_EQ(start.value, 30);
    EXPECT_EQ(span.value, 60);
    // Value and scale are checked separately, so the frame duration must come back as exactly 1/30
    // and not as an equal fraction in another scale.
    EXPECT_EQ(frame.value, 1);
    EXPECT_EQ(frame.scale, 30u);

    // A footage item has no composition behind it.
    host.SetActiveItem(host.AddFootage("clip.mov"));
    ASSERT_EQ(item->AEGP_GetActiveItem(&active), A_Err_NONE);
    // Asking a footage item for its composition succeeds and yields null rather than an error.
    ASSERT_EQ(comp->AEGP_GetCompFromItem(active, &compH), A_Err_NONE);
    EXPECT_EQ(compH, nullptr);
    host.SetActiveItem(nullptr);
    // With no active item the query still succeeds and reports null.
    ASSERT_EQ(item->AEGP_GetActiveItem(&active), A_Err_NONE);
    EXPECT_EQ(active, nullptr);
}

}  // namespace
}  // namespace tfx::sim
