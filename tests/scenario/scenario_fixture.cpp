/*
 * Test fixture that loads the plug-in into a simulated host, builds small compositions around a
 * known quadrilateral on layer A, and checks what a track run left behind. SetUp gives each test a
 * fresh host, fresh globals, English text and a main window. TearDown then requires that the run
 * left nothing open and nothing in a bad state. The Build*Scene methods add a composition, make it
 * active, and select A and then B. ReferenceTrack runs the detector and the corner-order step on
 * the simulator's own render. ExpectTrackedOutputs and ExpectNullsFollowTheCorners compare the
 * written keys with that reference, or with the true corners, through the layer matrices.
 */
#include "scenario_fixture.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "allocation_fault.h"
#include "doubtful_shot.h"
#include "core/detect/detector.h"
#include "core/detect/subpixel_corners.h"
#include "plugin/entry/entry.h"
#include "plugin/host/plugin_globals.h"
#include "plugin/host/progress.h"
#include "plugin/host/settings.h"
#include "sim/state.h"
#include "core/track/continuity.h"

namespace tfx::test {

namespace {

// Written out here so the degree-to-radian conversion does not depend on a platform M_PI macro.
constexpr double kPi = 3.14159265358979323846;

// A rectangle of half sizes hw, hh about a centre, turned by degrees (clockwise on screen).
std::array<sim::Point, 4> TurnedRectangle(double cx, double cy, double hw, double hh,
                                          double degrees) {
    // Standard 2D rotation of each local corner. For example, at 90 degrees c=0 and s=1, so local
    // (-hw, -hh) lands at (cx + hh, cy - hw).
    const double r = degrees * kPi / 180.0;
    const double c = std::cos(r);
    const double s = std::sin(r);
    // Corner order before turning is upper-left, upper-right, lower-right, lower-left, the same
    // order as kNullNames.
    const double local[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    std::array<sim::Point, 4> corners{};
    for (int k = 0; k < 4; ++k) {
        corners[k] = {cx + local[k][0] * c - local[k][1] * s,
                      cy + local[k][0] * s + local[k][1] * c};
    }
    return corners;
}

}  // namespace

// Treats the point as a row vector (x, y, 0, 1): rows 0 and 1 carry the linear part and row 3 the
// translation. The z row and the projective column are ignored.
sim::Point MapPoint(const A_Matrix4& m, double x, double y) {
    return {x * m.mat[0][0] + y * m.mat[1][0] + m.mat[3][0],
            x * m.mat[0][1] + y * m.mat[1][1] + m.mat[3][1]};
}

// Subtracts the translation, then solves the 2x2 system by Cramer's rule. This needs a non-zero
// determinant. With a pure translation (a=d=1, b=c=0) it simply returns (px, py).
sim::Point UnmapPoint(const A_Matrix4& m, sim::Point comp) {
    const double a = m.mat[0][0], b = m.mat[0][1], c = m.mat[1][0], d = m.mat[1][1];
    const double det = a * d - b * c;
    const double px = comp.x - m.mat[3][0];
    const double py = comp.y - m.mat[3][1];
    // (x, y) [a b; c d] = (px, py)
    return {(px * d - py * c) / det, (py * a - px * b) / det};
}

void ScenarioTest::SetUp() {
    // A new host for each test, so no state from an earlier test reaches this one.
    host_ = std::make_unique<sim::Host>();
    // Plug-in globals are reset before the plug-in starts, and again in TearDown, because they
    // live outside the host.
    Globals() = PluginGlobals{};
    SetUiLanguage(kLanguageEnglish);
    // The progress dialog disables it; an alert shown while it is disabled would not reach the
    // user as an alert.
    mainWindow_ = host_->AddWindow();
}

void ScenarioTest::TearDown() {
    // Detaches the progress callback before the checks, so none of the checks can trigger a
    // progress update.
    host_->OnProgressUpdate(nullptr);
    // Any handle, undo group or key batch still listed as outstanding fails the test, and Describe
    // prints the count of each kind.
    EXPECT_TRUE(host_->Outstanding().empty()) << Describe(host_->Outstanding());
    EXPECT_EQ(host_->OpenUndoGroups(), 0);
    EXPECT_FALSE(Globals().trackRunning);
    // A run that disabled the main window for its progress dialog must have enabled it again.
    EXPECT_TRUE(host_->WindowEnabled(mainWindow_));
    for (const std::u16string& info : host_->InfoMessages()) {
        ADD_FAILURE() << "shown outside an alert: " << sim::ToUtf8(info);
    }
    for (const std::string& violation : host_->Violations()) ADD_FAILURE() << violation;
    // Consumes any pending injected allocation failure and any host faults, so the next test does
    // not inherit them.
    TakeAllocationFailure();
    host_->ClearFaults();
    CloseProgress();
    Globals() = PluginGlobals{};
    SetUiLanguage(kLanguageEnglish);
    // The host is destroyed last, after every check that reads it.
    host_.reset();
}

void TrackScenarioTest::SetUp() {
    ScenarioTest::SetUp();
    // A failed start-up is fatal to every track scenario, so an assertion stops the test here.
    ASSERT_EQ(StartPlugin(), A_Err_NONE);
}

A_Err ScenarioTest::StartPlugin() {
    return host_->LoadPlugin(&EntryPointFunc);
}

AEGP_Command ScenarioTest::TrackCommandId() const {
    const sim::MenuItem* item = host_->FindMenuItem("Tetrafix: Track");
    // 0 means the menu item was never registered; RunTrackCommand asserts against that value.
    return item != nullptr ? item->command : 0;
}

void ScenarioTest::RunTrackCommand() {
    const AEGP_Command command = TrackCommandId();
    ASSERT_NE(command, 0);
    const sim::CommandResult result = host_->RunCommand(command);
    EXPECT_EQ(result.err, A_Err_NONE);
    EXPECT_TRUE(result.handled);
}

std::vector<std::string> ScenarioTest::Messages() const {
    std::vector<std::string> texts;
    for (const sim::AlertRecord& alert : host_->Alerts()) texts.push_back(alert.text);
    return texts;
}

void ScenarioTest::SetSetting(const char* key, int value) {
    host_->SetPref(kSettingsSection, key, std::to_string(value));
}

Scene ScenarioTest::BuildScene(const SceneOptions& options) {
    Scene scene;
    scene.frames = options.frames;
    sim::CompSpec comp;
    comp.width = 160;
    comp.height = 120;
    // One frame lasts 1/kFps seconds, so FrameTime(n) is exactly frame n.
    comp.frameDuration = A_Time{1, kFps};
    comp.duration = FrameTime(options.frames);
    scene.comp = host_->AddComp(comp);
    host_->SetActiveItem(scene.comp);

    // Copied into the lambda so the scene's quad still works after the options object is gone.
    const std::vector<int> empty = options.emptyFrames;
    scene.quad = [empty](double seconds) {
        // Rounds layer seconds back to a frame index. For example, 0.2333 s times 30 is 7.
        const int frame = static_cast<int>(std::lround(seconds * kFps));
        if (std::find(empty.begin(), empty.end(), frame) != empty.end()) {
            // All four corners at the origin give a quadrilateral of zero area at that frame.
            return std::array<sim::Point, 4>{};
        }
        // Moves 30 px/s right and 15 px/s down and turns 25 degrees per second. At 0.5 s the
        // centre is (75, 52.5), turned 12.5 degrees.
        return TurnedRectangle(60 + 30 * seconds, 45 + 15 * seconds, 28, 18, 25 * seconds);
    };

    // B is added before A only when requested; with withB false, scene.b stays null.
    if (options.withB) {
        sim::LayerSpec b;
        b.name = "B";
        b.width = 120;
        b.height = 90;
        b.transform.anchor = sim::Point{50, 40};
        b.transform.position = sim::Point{90, 50};
        b.transform.scale = {120, 80};
        b.transform.rotation = -12;
        b.start = options.bStart;
        scene.b = host_->AddLayer(scene.comp, b);
    }
    sim::LayerSpec a;
    a.name = "A";
    a.width = 120;
    a.height = 90;
    a.start = options.aStart;
    a.transform.position = sim::Point{70, 64};
    a.transform.scale = {90, 110};
    a.transform.rotation = 8;
    a.content = sim::QuadContent{scene.quad};
    scene.a = host_->AddLayer(scene.comp, a);

    // Selection order is A first and B second, and the test code treats the second selected layer
    // as the one to pin.
    std::vector<AEGP_LayerH> selection{scene.a};
    if (scene.b != nullptr) selection.push_back(scene.b);
    host_->Select(scene.comp, selection);
    return scene;
}

Scene ScenarioTest::BuildMainScene() {
    Scene scene;
    scene.frames = 2 * kFps;
    sim::CompSpec comp;
    comp.width = 640;
    comp.height = 360;
    comp.frameDuration = A_Time{1, kFps};
    comp.duration = FrameTime(scene.frames);
    scene.comp = host_->AddComp(comp);
    host_->SetActiveItem(scene.comp);

    // A quarter turn from the first frame to the last.
    const double lastSeconds = (scene.frames - 1) / static_cast<double>(kFps);
    // With kFps 30 and 60 frames, lastSeconds is 59/30. The turn therefore reaches exactly 90
    // degrees on the last frame, and the centre moves from (110, 100) to about (208, 139).
    scene.quad = [lastSeconds](double seconds) {
        return TurnedRectangle(110 + 50 * seconds, 100 + 20 * seconds, 70, 45,
                               90 * seconds / lastSeconds);
    };

    sim::LayerSpec b;
    b.name = "B";
    b.width = 400;
    b.height = 300;
    b.transform.anchor = sim::Point{150, 100};
    b.transform.position = sim::Point{340, 190};
    b.transform.scale = {70, 90};
    b.transform.rotation = -25;
    scene.b = host_->AddLayer(scene.comp, b);

    sim::LayerSpec a;
    a.name = "A";
    a.width = 320;
    a.height = 240;
    a.transform.anchor = sim::Point{140, 110};
    a.transform.position = sim::Point{300, 170};
    a.transform.scale = {80, 120};
    a.transform.rotation = 15;
    a.content = sim::QuadContent{scene.quad};
    scene.a = host_->AddLayer(scene.comp, a);

    host_->Select(scene.comp, {scene.a, scene.b});
    return scene;
}

Scene ScenarioTest::BuildShotScene() {
    Scene scene;
    scene.frames = DoubtfulShot::kFrames;
    sim::CompSpec comp;
    comp.width = DoubtfulShot::kWidth;
    comp.height = DoubtfulShot::kHeight;
    comp.frameDuration = A_Time{1, kFps};
    comp.duration = FrameTime(DoubtfulShot::kFrames);
    scene.comp = host_->AddComp(comp);
    host_->SetActiveItem(scene.comp);

    sim::LayerSpec b;
    b.name = "B";
    b.width = 120;
    b.height = 90;
    // A negative start, three frames before composition time zero.
    b.start = A_Time{-3, kFps};
    // The stretch is the ratio 2/1, so B's layer time runs differently from composition time.
    // Markers on B must still be checked at composition frames.
    b.stretch = {2, 1};
    b.transform.rotation = -10;
    scene.b = host_->AddLayer(scene.comp, b);

    sim::LayerSpec a;
    a.name = "A";
    a.width = DoubtfulShot::kWidth;
    a.height = DoubtfulShot::kHeight;
    // A has no transform set, so its pixel coordinates are composition coordinates. Its content is
    // the recorded frames of the doubtful shot.
    a.content = sim::ImageSequenceContent{kFps, MakeDoubtfulShot().frames};
    scene.a = host_->AddLayer(scene.comp, a);
    host_->Select(scene.comp, {scene.a, scene.b});
    return scene;
}

std::map<int, std::string> ScenarioTest::MarkersOf(AEGP_LayerH layer) const {
    std::map<int, std::string> markers;
    for (const sim::MarkerKey& key : host_->GetLayer(layer).markers) {
        // Marker times are converted to composition frames; a time that is not a whole frame is
        // reported rather than rounded silently.
        const double frame = sim::Seconds(key.time) * kFps;
        EXPECT_NEAR(frame, std::round(frame), 1e-9) << "a marker between frames";
        EXPECT_EQ(key.marker.label, 1) << "not red";
        EXPECT_EQ(key.marker.duration.value, 0) << "not a point marker";
        // If two markers fall on the same frame, the later one overwrites the earlier in the map.
        markers[static_cast<int>(std::lround(frame))] = sim::ToUtf8(key.marker.Comment());
    }
    return markers;
}

std::map<SuspectKind, std::set<int>> ScenarioTest::KindsMarkedOn(
    const std::vector<AEGP_LayerH>& layers, int language) const {
    std::map<SuspectKind, std::set<int>> kinds;
    for (AEGP_LayerH layer : layers) {
        for (const auto& [frame, comment] : MarkersOf(layer)) {
            const std::set<SuspectKind> named = KindsOfComment(comment, language);
            // Every marker comment must name at least one suspect kind in the given language; an
            // empty set is reported for that frame.
            EXPECT_FALSE(named.empty()) << "frame " << frame << ": " << comment;
            // Frames are merged across all the layers, so each kind maps to the union of frames
            // marked on any of them.
            for (SuspectKind kind : named) kinds[kind].insert(frame);
        }
    }
    return kinds;
}

std::vector<ReferenceFrame> ScenarioTest::ReferenceTrack(AEGP_LayerH a,
                                                         const std::vector<int>& frames,
                                                         int targetShape, int threshold,
                                                         int trackingMode, bool subpixel) {
    const sim::Layer& layer = host_->GetLayer(a);
    // The hint and the continuity state carry over from one frame to the next, as they would in a
    // run, so the frames should be given in the order the run visits them.
    RectangularityHint hint{};
    CornerTrackState continuity{};
    std::vector<ReferenceFrame> track;
    for (int frame : frames) {
        sim::WorldData world;
        world.type = AEGP_WorldType_8;
        world.width = layer.width;
        world.height = layer.height;
        // Four bytes per pixel with no row padding; the buffer is zero-filled before rendering.
        world.rowBytes = static_cast<A_u_long>(layer.width) * 4;
        world.memory.assign(static_cast<size_t>(world.rowBytes) * layer.height, 0);
        // Converts the composition frame to A's own time, so a layer that starts late is sampled
        // at the right point of its content.
        const double layerSeconds =
            sim::Seconds(host_->state().CompToLayer(layer, FrameTime(frame)));
        sim::RenderLayer(layer, layerSeconds, 1, world);

        DetectorResult detected{};
        EXPECT_EQ(DetectCorners(world.memory.data(), world.width, world.height,
                                static_cast<int32_t>(world.rowBytes), threshold, targetShape, &hint,
                                &detected),
                  0);
        // A frame where nothing is found is skipped, so the result can be shorter than the list of
        // frames. ExpectTrackedOutputs treats that as a failure.
        if (!detected.found) continue;
        if (subpixel) {
            RefineCorners(world.memory.data(), world.width, world.height,
                          static_cast<int32_t>(world.rowBytes), threshold, detected);
        }
        double x[4];
        double y[4];
        // Puts the four corners into a stable order using the same tracking mode and continuity
        // state the plug-in uses.
        MatchCornerOrder(detected.x, detected.y, trackingMode, continuity, x, y);
        ReferenceFrame reference;
        reference.frame = frame;
        for (int k = 0; k < 4; ++k) reference.corners[k] = {x[k], y[k]};
        track.push_back(reference);
    }
    return track;
}

void ScenarioTest::ExpectTrackedOutputs(const Scene& scene, const Expectation& expected) {
    const std::vector<ReferenceFrame> track =
        ReferenceTrack(expected.a, expected.frames, expected.targetShape, expected.threshold,
                       expected.trackingMode, expected.subpixel);
    // Indexes into track below stand for indexes into expected.frames only if nothing was lost.
    ASSERT_EQ(track.size(), expected.frames.size()) << "the reference lost the quadrilateral";

    // A pin is required exactly when a layer B is expected.
    const sim::EffectInstance* pin = expected.b != nullptr ? NewestPowerPin(expected.b) : nullptr;
    ASSERT_EQ(pin != nullptr, expected.b != nullptr);

    for (int corner = 0; corner < 4; ++corner) {
        SCOPED_TRACE(kNullNames[corner]);
        const sim::Property* null = NullPosition(scene, corner);
        EXPECT_EQ(null != nullptr, expected.nulls);
        const sim::Property* pinParam =
            pin != nullptr ? pin->FindParam(expected.pinForCorner[corner]) : nullptr;
        ASSERT_EQ(pinParam != nullptr, pin != nullptr);

        // Static runs are compared against the property's value and keyed runs against key index.
        // For a static run, index only picks the frame used for the reference point.
        auto expectAt = [&](const sim::Property& property, size_t index, sim::Point point) {
            const sim::Value3& value =
                expected.staticValues ? property.value : property.keys[index].value;
            EXPECT_NEAR(value[0], point.x, kKeyTolerance) << "frame " << track[index].frame;
            EXPECT_NEAR(value[1], point.y, kKeyTolerance) << "frame " << track[index].frame;
        };
        auto expectFrames = [&](const sim::Property& property) {
            if (expected.staticValues) {
                EXPECT_TRUE(property.keys.empty());
            } else {
                EXPECT_EQ(KeyFrames(property), expected.frames);
            }
            // Values are compared only when the key count matches the track, so keys[index] stays
            // in range.
            return expected.staticValues || property.keys.size() == track.size();
        };
        const bool nullComparable = null != nullptr && expectFrames(*null);
        const bool pinComparable = pinParam != nullptr && expectFrames(*pinParam);
        for (size_t i = 0; i < track.size(); ++i) {
            const A_Time time = FrameTime(track[i].frame);
            const sim::Point local = track[i].corners[static_cast<size_t>(corner)];
            // The reference corner is taken from A's pixels to composition space using A's matrix
            // at that frame.
            const sim::Point comp =
                MapPoint(host_->LayerToWorld(expected.a, time), local.x, local.y);
            if (nullComparable) expectAt(*null, i, comp);
            if (pinComparable) {
                // Pin values live in B's layer space, so the composition point is mapped back
                // through B's matrix at the same composition time.
                expectAt(*pinParam, i, UnmapPoint(host_->LayerToWorld(expected.b, time), comp));
            }
        }
    }
}

const sim::Property* ScenarioTest::NullPosition(const Scene& scene, int corner) const {
    const AEGP_LayerH layer = host_->FindLayer(scene.comp, kNullNames[static_cast<size_t>(corner)]);
    // Missing nulls return nullptr rather than failing, so a caller can expect there to be none.
    if (layer == nullptr) return nullptr;
    EXPECT_EQ(host_->GetLayer(layer).kind, sim::LayerKind::Null);
    return &host_->GetLayer(layer).position;
}

const sim::EffectInstance* ScenarioTest::NewestPowerPin(AEGP_LayerH layer) const {
    const std::vector<sim::EffectInstance>& effects = host_->Effects(layer);
    // Only the last effect counts. An older Power Pin followed by another effect gives nullptr.
    if (effects.empty() || effects.back().displayName != "CC Power Pin") return nullptr;
    return &effects.back();
}

std::vector<int> ScenarioTest::KeyFrames(const sim::Property& property) {
    std::vector<int> frames;
    for (const sim::Key& key : property.keys) {
        const double frame = sim::Seconds(key.time) * kFps;
        // Each key time must fall on a whole frame; it is then rounded to an integer frame.
        EXPECT_NEAR(frame, std::round(frame), 1e-9) << "a key between frames";
        frames.push_back(static_cast<int>(std::lround(frame)));
    }
    return frames;
}

std::vector<AEGP_LayerH> ScenarioTest::SelectedLayers(AEGP_ItemH comp) const {
    std::vector<AEGP_LayerH> layers;
    for (const AEGP_CollectionItemV2& item : host_->Selection(comp)) {
        // Entries that are not layers, such as streams or masks, are left out.
        if (item.type == AEGP_CollectionItemType_LAYER) layers.push_back(item.u.layer.layerH);
    }
    return layers;
}

void ScenarioTest::ExpectNullsFollowTheCorners(const Scene& scene, Measured where,
                                               double tolerance) {
    std::set<int> followed;
    for (int corner = 0; corner < 4; ++corner) {
        SCOPED_TRACE(kNullNames[corner]);
        const sim::Property* null = NullPosition(scene, corner);
        ASSERT_NE(null, nullptr);
        // Needs one key per frame in frame order, because the loop below indexes the keys by frame
        // number.
        ASSERT_EQ(null->keys.size(), static_cast<size_t>(scene.frames));
        int physical = -1;
        for (int frame = 0; frame < scene.frames; ++frame) {
            const A_Matrix4 aToComp = host().LayerToWorld(scene.a, FrameTime(frame));
            // The frame is turned into seconds for the quad; this is the same value as layer time
            // only when A starts at zero and is not stretched.
            const auto truth = scene.quad(frame / static_cast<double>(kFps));
            const sim::Value3& key = null->keys[static_cast<size_t>(frame)].value;
            // The key is mapped back into A's pixels for the layer-space comparison.
            const sim::Point inA = UnmapPoint(aToComp, {key[0], key[1]});
            int nearest = 0;
            double nearestDistance = 1e300;
            for (int k = 0; k < 4; ++k) {
                // The simulator places pixel (x, y) over x - 0.5 .. x + 0.5; the host's layer
                // space, which the detector reports in, over x .. x + 1.
                const double tx = truth[k].x + 0.5;
                const double ty = truth[k].y + 0.5;
                double distance = 0.0;
                if (where == Measured::kInComposition) {
                    const sim::Point p = MapPoint(aToComp, tx, ty);
                    distance = std::hypot(key[0] - p.x, key[1] - p.y);
                } else {
                    distance = std::hypot(inA.x - tx, inA.y - ty);
                }
                if (distance < nearestDistance) {
                    nearestDistance = distance;
                    nearest = k;
                }
            }
            // The first frame decides which physical corner this null tracks, and every later
            // frame must stay on that corner.
            if (physical < 0) physical = nearest;
            EXPECT_EQ(nearest, physical) << "frame " << frame;
            EXPECT_LT(nearestDistance, tolerance) << "frame " << frame;
        }
        followed.insert(physical);
    }
    // Four distinct corners show that no two nulls followed the same physical corner.
    EXPECT_EQ(followed.size(), 4u);
}

}  // namespace tfx::test
