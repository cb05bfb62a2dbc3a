// Render options, render and world suites: a layer renders into an 8-bit world at its source size.

#include <algorithm>
#include <cstring>

#include "sim/state.h"
#include "sim/unimplemented.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Under AddressSanitizer these mark a byte range unreadable or readable again; in other builds
// they only evaluate their arguments, so callers need no conditional code of their own.
#define TFX_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define TFX_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define TFX_POISON(p, n) ((void)(p), (void)(n))
#define TFX_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace tfx::sim {

namespace {

// Returns a buffer of exactly the given size, reusing the most recently returned spare when one
// exists; its contents are left as they were, and MakeWorld overwrites every byte before use.
std::vector<uint8_t> TakeMemory(State& s, size_t bytes) {
    std::vector<uint8_t> memory;
    if (!s.spareWorldMemory.empty()) {
        memory = std::move(s.spareWorldMemory.back());
        s.spareWorldMemory.pop_back();
        // The whole capacity is unpoisoned before the resize because the resize may write into
        // bytes that GiveBackMemory poisoned.
        TFX_UNPOISON(memory.data(), memory.capacity());
    }
    memory.resize(bytes);
    return memory;
}

// A frame read after its check-in reads opaque garbage, and under AddressSanitizer it is a fault.
void GiveBackMemory(State& s, std::vector<uint8_t> memory) {
    std::memset(memory.data(), 0xFF, memory.size());
    // Poisoning covers the full capacity, not only the size, so a read in the slack past the old
    // size is caught as well.
    TFX_POISON(memory.data(), memory.capacity());
    // At most two spare buffers are kept; any further buffer is freed when the parameter goes out
    // of scope.
    if (s.spareWorldMemory.size() < 2) s.spareWorldMemory.push_back(std::move(memory));
}

// The render options table: each handle records a layer, a time in layer time, a world type and
// two downsample factors, which AEGP_RenderAndCheckoutLayerFrame reads later.
const AEGP_LayerRenderOptionsSuite2 kRenderOptionsSuite = [] {
    AEGP_LayerRenderOptionsSuite2 t{};
    t.AEGP_NewFromLayer = [](AEGP_PluginID plugin, AEGP_LayerH layer,
                             AEGP_LayerRenderOptionsH* options) -> A_Err {
        return Call("AEGP_NewFromLayer", [&](State& s) -> A_Err {
            if (A_Err err = s.CheckPlugin(plugin)) return err;
            Layer* found = s.FindLayer(layer);
            if (found == nullptr) return s.Bad("unknown layer");
            if (options == nullptr) return s.Bad("null out options");
            const Item* comp = s.FindItem(found->comp);
            RenderOptionsData data;
            data.layer = layer;
            // Options start at the composition's current time converted to the layer's own time;
            // AEGP_SetTime later stores its time as given, without any conversion.
            data.time = s.CompToLayer(*found, comp->currentTime);
            data.type = s.defaultWorldType;
            data.downsampleX = data.downsampleY = s.defaultDownsample;
            *options = s.renderOptions.Add(s.NextKey(), data);
            return A_Err_NONE;
        });
    };
    t.AEGP_Dispose = [](AEGP_LayerRenderOptionsH options) -> A_Err {
        return Call("AEGP_Dispose", [&](State& s) -> A_Err {
            // Erase fails for a handle that was never made and for one already disposed, so a
            // double dispose is reported.
            if (!s.renderOptions.Erase(options)) return s.Bad("unknown or disposed options");
            return A_Err_NONE;
        });
    };
    t.AEGP_SetTime = [](AEGP_LayerRenderOptionsH options, A_Time time) -> A_Err {
        return Call("AEGP_SetTime", [&](State& s) -> A_Err {
            RenderOptionsData* data = s.renderOptions.Find(options);
            if (data == nullptr) return s.Bad("unknown options");
            // A time with scale 0 has no value, so it is refused here rather than when the render
            // later reads it.
            if (time.scale == 0) return s.Bad("time with scale 0");
            data->time = time;
            return A_Err_NONE;
        });
    };
    t.AEGP_SetWorldType = [](AEGP_LayerRenderOptionsH options, AEGP_WorldType type) -> A_Err {
        return Call("AEGP_SetWorldType", [&](State& s) -> A_Err {
            RenderOptionsData* data = s.renderOptions.Find(options);
            if (data == nullptr) return s.Bad("unknown options");
            // Any value outside the range from AEGP_WorldType_8 to AEGP_WorldType_32 is refused.
            if (type < AEGP_WorldType_8 || type > AEGP_WorldType_32) {
                return s.Bad("unknown world type");
            }
            data->type = type;
            return A_Err_NONE;
        });
    };
    t.AEGP_SetDownsampleFactor = [](AEGP_LayerRenderOptionsH options, A_short x,
                                    A_short y) -> A_Err {
        return Call("AEGP_SetDownsampleFactor", [&](State& s) -> A_Err {
            RenderOptionsData* data = s.renderOptions.Find(options);
            if (data == nullptr) return s.Bad("unknown options");
            // Each factor must be at least 1; MakeWorld renders with the larger of the two on both
            // axes, so x 2 and y 4 give a factor of 4.
            if (x < 1 || y < 1) return s.Bad("downsample factor below 1");
            data->downsampleX = x;
            data->downsampleY = y;
            return A_Err_NONE;
        });
    };
    // Members not set above are filled in by FillUnimplemented.
    FillUnimplemented(t);
    return t;
}();

// Builds the world for one render: its size comes from the layer and the downsample factor, rows
// are padded by the state's rowPadding, and pixels are cleared before an 8-bit world is drawn.
AEGP_WorldH MakeWorld(State& s, const Layer& layer, const RenderOptionsData& options,
                      RenderOutcome outcome, AEGP_FrameReceiptH receipt) {
    // The outer max keeps the divisor at least 1 whatever factors the options hold.
    const int down = std::max<int>(1, std::max(options.downsampleX, options.downsampleY));
    WorldData world;
    world.receipt = receipt;
    world.type = options.type;
    // Sizes round up: a 100-pixel-wide layer at factor 3 gives (100 + 2) / 3 = 34 columns.
    world.width = (layer.width + down - 1) / down;
    world.height = (layer.height + down - 1) / down;
    // The ZeroWidth and ZeroHeight outcomes empty one dimension and keep the other.
    if (outcome == RenderOutcome::ZeroWidth) world.width = 0;
    if (outcome == RenderOutcome::ZeroHeight) world.height = 0;
    // Any type other than AEGP_WorldType_8 is sized at 8 bytes per pixel.
    const int bytesPerPixel = options.type == AEGP_WorldType_8 ? 4 : 8;
    // Example: 34 columns of 8-bit pixels with a rowPadding of 12 give 34 * 4 + 12 = 148 row
    // bytes.
    world.rowBytes = static_cast<A_u_long>(world.width * bytesPerPixel + s.rowPadding);
    // Padding reads as opaque, so that a reader that ignores the row stride sees foreground.
    const size_t rows = size_t{world.rowBytes} * world.height;
    // At least 16 bytes are taken, so an empty world still has a buffer; any bytes past the rows
    // are set to 0xFF below.
    world.memory = TakeMemory(s, std::max<size_t>(16, rows));
    const size_t pixelBytes = static_cast<size_t>(world.width) * bytesPerPixel;
    for (A_long y = 0; y < world.height; ++y) {
        uint8_t* row = world.memory.data() + size_t{world.rowBytes} * y;
        // Pixels start as all-zero bytes; only the padding after them in each row is 0xFF.
        std::memset(row, 0, pixelBytes);
        std::memset(row + pixelBytes, 0xFF, world.rowBytes - pixelBytes);
    }
    std::memset(world.memory.data() + rows, 0xFF, world.memory.size() - rows);
    // Only an 8-bit world with both dimensions positive is drawn, at the options' time in seconds
    // and with the same factor; every other world keeps its cleared pixels.
    if (options.type == AEGP_WorldType_8 && world.width > 0 && world.height > 0) {
        RenderLayer(layer, Seconds(options.time), down, world);
    }
    // The world is stored under a fresh key, and the handle returned here is what
    // AEGP_GetReceiptWorld hands out.
    return s.worlds.Add(s.NextKey(), std::move(world));
}

const AEGP_RenderSuite5 kRenderSuite = [] {
    AEGP_RenderSuite5 t{};
    // The cancel callback and its refcon are never called.
    t.AEGP_RenderAndCheckoutLayerFrame = [](AEGP_LayerRenderOptionsH options,
                                            AEGP_RenderSuiteCheckForCancel, AEGP_CancelRefcon,
                                            AEGP_FrameReceiptH* receipt) -> A_Err {
        return Call("AEGP_RenderAndCheckoutLayerFrame", [&](State& s) -> A_Err {
            RenderOptionsData* data = s.renderOptions.Find(options);
            if (data == nullptr) return s.Bad("unknown options");
            if (receipt == nullptr) return s.Bad("null out receipt");
            *receipt = nullptr;
            const Layer* layer = s.FindLayer(data->layer);
            if (layer == nullptr) return s.Bad("options of an unknown layer");
            // An optional hook in the state chooses the outcome per layer and time; without it
            // every render is Normal.
            const RenderOutcome outcome =
                s.renderOutcome ? s.renderOutcome(data->layer, data->time) : RenderOutcome::Normal;
            // Each render that gets this far is logged, including one whose outcome gives no
            // receipt.
            s.renders.push_back({data->layer, data->time, data->downsampleX, data->downsampleY,
                                 data->type, outcome});
            // NoReceipt reports success and leaves the receipt null.
            if (outcome == RenderOutcome::NoReceipt) return A_Err_NONE;
            // The receipt handle is made before the world so the world can record its receipt; the
            // same key then stores the receipt itself.
            const auto made = reinterpret_cast<AEGP_FrameReceiptH>(s.NextKey());
            ReceiptData receiptData;
            // NoWorld keeps the receipt but leaves its world at the default value, which
            // AEGP_GetReceiptWorld returns as is.
            if (outcome != RenderOutcome::NoWorld) {
                receiptData.world = MakeWorld(s, *layer, *data, outcome, made);
            }
            *receipt = s.receipts.Add(reinterpret_cast<uintptr_t>(made), receiptData);
            return A_Err_NONE;
        });
    };
    t.AEGP_CheckinFrame = [](AEGP_FrameReceiptH receipt) -> A_Err {
        return Call("AEGP_CheckinFrame", [&](State& s) -> A_Err {
            ReceiptData* data = s.receipts.Find(receipt);
            if (data == nullptr) return s.Bad("unknown or checked-in receipt");
            // The world's memory goes to the spare pool before its entry is erased, and the
            // receipt is erased last, so checking the same receipt in twice is reported as
            // unknown.
            if (data->world != nullptr) {
                if (WorldData* w = s.worlds.Find(data->world)) {
                    GiveBackMemory(s, std::move(w->memory));
                }
                s.worlds.Erase(data->world);
            }
            s.receipts.Erase(receipt);
            return A_Err_NONE;
        });
    };
    t.AEGP_GetReceiptWorld = [](AEGP_FrameReceiptH receipt, AEGP_WorldH* world) -> A_Err {
        return Call("AEGP_GetReceiptWorld", [&](State& s) -> A_Err {
            ReceiptData* data = s.receipts.Find(receipt);
            if (data == nullptr) return s.Bad("unknown or checked-in receipt");
            if (world == nullptr) return s.Bad("null out world");
            *world = data->world;
            return A_Err_NONE;
        });
    };
    FillUnimplemented(t);
    return t;
}();

const AEGP_WorldSuite3 kWorldSuite = [] {
    AEGP_WorldSuite3 t{};
    // Once a receipt is checked in, its world is erased, so every call in this table then fails
    // for that world.
    t.AEGP_GetSize = [](AEGP_WorldH world, A_long* width, A_long* height) -> A_Err {
        return Call("AEGP_GetSize", [&](State& s) -> A_Err {
            WorldData* data = s.worlds.Find(world);
            if (data == nullptr) return s.Bad("unknown or released world");
            if (width == nullptr || height == nullptr) return s.Bad("null out size");
            *width = data->width;
            *height = data->height;
            return A_Err_NONE;
        });
    };
    t.AEGP_GetRowBytes = [](AEGP_WorldH world, A_u_long* rowBytes) -> A_Err {
        return Call("AEGP_GetRowBytes", [&](State& s) -> A_Err {
            WorldData* data = s.worlds.Find(world);
            if (data == nullptr) return s.Bad("unknown or released world");
            if (rowBytes == nullptr) return s.Bad("null out row bytes");
            *rowBytes = data->rowBytes;
            return A_Err_NONE;
        });
    };
    t.AEGP_GetBaseAddr8 = [](AEGP_WorldH world, PF_Pixel8** base) -> A_Err {
        return Call("AEGP_GetBaseAddr8", [&](State& s) -> A_Err {
            WorldData* data = s.worlds.Find(world);
            if (data == nullptr) return s.Bad("unknown or released world");
            if (base == nullptr) return s.Bad("null out address");
            *base = nullptr;
            // Not an 8-bit world: the host refuses, as it does for a deeper world.
            if (data->type != AEGP_WorldType_8) return static_cast<A_Err>(A_Err_PARAMETER);
            *base = reinterpret_cast<PF_Pixel8*>(data->memory.data());
            return A_Err_NONE;
        });
    };
    FillUnimplemented(t);
    return t;
}();

}  // namespace

// Each table is registered under its suite name and version; the tables are static constants, so
// the stored pointers stay valid for the whole program.
void AddRenderSuites(SuiteMap& suites) {
    suites[{kAEGPLayerRenderOptionsSuite, kAEGPLayerRenderOptionsSuiteVersion2}] =
        &kRenderOptionsSuite;
    suites[{kAEGPRenderSuite, kAEGPRenderSuiteVersion5}] = &kRenderSuite;
    suites[{kAEGPWorldSuite, kAEGPWorldSuiteVersion3}] = &kWorldSuite;
}

}  // namespace tfx::sim
