#pragma once
// A flat rectangular card seen through a pinhole camera: where its four corners land on the frame.
#include <cmath>

namespace tfx::bench {

struct CardPose {
    double width = 400.0;  // the card's sides, in pixels at the camera's distance when facing it
    double height = 250.0;
    double tiltDegrees = 0.0;  // about the card's horizontal axis: 0 faces the camera
    double turnDegrees = 0.0;  // about its vertical axis
    double spinDegrees = 0.0;  // in its own plane, before tilt and turn
    double centerX = 640.0;    // where the card's centre lands, in pixels
    double centerY = 360.0;
    double focal = 1000.0;  // focal length in pixels; the card's centre is at that distance
};

// Corners in continuous frame coordinates (the frame's top-left corner is (0, 0)), in the card's
// order UL, UR, LR, LL as it faces the camera before spin; x to the right, y downward.
inline void ProjectCard(const CardPose& pose, double x[4], double y[4]) {
    const double kDeg = 3.14159265358979323846 / 180.0;
    const double cs = std::cos(pose.spinDegrees * kDeg);
    const double ss = std::sin(pose.spinDegrees * kDeg);
    const double ct = std::cos(pose.tiltDegrees * kDeg);
    const double st = std::sin(pose.tiltDegrees * kDeg);
    const double cu = std::cos(pose.turnDegrees * kDeg);
    const double su = std::sin(pose.turnDegrees * kDeg);
    const double hx[4] = {-0.5, 0.5, 0.5, -0.5};
    const double hy[4] = {-0.5, -0.5, 0.5, 0.5};
    for (int i = 0; i < 4; ++i) {
        // Spin in the card's plane, tilt about x, turn about y; depth grows away from the camera.
        const double px = hx[i] * pose.width * cs - hy[i] * pose.height * ss;
        const double py = hx[i] * pose.width * ss + hy[i] * pose.height * cs;
        const double ty = py * ct;
        const double tz = py * st;
        const double ux = px * cu + tz * su;
        const double uz = -px * su + tz * cu;
        const double depth = pose.focal + uz;
        x[i] = pose.centerX + pose.focal * ux / depth;
        y[i] = pose.centerY + pose.focal * ty / depth;
    }
}

}  // namespace tfx::bench
