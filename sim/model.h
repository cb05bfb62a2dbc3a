#pragma once
// What the simulated host holds: the records a test builds scenes from and reads results back
// from. Handles in these records are the ones the plug-in sees.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ae_sdk.h"
#include "platform/platform.h"

namespace tfx::sim {

struct Point {
    double x = 0;
    double y = 0;
};

using Value3 = std::array<double, 3>;

// A keyframe at a composition time.
struct Key {
    A_Time time{0, 1};
    Value3 value{};
};

// One stream target: a layer property or an effect parameter.
struct Property {
    std::string englishName;
    std::string localName;  // what a host in another language shows; empty means the English name
    AEGP_StreamType type = AEGP_StreamType_NO_DATA;
    Value3 value{};         // static value, used while there are no keys
    std::vector<Key> keys;  // ascending composition time, one key per time

    // Linear between keys, held before the first and after the last.
    Value3 ValueAt(double compSeconds) const;
};

// Straight alpha, rows packed, 4 bytes a pixel in the order R, G, B, A.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

struct SolidContent {
    uint8_t alpha = 255;
    uint8_t red = 255;
    uint8_t green = 255;
    uint8_t blue = 255;
};

// A filled quadrilateral whose corners move with layer time. Corners are in the layer's pixel-index
// coordinates: pixel (x, y) covers x - 0.5 .. x + 0.5 and y - 0.5 .. y + 0.5. Edge pixels get the
// covered fraction of supersample x supersample samples as alpha.
struct QuadContent {
    std::function<std::array<Point, 4>(double layerSeconds)> corners;
    uint8_t red = 255;
    uint8_t green = 255;
    uint8_t blue = 255;
    int supersample = 8;
};

// Frame i is shown from layer time i / fps on; times past the end hold the last frame.
struct ImageSequenceContent {
    double fps = 30;
    std::vector<RgbaImage> frames;
};

// monostate: a layer with nothing to render (fully transparent), such as a null.
using Content = std::variant<std::monostate, SolidContent, QuadContent, ImageSequenceContent>;

// The host's 2-D layer transform. Unset anchor: the source centre; unset position: the
// composition centre.
struct Transform {
    std::optional<Point> anchor;
    std::optional<Point> position;
    Point scale{100, 100};  // percent
    double rotation = 0;    // degrees, clockwise on screen
};

// A layer's time stretch: num / den; 2/1 (200%) plays at half speed, a negative one backwards.
struct Stretch {
    int32_t num = 1;
    int32_t den = 1;
};

// Layer time, as the host computes it: layer time = (composition time - start) / stretch. The
// layer is there from its in point for its duration, both in layer time; in composition time the
// duration is stretched with it.
struct LayerSpec {
    std::string name = "Layer";
    int width = 100;  // source size: the size of the rendered world
    int height = 100;
    A_Time start{0, 1};  // composition time of layer time 0
    Stretch stretch{};
    A_Time inPoint{0, 1};   // layer time
    A_Time duration{0, 0};  // layer time span from the in point; scale 0 takes the composition's
    Transform transform;
    AEGP_LayerH parent = nullptr;
    Content content;
};

struct CompSpec {
    std::string name = "Comp 1";
    int width = 1920;
    int height = 1080;
    A_Time frameDuration{1, 30};
    A_Time duration{300, 30};
    std::optional<A_Time> workAreaStart;     // unset: 0
    std::optional<A_Time> workAreaDuration;  // unset: the whole duration
    A_Time currentTime{0, 30};
};

struct EffectParamSpec {
    std::string englishName;
    std::string localName;
    AEGP_StreamType type = AEGP_StreamType_OneD;
    Value3 value{};
};

struct EffectSpec {
    std::string displayName;
    std::string matchName;
    std::vector<EffectParamSpec> params;  // index 0 is the input layer by convention
};

struct EffectInstance {
    int id = 0;
    AEGP_InstalledEffectKey key = 0;
    std::string displayName;
    std::string matchName;
    std::vector<Property> params;

    const Property* FindParam(std::string_view englishName) const;
};

// What a marker holds, as the Marker Suite sets it: its texts by AEGP_MarkerStringType (the
// comment, chapter, URL, frame target and cue point name, UTF-16), duration, label and flags.
struct Marker {
    std::array<std::u16string, AEGP_MarkerString_NUMTYPES> strings;
    A_Time duration{0, 1};  // zero: a point marker
    A_long label = 0;       // 0 none, 1 to 16 the label colours
    bool navigation = false;
    bool protectRegion = false;

