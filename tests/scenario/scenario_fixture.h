#pragma once
// The plug-in inside a simulated After Effects, driven the way the host drives it: start-up through
// EntryPointFunc, menus through the update-menu hook, runs through the command hook. Scenes are
// small compositions with a procedural quadrilateral on layer A; expectations are computed
// independently from the simulator's own render and matrices. After every test nothing the host
// gave out may be open: no handle, no undo group, no key batch, no run in progress.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ae_sdk.h"
#include "core/text/message_table.h"
#include "core/track/suspect.h"
#include "sim/host.h"

namespace tfx::test {

constexpr int kFps = 30;
constexpr double kKeyTolerance = 1e-6;

inline A_Time FrameTime(int frame) {
    return A_Time{frame, kFps};
}

inline std::string Msg(MessageId id) {
    return GetMessageTextIn(kLanguageEnglish, id);
}

// The warnings alert: its header, then one line per warning.
inline std::string Summary(const std::vector<std::string>& lines) {
    std::string text = Msg(kMsgWarningsHeader);
    for (const std::string& line : lines) text += "\n- " + line;
    return text;
}

inline std::string CanceledLine(int frame, int count) {
    return "Canceled at frame " + std::to_string(frame) + " of " + std::to_string(count) +
           "; the remaining frames were not written.";
}

inline std::string Describe(const std::map<std::string, long>& open) {
    std::ostringstream text;
    for (const auto& [kind, count] : open) text << kind << ": " << count << "; ";
    return text.str();
}

using QuadFunction = std::function<std::array<sim::Point, 4>(double layerSeconds)>;

struct SceneOptions {
    int frames = 10;
    A_Time aStart{0, 1};
    A_Time bStart{0, 1};
    std::vector<int> emptyFrames{};  // layer A's quadrilateral has no area at these frames
    bool withB = true;
};

struct Scene {
    AEGP_ItemH comp = nullptr;
    AEGP_LayerH a = nullptr;  // the quadrilateral
    AEGP_LayerH b = nullptr;  // the layer to pin; selected second
    int frames = 0;
    QuadFunction quad;  // layer A's true corners, in its pixel coordinates
};

inline const std::array<const char*, 4> kNullNames = {"Corner_UL", "Corner_UR", "Corner_LR",
                                                      "Corner_LL"};
inline const std::array<const char*, 4> kPinNames = {"Top Left", "Top Right", "Bottom Right",
                                                     "Bottom Left"};

// What a run should have left, checked against an independent track of the same frames.
struct Expectation {
    AEGP_LayerH a = nullptr;
    AEGP_LayerH b = nullptr;  // null: no pin expected
    std::vector<int> frames;  // frames with keys, or the one frame of a static value
    bool nulls = true;
    bool staticValues = false;
    std::array<const char*, 4> pinForCorner = kPinNames;
    int targetShape = 0;
    int threshold = 16;
    int trackingMode = 0;
    bool subpixel = false;  // the SubpixelCorners setting
};

// Ordered corners of one frame in layer A's pixels, from the detector and continuity step run on
// the simulator's own render.
struct ReferenceFrame {
    int frame = 0;
    std::array<sim::Point, 4> corners{};
};

class ScenarioTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    sim::Host& host() { return *host_; }
    A_Err StartPlugin();
    AEGP_Command TrackCommandId() const;
    // Runs "Tetrafix: Track" through the host's command dispatch; the plug-in must take it.
    void RunTrackCommand();
    std::vector<std::string> Messages() const;
    void SetSetting(const char* key, int value);

    Scene BuildScene(const SceneOptions& options = {});
    // Two seconds at 30 frames per second; the quadrilateral moves and turns through 90 degrees;
    // layer A, layer B and the composition each have their own space.
    Scene BuildMainScene();
    // The doubtful shot (doubtful_shot.h) as layer A at identity, so that composition space is
    // its pixel space, with a layer B to pin, selected second, that starts late and plays at half
    // speed.
    Scene BuildShotScene();

    std::vector<ReferenceFrame> ReferenceTrack(AEGP_LayerH a, const std::vector<int>& frames,
                                               int targetShape, int threshold, int trackingMode,
                                               bool subpixel = false);
    void ExpectTrackedOutputs(const Scene& scene, const Expectation& expected);
    enum class Measured { kInComposition, kInLayerA };
    // Every null is keyed on every frame, each on one physical corner of the scene's quadrilateral
    // throughout, within `tolerance` pixels of it, measured in composition space or in layer A's.
    void ExpectNullsFollowTheCorners(const Scene& scene, Measured where, double tolerance);

    const sim::Property* NullPosition(const Scene& scene, int corner) const;
    // The CC Power Pin this run applied: the last one on the layer.
    const sim::EffectInstance* NewestPowerPin(AEGP_LayerH layer) const;
    // Frames with a key on the property, in order.
    static std::vector<int> KeyFrames(const sim::Property& property);
    std::vector<AEGP_LayerH> SelectedLayers(AEGP_ItemH comp) const;

    // Each marker on the layer by composition frame, with its comment; every one must be a red
    // point marker at a frame.
    std::map<int, std::string> MarkersOf(AEGP_LayerH layer) const;
    // The frames of each suspect kind the markers on the layers name, read in that language.
    std::map<SuspectKind, std::set<int>> KindsMarkedOn(const std::vector<AEGP_LayerH>& layers,
                                                       int language) const;

private:
    std::unique_ptr<sim::Host> host_;
    platform::WindowHandle mainWindow_ = nullptr;
};

// With the plug-in started.
class TrackScenarioTest : public ScenarioTest {
protected:
    void SetUp() override;
};

sim::Point MapPoint(const A_Matrix4& m, double x, double y);
// The inverse of an affine layer-to-composition matrix applied to a composition point.
sim::Point UnmapPoint(const A_Matrix4& layerToComp, sim::Point comp);

}  // namespace tfx::test
