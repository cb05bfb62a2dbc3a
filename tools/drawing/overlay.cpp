/*
 * Renders a picture of a track into a buffer of three bytes a pixel. Compose first fills every
 * byte: it blends the host-layout frame over a grey checker, and it takes whole 16-pixel runs at
 * once when all their alphas are 0 or all are 255. A Canvas, which clips every pixel write to the
 * picture, then draws the quadrilateral's edges and the corner dots, rings and labels, or a
 * no-track border. The caption and the warning lines are drawn last. All sizes grow with one scale
 * taken from the picture's shorter side.
 */
#include "tools/drawing/overlay.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

namespace tfx {
namespace {

// One opaque RGB colour; Canvas writes its three bytes as they are, without blending.
struct Colour {
    uint8_t r, g, b;
};

// kQuadColour edges a track without warnings and kLabelColour marks its corners. kNoTrackColour
// draws the border and notice of a frame without a track, and kTextColour the caption.
// kSuspectColour draws the warnings, a suspect track and the corners over the tolerance.
constexpr Colour kQuadColour{0, 255, 64};
constexpr Colour kLabelColour{255, 255, 0};
constexpr Colour kNoTrackColour{255, 32, 32};
constexpr Colour kTextColour{255, 255, 255};
constexpr Colour kSuspectColour{255, 176, 0};

// 5 x 7 glyphs, one byte a row, the low five bits from left to right.
struct Glyph {
    // The character drawn, stored in upper case; FindGlyph maps lower-case letters onto it.
    char c;
    uint8_t rows[7];
};

// Searched in order by FindGlyph. A character not listed, such as a space, draws nothing but still
// moves the pen.
constexpr Glyph kFont[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}},
    {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}},
    {'\'', {0x0C, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00}},
};

// Linear search after folding a to z onto upper case; null for characters the font lacks.
const Glyph* FindGlyph(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const Glyph& glyph : kFont) {
        if (glyph.c == c) return &glyph;
    }
    return nullptr;
}

// Draws onto an RgbPicture held by reference, which must outlive the canvas. Every shape goes
// through Put, so any part that falls off the picture is dropped.
class Canvas {
public:
    explicit Canvas(RgbPicture& picture) : frame_(picture) {}

    // Pixel (x, y) sits 3 x bytes into row y. Long coordinates let shapes start far off the
    // picture and still be clipped here.
    void Put(long x, long y, Colour c) {
        if (x < 0 || y < 0 || x >= frame_.width || y >= frame_.height) return;
        uint8_t* p = frame_.Row(static_cast<int32_t>(y)) + 3 * x;
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }

    void Dot(double x, double y, int radius, Colour c) {
        // Far outside the frame nothing shows; lround would not even hold the value.
        if (!(std::fabs(x) < 1e9) || !(std::fabs(y) < 1e9)) return;
        // floor then lround picks the pixel that contains the point, so -0.3 gives -1 rather than
        // 0. The range tests above are written as !(a < b) so that NaN also returns.
        const long cx = std::lround(std::floor(x));
        const long cy = std::lround(std::floor(y));
        // A filled disc of the pixels with dx² + dy² ≤ radius²: radius 0 is one pixel, radius 1 is
        // five and radius 2 is thirteen.
        for (long dy = -radius; dy <= radius; ++dy) {
            for (long dx = -radius; dx <= radius; ++dx) {
                if (dx * dx + dy * dy <= radius * radius) Put(cx + dx, cy + dy, c);
            }
        }
    }

    // A ring of the given radius, `thickness` pixels wide.
    void Ring(double x, double y, double radius, int thickness, Colour c) {
        // Far-off centres, NaN and radii from 1e5 up draw nothing, which keeps the square walked
        // below bounded.
        if (!(std::fabs(x) < 1e9) || !(std::fabs(y) < 1e9) || !(radius < 1e5)) return;
        // The band [inner, outer) is centred on radius. Radius 4 and thickness 1 give 3.5 to 4.5,
        // so reach is 5 and an 11 x 11 square is tested. A thickness below 1 still gives a band
        // one pixel wide.
        const double inner = std::max(0.0, radius - thickness / 2.0);
        const double outer = inner + std::max(1, thickness);
        const long reach = static_cast<long>(std::ceil(outer));
        const long cx = std::lround(std::floor(x));
        const long cy = std::lround(std::floor(y));
        for (long dy = -reach; dy <= reach; ++dy) {
            for (long dx = -reach; dx <= reach; ++dx) {
                // Pixel centres against the true centre.
                const double d = std::hypot(cx + dx + 0.5 - x, cy + dy + 0.5 - y);
                if (d >= inner && d < outer) Put(cx + dx, cy + dy, c);
            }
        }
    }