    const std::u16string& Comment() const { return strings[AEGP_MarkerString_COMMENT]; }
};

// A key of a layer's marker stream: a marker at a composition time.
struct MarkerKey {
    A_Time time{0, 1};
    Marker marker;
};

enum class LayerKind { Normal, Null };

struct Layer {
    AEGP_LayerH handle = nullptr;
    AEGP_ItemH comp = nullptr;
    std::string name;  // UTF-8
    std::u16string name16;
    LayerKind kind = LayerKind::Normal;
    int width = 0;
    int height = 0;
    A_Time start{0, 1};
    Stretch stretch{};
    A_Time inPoint{0, 1};
    A_Time duration{0, 1};  // layer time
    AEGP_LayerH parent = nullptr;
    Content content;
    Property anchor;
    Property position;
    Property scale;
    Property rotation;
    Property opacity;
    std::vector<EffectInstance> effects;
    std::vector<MarkerKey> markers;  // the marker stream: ascending composition time, one a time

    const Property* Stream(AEGP_LayerStream which) const;
    Property* Stream(AEGP_LayerStream which);
};

struct Item {
    AEGP_ItemH handle = nullptr;
    AEGP_ItemType type = AEGP_ItemType_NONE;
    std::string name;
    A_Time duration{0, 1};
    A_Time currentTime{0, 1};
    // Compositions only.
    AEGP_CompH comp = nullptr;
    int width = 0;
    int height = 0;
    A_Time frameDuration{1, 30};
    A_Time workAreaStart{0, 1};
    A_Time workAreaDuration{0, 1};
    std::vector<AEGP_LayerH> layers;               // top first
    std::vector<AEGP_CollectionItemV2> selection;  // in the order the items were selected
};

struct MenuItem {
    AEGP_Command command = 0;
    std::string name;
    AEGP_MenuID menu = AEGP_Menu_NONE;
    A_long position = 0;
    bool enabled = false;
};

struct CommandHookRecord {
    AEGP_PluginID plugin = 0;
    AEGP_HookPriority priority = 0;
    AEGP_Command command = 0;
    AEGP_CommandHook hook = nullptr;
    AEGP_CommandRefcon refcon = nullptr;
};

struct UpdateMenuHookRecord {
    AEGP_PluginID plugin = 0;
    AEGP_UpdateMenuHook hook = nullptr;
    AEGP_UpdateMenuRefcon refcon = nullptr;
};

struct UndoGroupRecord {
    std::string name;  // the bytes as given, OEM code page
    int depth = 0;     // 1 for an outermost group
    bool ended = false;
};

struct AlertRecord {
    std::string text;   // unescaped
    std::string title;  // unescaped
    bool platformEncoding = false;
};

struct ProgressRecord {
    std::u16string title;
    std::u16string cancelLabel;
    bool indeterminate = false;
    std::vector<std::pair<A_long, A_long>> updates;  // done, total
    bool cancelReported = false;
    bool disposed = false;
    // The dialog is a visible top-level window of the calling thread from its creation until it
    // is disposed; while it is disabled its Cancel button cannot be pressed.
    platform::WindowHandle window = nullptr;
};

struct PrefWrite {
    std::string section;
    std::string key;
    std::string value;
};

enum class RenderOutcome {
    Normal,
    NoReceipt,   // success without a receipt
    NoWorld,     // a receipt without a world
    ZeroWidth,   // a world 0 pixels wide
    ZeroHeight,  // a world 0 pixels high
};

struct RenderRecord {
    AEGP_LayerH layer = nullptr;
    A_Time time{0, 1};  // as set in the render options: a layer time
    A_short downsampleX = 0;
    A_short downsampleY = 0;
    AEGP_WorldType worldType = AEGP_WorldType_NONE;
    RenderOutcome outcome = RenderOutcome::Normal;
};

struct CommandResult {
    A_Err err = A_Err_NONE;
    bool handled = false;
};

// Helpers for building scenes.
double Seconds(A_Time time);
int CompareTimes(A_Time a, A_Time b);  // exact: -1, 0 or 1
std::u16string ToUtf16(std::string_view utf8);
std::string ToUtf8(std::u16string_view utf16);

}  // namespace tfx::sim
