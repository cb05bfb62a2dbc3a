/*
 * Finds the smallest-area rotated rectangle around the frame's longest outer outline with stock
 * OpenCV calls and returns its area. The first byte of each 4-byte pixel is thresholded into a
 * mask, outer contours are traced, and the longest contour's convex hull goes to minAreaRect.
 */
#include "opencv_peer.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstddef>
#include <vector>

namespace tfx::bench {

double OpenCvMinAreaRect(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes,
                         int32_t threshold) {
    // OpenCV's Mat takes a non-const pointer; nothing here writes through it.
    const cv::Mat frame(height, width, CV_8UC4, const_cast<uint8_t*>(pixels),
                        static_cast<size_t>(rowBytes));
    cv::Mat alpha;
    // Channel 0 is the byte the synthetic frames fill with coverage.
    cv::extractChannel(frame, alpha, 0);
    cv::Mat mask;
    // THRESH_BINARY keeps values strictly above its threshold, so threshold - 1 keeps values of at
    // least threshold, e.g. 16 or more for 16.
    cv::threshold(alpha, mask, threshold - 1, 255, cv::THRESH_BINARY);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    if (contours.empty()) return 0.0;
    // "Largest" means the contour with the most points, not the biggest area.
    size_t largest = 0;
    for (size_t i = 1; i < contours.size(); ++i) {
        if (contours[i].size() > contours[largest].size()) largest = i;
    }
    std::vector<cv::Point> hull;
    cv::convexHull(contours[largest], hull);
    return static_cast<double>(cv::minAreaRect(hull).size.area());
}

}  // namespace tfx::bench