    void Line(double x0, double y0, double x1, double y1, int radius, Colour c) {
        const double length = std::hypot(x1 - x0, y1 - y0);
        if (!std::isfinite(length)) return;
        // Coordinates far outside the frame are cut short rather than walked.
        const int steps = static_cast<int>(std::min(length, 20000.0) * 2) + 1;
        for (int i = 0; i <= steps; ++i) {
            const double t = static_cast<double>(i) / steps;
            Dot(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, radius, c);
        }
    }

    // Text with a dark outline so it reads on any background.
    void Text(long x, long y, const std::string& text, int scale, Colour c) {
        // Pass 0 draws the black outline of every glyph and pass 1 the colour, so no outline is
        // drawn over a neighbouring letter's fill.
        for (int pass = 0; pass < 2; ++pass) {
            long penX = x;
            for (char ch : text) {
                const Glyph* glyph = FindGlyph(ch);
                if (glyph != nullptr) DrawGlyph(*glyph, penX, y, scale, pass == 0, c);
                // Each character, drawn or not, moves the pen six cells of scale pixels: five for
                // the glyph and one for the gap.
                penX += 6 * scale;
            }
        }
    }

    // Only the border's own pixels are visited.
    void Border(int thickness, Colour c) {
        for (long y = 0; y < frame_.height; ++y) {
            const bool full = y < thickness || y >= frame_.height - thickness;
            for (long x = 0; x < frame_.width; ++x) {
                // On the rows between the top and bottom bands, x jumps from thickness to width -
                // thickness: width 100 with thickness 4 visits 0 to 3 and then 96 to 99. If the
                // bands meet, max keeps x from going back and the whole row is drawn.
                if (!full && x == thickness) x = std::max<long>(x, frame_.width - thickness);
                Put(x, y, c);
            }
        }
    }

private:
    // Each set bit becomes a block of scale x scale pixels. For the outline the block grows by one
    // pixel on every side and is black, and pass 1 then covers its inside.
    void DrawGlyph(const Glyph& glyph, long x, long y, int scale, bool outline, Colour c) {
        for (int row = 0; row < 7; ++row) {
            for (int col = 0; col < 5; ++col) {
                // 0x10 >> col tests bit 4 for col 0 and so on down to bit 0 for col 4.
                if ((glyph.rows[row] & (0x10 >> col)) == 0) continue;
                const long px = x + col * scale;
                const long py = y + row * scale;
                const long grow = outline ? 1 : 0;
                for (long dy = -grow; dy < scale + grow; ++dy) {
                    for (long dx = -grow; dx < scale + grow; ++dx) {
                        Put(px + dx, py + dy, outline ? Colour{0, 0, 0} : c);
                    }
                }
            }
        }
    }

    RgbPicture& frame_;
};

// Alpha of 0 or 255 in every pixel of 16 (host layout, alpha the low byte of each pixel's word
// on a little-endian machine, the high one otherwise).
enum class Block { kClear, kOpaque, kMixed };

// p must hold 16 pixels, 64 bytes, read as eight 8-byte words of two pixels each. kAlpha keeps the
// first byte of each pixel in memory order. any stays zero only if all 16 alphas are 0, and all
// keeps only the bits set in every word, so it equals kAlpha only if all 16 alphas are 255.
Block BlockOf(const uint8_t* p) {
    constexpr uint64_t kAlpha =
        std::endian::native == std::endian::little ? 0x000000FF000000FFull : 0xFF000000FF000000ull;
    uint64_t any = 0;
    uint64_t all = kAlpha;
    for (int i = 0; i < 8; ++i) {
        uint64_t word;
        std::memcpy(&word, p + 8 * i, 8);
        any |= word & kAlpha;
        all &= word;
    }
    if (any == 0) return Block::kClear;
    return (all & kAlpha) == kAlpha ? Block::kOpaque : Block::kMixed;
}

// Straight alpha over a grey checker of 16-pixel squares, so transparent and half-covered pixels
// show; read from the host layout (A, R, G, B) and written as R, G, B in one pass. Nearly every
// square of a matte is all clear or all opaque: those are filled or copied whole.
void Compose(const FrameBuffer* frame, RgbPicture& out) {
    for (int32_t y = 0; y < out.height; ++y) {
        uint8_t* row = out.Row(y);
        const uint8_t* in = frame != nullptr ? frame->Row(y) : nullptr;
        // Squares alternate between 96 and 128 along a row and flip every 16 rows, which makes the
        // checker.
        const bool evenBand = (y / 16) % 2 == 0;
        for (int32_t x0 = 0; x0 < out.width; x0 += 16) {
            const uint8_t checker = ((x0 / 16) % 2 == 0) == evenBand ? 96 : 128;
            const int32_t x1 = std::min(out.width, x0 + 16);
            uint8_t* o = row + 3 * x0;
            const uint8_t* p = in != nullptr ? in + 4 * x0 : nullptr;
            // A missing frame counts as clear. A run shorter than 16 at the right edge is checked
            // pixel by pixel, so BlockOf never reads past the row: width 100 ends with a 4-pixel
            // run from x 96.
            const Block block = p == nullptr    ? Block::kClear
                                : x1 - x0 == 16 ? BlockOf(p)
                                                : Block::kMixed;
            if (block == Block::kClear) {
                std::memset(o, checker, static_cast<size_t>(3 * (x1 - x0)));
                continue;
            }
            for (int32_t x = x0; x < x1; ++x, p += 4, o += 3) {
                const int alpha = p[0];
                // p[0] is the alpha and p[1] to p[3] are red, green and blue.
                if (block == Block::kOpaque || alpha == 255) {
                    o[0] = p[1];
                    o[1] = p[2];
                    o[2] = p[3];
                } else if (alpha == 0) {
                    o[0] = o[1] = o[2] = checker;
                } else {
                    // A straight-alpha blend rounded to nearest: colour 255 at alpha 128 over
                    // checker 96 gives (32640 + 12192 + 127) / 255 = 176.
                    for (int k = 0; k < 3; ++k) {
                        o[k] = static_cast<uint8_t>(
                            (p[1 + k] * alpha + checker * (255 - alpha) + 127) / 255);
                    }
                }
            }
        }
    }
}

}  // namespace

