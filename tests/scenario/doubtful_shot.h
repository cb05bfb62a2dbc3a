#pragma once
// A shot with two frames a compositor must check and nothing else to doubt: an opaque card
// crossing the frame, one frame dropped (fully transparent) and one frame holding a second, smaller
// card well apart from it. The plug-in's scenario tests render it as layer A; the tool's test
// writes the same pictures as PNG files.
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/text/message_table.h"
#include "core/track/suspect.h"
#include "sim/model.h"

namespace tfx::test {

struct DoubtfulShot {
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 150;
    static constexpr int kFrames = 12;
    static constexpr int kDropped = 4;
    static constexpr int kSecondRegion = 7;

    // Straight RGBA, one picture a frame.
    std::vector<sim::RgbaImage> frames;

    // The frames the judge must doubt, by kind.
    static std::map<SuspectKind, std::set<int>> Expected() {
        return {{SuspectKind::kEmpty, {kDropped}}, {SuspectKind::kSecondRegion, {kSecondRegion}}};
    }
};

inline void FillRect(sim::RgbaImage& image, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            uint8_t* p = image.rgba.data() + (static_cast<size_t>(y) * image.width + x) * 4;
            p[0] = p[1] = p[2] = p[3] = 255;
        }
    }
}

// The card is 60 x 40 and moves 3 px right and 1 px down a frame, far from the border. The second
// card (30 x 35, 44% of the first) lies beyond the reach within which the detector joins regions.
inline DoubtfulShot MakeDoubtfulShot() {
    DoubtfulShot shot;
    for (int frame = 0; frame < DoubtfulShot::kFrames; ++frame) {
        sim::RgbaImage image;
        image.width = DoubtfulShot::kWidth;
        image.height = DoubtfulShot::kHeight;
        image.rgba.assign(static_cast<size_t>(image.width) * image.height * 4, 0);
        if (frame != DoubtfulShot::kDropped) {
            const int x = 40 + 3 * frame;
            const int y = 50 + frame;
            FillRect(image, x, y, x + 60, y + 40);
        }
        if (frame == DoubtfulShot::kSecondRegion) FillRect(image, 150, 100, 180, 135);
        shot.frames.push_back(std::move(image));
    }
    return shot;
}

inline MarkerText KindText(SuspectKind kind) {
    switch (kind) {
        case SuspectKind::kBorder:
            return MarkerText::kBorder;
        case SuspectKind::kJump:
            return MarkerText::kJump;
        case SuspectKind::kDegenerate:
            return MarkerText::kDegenerate;
        case SuspectKind::kSecondRegion:
            return MarkerText::kSecondRegion;
        case SuspectKind::kEmpty:
            return MarkerText::kEmpty;
        case SuspectKind::kOutline:
            return MarkerText::kOutline;
        case SuspectKind::kUncertain:
            return MarkerText::kUncertain;
    }
    return MarkerText::kCount;
}

// The kinds a marker comment's lines name, read back with the marker texts of that language: a
// line names a kind when it holds that kind's text around the figures.
inline std::set<SuspectKind> KindsOfComment(const std::string& comment, int language) {
    std::set<SuspectKind> kinds;
    std::istringstream lines(comment);
    std::string line;
    while (std::getline(lines, line)) {
        for (SuspectKind kind : kSuspectKinds) {
            const std::string text = GetMarkerTextIn(language, KindText(kind));
            std::vector<std::string> pieces(1);
            for (size_t i = 0; i < text.size(); ++i) {
                if (text[i] != '%') {
                    pieces.back() += text[i];
                } else if (text[i + 1] == '%') {
                    pieces.back() += '%';
                    ++i;
                } else {
                    while (text[i] != 's' && text[i] != 'f') ++i;
                    pieces.emplace_back();
                }
            }
            size_t at = 0;
            bool holds = line.rfind(pieces.front(), 0) == 0;
            for (const std::string& piece : pieces) {
                if (!holds) break;
                const size_t found = line.find(piece, at);
                holds = found != std::string::npos;
                at = holds ? found + piece.size() : at;
            }
            if (holds && at == line.size()) kinds.insert(kind);
        }
    }
    return kinds;
}

}  // namespace tfx::test
