#pragma once
// A composition with a moving, turning quadrilateral on layer A and a plain layer B, and the
// geometry to check a track of it against.

#include <array>
#include <cmath>
#include <vector>

#include "ae_sdk.h"
#include "core/detect/detector.h"
#include "core/detect/subpixel_corners.h"
#include "sim/host.h"
#include "sim/state.h"
#include "core/track/continuity.h"

namespace tfx::windows_test {

struct TrackScene {
    AEGP_ItemH comp = nullptr;
    AEGP_LayerH a = nullptr;
    AEGP_LayerH b = nullptr;
    int frames = 0;
};

// The quadrilateral's physical corners at a frame, in layer A's pixel coordinates, listed from the
// corner that is upper left at frame 0. It turns 4.5 degrees a frame, so by frame 10 the corner
// that started upper left is no longer the upper-left one.
inline std::array<sim::Point, 4> TrueCorners(double frame) {
    const double angle = 4.5 * frame * 3.14159265358979323846 / 180.0;
    const double cx = 200 + 3 * frame;
    const double cy = 150 + 2 * frame;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const std::array<sim::Point, 4> offsets = {{{-70, -45}, {70, -45}, {70, 45}, {-70, 45}}};
    std::array<sim::Point, 4> corners;
    for (size_t k = 0; k < 4; ++k) {
        corners[k] = {cx + offsets[k].x * c - offsets[k].y * s,
                      cy + offsets[k].x * s + offsets[k].y * c};
    }
    return corners;
}

inline TrackScene MakeTrackScene(sim::Host& host, int frames) {
    TrackScene scene;
    scene.frames = frames;
    sim::CompSpec comp;
    comp.width = 640;
    comp.height = 480;
    comp.frameDuration = {1, 30};
    comp.duration = {frames, 30};
    scene.comp = host.AddComp(comp);
    host.SetActiveItem(scene.comp);

    sim::LayerSpec a;
    a.name = "A";
    a.width = 400;
    a.height = 300;
    a.transform.position = sim::Point{320, 240};
    a.transform.rotation = 10;
    sim::QuadContent quad;
    quad.corners = [](double layerSeconds) { return TrueCorners(layerSeconds * 30); };
    a.content = quad;
    scene.a = host.AddLayer(scene.comp, a);

    sim::LayerSpec b;
    b.name = "B";
    b.width = 300;
    b.height = 200;
    b.transform.position = sim::Point{300, 260};
    b.transform.rotation = -25;
    b.transform.scale = {80, 120};
    b.content = sim::SolidContent{};
    scene.b = host.AddLayer(scene.comp, b);

    host.Select(scene.comp, {scene.a, scene.b});
    return scene;
}

// p' = (x, y, 0, 1) M, divided by w as the host's matrices are applied.
inline sim::Point Map(const A_Matrix4& m, sim::Point p) {
    const double x = p.x * m.mat[0][0] + p.y * m.mat[1][0] + m.mat[3][0];
    const double y = p.x * m.mat[0][1] + p.y * m.mat[1][1] + m.mat[3][1];
    const double w = p.x * m.mat[0][3] + p.y * m.mat[1][3] + m.mat[3][3];
    return w != 0 && w != 1 ? sim::Point{x / w, y / w} : sim::Point{x, y};
}

// Layer A's ordered corners at each frame, tracked in this process by the detector and continuity
// step on the simulator's own render, with the default settings (and the sub-pixel refinement
// when asked).
inline std::vector<std::array<sim::Point, 4>> ReferenceTrack(const sim::Host& host,
                                                             const TrackScene& scene, int frames,
                                                             bool subpixel = false) {
    const sim::Layer& layer = host.GetLayer(scene.a);
    RectangularityHint hint{};
    CornerTrackState continuity{};
    std::vector<std::array<sim::Point, 4>> track;
    for (int i = 0; i < frames; ++i) {
        sim::WorldData world;
        world.width = layer.width;
        world.height = layer.height;
        world.rowBytes = A_u_long(layer.width) * 4;
        world.memory.assign(size_t(world.rowBytes) * size_t(layer.height), 0);
        sim::RenderLayer(layer, sim::Seconds({i, 30}) - sim::Seconds(layer.start), 1, world);
        DetectorResult detected{};
        DetectCorners(world.memory.data(), world.width, world.height, int32_t(world.rowBytes), 16,
                      0, &hint, &detected);
        if (detected.found && subpixel) {
            RefineCorners(world.memory.data(), world.width, world.height, int32_t(world.rowBytes),
                          16, detected);
        }
        double x[4] = {};
        double y[4] = {};
        if (detected.found) MatchCornerOrder(detected.x, detected.y, 0, continuity, x, y);
        track.push_back({{{x[0], y[0]}, {x[1], y[1]}, {x[2], y[2]}, {x[3], y[3]}}});
    }
    return track;
}

inline double Distance(sim::Point p, sim::Point q) {
    return std::hypot(p.x - q.x, p.y - q.y);
}

inline constexpr const char* kNullNames[4] = {"Corner_UL", "Corner_UR", "Corner_LR", "Corner_LL"};
inline constexpr const char* kPinNames[4] = {"Top Left", "Top Right", "Bottom Right",
                                             "Bottom Left"};

}  // namespace tfx::windows_test