// A plain track has zero uncertainties and no doubtful bits, so no rings or figures are drawn.
RgbPicture DrawOverlay(const FrameBuffer* frame, int32_t width, int32_t height,
                       const std::optional<CornerQuad>& quad, const std::string& caption,
                       const std::vector<std::string>& warnings) {
    std::optional<OverlayTrack> track;
    if (quad) track = OverlayTrack{*quad, {}, 0};
    return DrawTrackOverlay(frame, width, height, track, caption, warnings);
}

RgbPicture DrawTrackOverlay(const FrameBuffer* frame, int32_t width, int32_t height,
                            const std::optional<OverlayTrack>& track, const std::string& caption,
                            const std::vector<std::string>& warnings) {
    RgbPicture out;
    out.width = width;
    out.height = height;
    // Left unset here, because Compose writes every byte of every row.
    out.pixels.reset(new uint8_t[static_cast<size_t>(width) * static_cast<size_t>(height) * 3]);
    // A frame of another size is ignored, and the picture is the bare checker.
    if (frame != nullptr && (frame->width != width || frame->height != height)) frame = nullptr;
    Compose(frame, out);

    Canvas canvas(out);
    // One unit for every size: 1080 rows give 4, and any short side under 540 gives 1.
    const int scale = std::max(1, std::min(width, height) / 270);
    const bool suspect = !warnings.empty();
    if (track) {
        const CornerQuad& q = track->quad;
        if (suspect) canvas.Border(2 * scale, kSuspectColour);
        for (int k = 0; k < kCornerCount; ++k) {
            const Point2d& a = q.p[k];
            const Point2d& b = q.p[(k + 1) % kCornerCount];
            // Edge k joins corner k to corner k + 1, and the last edge joins back to the first.
            // Radius scale / 2 is 0 at scale 1, which gives a line one pixel wide.
            canvas.Line(a.x, a.y, b.x, b.y, scale / 2, suspect ? kSuspectColour : kQuadColour);
        }
        for (int k = 0; k < kCornerCount; ++k) {
            const double u = track->uncertaintyPx[k];
            const Colour colour = track->doubtful & (1u << k) ? kSuspectColour : kLabelColour;
            // The radius is 8 x scale x sqrt(u), so u = 0.25 at scale 1 gives 4 px.
            if (u > 0) canvas.Ring(q.p[k].x, q.p[k].y, 8.0 * scale * std::sqrt(u), 1, colour);
            canvas.Dot(q.p[k].x, q.p[k].y, scale + 1, colour);
            // A corner that is far off or not a number gets no label, since lround could not hold
            // its position.
            if (!(std::fabs(q.p[k].x) < 1e9) || !(std::fabs(q.p[k].y) < 1e9)) continue;
            std::string label = kCornerLabels[k];
            // The figure is added only for a positive uncertainty under 1e5, with two decimals, so
            // 0.25 appends " 0.25".
            if (u > 0 && u < 1e5) {
                char figure[32];
                std::snprintf(figure, sizeof figure, " %.2f", u);
                label += figure;
            }
            canvas.Text(std::lround(q.p[k].x) + 3 * scale, std::lround(q.p[k].y) + 3 * scale, label,
                        scale, colour);
        }
    } else {
        canvas.Border(3 * scale, kNoTrackColour);
        // Drawn at double scale on the second text line, 10 scale units below the caption's line.
        canvas.Text(6 * scale, 6 * scale + 10 * scale, "NO TRACK", 2 * scale, kNoTrackColour);
    }
    canvas.Text(6 * scale, 6 * scale, caption, scale, kTextColour);
    for (size_t i = 0; i < warnings.size(); ++i) {
        canvas.Text(6 * scale, 6 * scale + static_cast<long>(i + 1) * 10 * scale, warnings[i],
                    scale, kSuspectColour);
    }
    return out;
}

}  // namespace tfx
