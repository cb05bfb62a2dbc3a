#include "track_session.h"

#include <chrono>
#include <cmath>
#include <memory>

#include "host/entry.h"
#include "host/plugin_globals.h"
#include "host/settings.h"
#include "output/output_names.h"
#include "png_io.h"
#include "sim/host.h"

namespace tfx {
namespace {

// Frame durations the host can hold exactly: whole rates as 1/fps, others to a thousandth.
A_Time FrameDuration(double fps) {
    const double rounded = std::round(fps);
    if (std::fabs(fps - rounded) < 1e-9) return A_Time{1, static_cast<A_u_long>(rounded)};
    return A_Time{1000, static_cast<A_u_long>(std::lround(fps * 1000))};
}

int FrameOf(A_Time time, double fps) {
    return static_cast<int>(std::lround(sim::Seconds(time) * fps));
}

sim::RgbaImage ToImage(const FrameBuffer& frame) {
    sim::RgbaImage image;
    image.width = frame.width;
    image.height = frame.height;
    CopyToRgba(frame, image.rgba);
    return image;
}

bool HasForeground(const FrameBuffer& frame, int32_t threshold) {
    for (int32_t y = 0; y < frame.height; ++y) {
        const uint8_t* row = frame.Row(y);
        for (int32_t x = 0; x < frame.width; ++x) {
            if (row[4 * x] >= threshold) return true;
        }
    }
    return false;
}

void ReadSeries(const sim::Property& property, bool staticValue, int currentFrame, double fps,
                CornerSeries& series) {
    if (staticValue) {
        series.values[currentFrame] = {property.value[0], property.value[1]};
        return;
    }
    for (const sim::Key& key : property.keys) {
        series.values[FrameOf(key.time, fps)] = {key.value[0], key.value[1]};
    }
}

}  // namespace

void CopyToRgba(const FrameBuffer& frame, std::vector<uint8_t>& rgba) {
    rgba.resize(static_cast<size_t>(frame.width) * frame.height * 4);
    uint8_t* out = rgba.data();
    for (int32_t y = 0; y < frame.height; ++y) {
        const uint8_t* row = frame.Row(y);
        for (int32_t x = 0; x < frame.width; ++x, out += 4) {
            out[0] = row[4 * x + 1];
            out[1] = row[4 * x + 2];
            out[2] = row[4 * x + 3];
            out[3] = row[4 * x];
        }
    }
}

TrackRunResult RunTrackSession(const TrackScene& scene, const TrackHooks& hooks) {
    TrackRunResult result;
    const int count = static_cast<int>(scene.framePaths.size());
    result.frameCount = count;
    result.skipped.assign(static_cast<size_t>(count), "not reached");

    auto host = std::make_unique<sim::Host>();
    Globals() = PluginGlobals{};
    // The main window: the progress dialog disables it while the run goes on.
    host->AddWindow();
    for (const auto& [key, value] : scene.prefs) host->SetPref(kSettingsSection, key, value);

    sim::CompSpec compSpec;
    compSpec.name = "Tetrafix track";
    compSpec.width = scene.width;
    compSpec.height = scene.height;
    compSpec.frameDuration = FrameDuration(scene.fps);
    compSpec.duration = A_Time{compSpec.frameDuration.value * count, compSpec.frameDuration.scale};
    compSpec.currentTime = A_Time{0, compSpec.frameDuration.scale};
    const AEGP_ItemH comp = host->AddComp(compSpec);
    host->SetActiveItem(comp);

    AEGP_LayerH pinLayer = nullptr;
    if (scene.pinWidth > 0 && scene.pinHeight > 0) {
        sim::LayerSpec b;
        b.name = "B";
        b.width = scene.pinWidth;
        b.height = scene.pinHeight;
        if (scene.pinImage.pixels.empty()) {
            b.content = sim::SolidContent{};
        } else {
            b.content = sim::ImageSequenceContent{scene.fps, {ToImage(scene.pinImage)}};
        }
        pinLayer = host->AddLayer(comp, b);
    }
    sim::LayerSpec a;
    a.name = "A";
    a.width = scene.width;
    a.height = scene.height;
    a.content = sim::ImageSequenceContent{scene.fps, {}};
    const AEGP_LayerH footage = host->AddLayer(comp, a);
    std::vector<AEGP_LayerH> selection{footage};
    if (pinLayer != nullptr) selection.push_back(pinLayer);
    host->Select(comp, selection);

    // Footage is read from disk as the host asks for it: the frame about to be analysed is put in
    // place at its progress update, so one frame is held at a time whatever the sequence's length.
    std::vector<char> foreground(static_cast<size_t>(count), 1);
    int lastLoaded = -1;
    auto loadFrame = [&](int index) {
        if (index < 0 || index >= count || index == lastLoaded) return true;
        FrameBuffer frame;
        std::string error;
        if (!ReadPngFrame(scene.framePaths[static_cast<size_t>(index)], frame, error) ||
            frame.width != scene.width || frame.height != scene.height) {
            result.error = scene.framePaths[static_cast<size_t>(index)] + ": " +
                           (error.empty() ? "changed size during the run" : error);
            return false;
        }
        foreground[static_cast<size_t>(index)] = HasForeground(frame, scene.alphaThreshold);
        if (hooks.onFrameDecoded) hooks.onFrameDecoded(index, frame);
        host->SetLayerContent(footage, sim::ImageSequenceContent{scene.fps, {ToImage(frame)}});
        lastLoaded = index;
        return true;
    };
    loadFrame(0);

    bool cancelArmed = false;
    host->OnProgressUpdate([&](sim::Host& h, A_long done, A_long total) {
        result.progressUpdates = static_cast<int>(done);
        if (hooks.onProgress) hooks.onProgress(static_cast<int>(done), static_cast<int>(total));
        const bool loaded = loadFrame(static_cast<int>(done) - 1);
        const bool cancel =
            !loaded || (hooks.cancelRequested != nullptr && hooks.cancelRequested->load());
        // This update has already given its answer; the next one reports Cancel.
        if (cancel && !cancelArmed) {
            cancelArmed = true;
            h.CancelProgressAt(static_cast<int>(done) + 1);
        }
    });

    const auto start = std::chrono::steady_clock::now();
    if (host->LoadPlugin(&EntryPointFunc) == A_Err_NONE) {
        host->UpdateMenus();
        const sim::MenuItem* item = host->FindMenuItem("Tetrafix: Track");
        if (item != nullptr && item->enabled) {
            const sim::CommandResult run = host->RunCommand(item->command);
            result.started = run.handled;
        }
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    host->OnProgressUpdate(nullptr);

    for (const sim::AlertRecord& alert : host->Alerts()) result.messages.push_back(alert.text);
    for (const std::u16string& info : host->InfoMessages()) {
        result.messages.push_back(sim::ToUtf8(info));
    }
    for (const sim::ProgressRecord& dialog : host->ProgressDialogs()) {
        result.canceled = result.canceled || dialog.cancelReported;
    }

    // A run on the current frame sets values without keys; it wrote only if it set one.
    const bool currentFrameRun =
        host->CallCount("AEGP_SetStreamValue") > 0 || host->CallCount("AEGP_InsertKeyframe") > 0;
    result.staticValues = host->CallCount("AEGP_SetStreamValue") > 0;
    result.currentFrame = 0;
    for (size_t k = 0; k < 4; ++k) {
        result.nulls[k].name = kNullNames[k];
        result.pin[k].name = kPinParamNames[k];
        const AEGP_LayerH null = host->FindLayer(comp, kNullNames[k]);
        if (null == nullptr) continue;
        result.nullsMade = true;
        const sim::Property& position = host->GetLayer(null).position;
        if (!position.keys.empty() || currentFrameRun) {
            ReadSeries(position, result.staticValues, result.currentFrame, scene.fps,
                       result.nulls[k]);
        }
    }
    // With SwapAB the footage is layer B; the pin goes on whichever layer was B.
    for (AEGP_LayerH layer : {pinLayer, footage}) {
        if (layer == nullptr || result.pinApplied) continue;
        const std::vector<sim::EffectInstance>& effects = host->Effects(layer);
        if (effects.empty() || effects.back().displayName != kPowerPinEffectName) continue;
        const sim::EffectInstance& effect = effects.back();
        result.pinApplied = true;
        for (size_t k = 0; k < 4; ++k) {
            for (size_t p = 0; p < effect.params.size(); ++p) {
                if (effect.params[p].englishName != kPinParamNames[k]) continue;
                result.pin[k].paramNumber = static_cast<int>(p) + 1;
                if (!effect.params[p].keys.empty() || currentFrameRun) {
                    ReadSeries(effect.params[p], result.staticValues, result.currentFrame,
                               scene.fps, result.pin[k]);
                }
            }
        }
    }

    // Why a frame got nothing, as far as the run shows it.
    const bool singleFrame = scene.analyzeRange == kRangeCurrentFrame;
    for (int i = 0; i < count; ++i) {
        const auto index = static_cast<size_t>(i);
        const bool tracked = result.nulls[0].values.count(i) != 0 ||
                             result.pin[0].values.count(i) != 0 ||
                             result.pin[3].values.count(i) != 0;
        std::string& why = result.skipped[index];
        if (tracked) {
            why.clear();
            ++result.trackedFrames;
        } else if (singleFrame && i != result.currentFrame) {
            why = "outside the analysis range";
        } else if (result.canceled && i + 1 >= result.progressUpdates) {
            why = "canceled";
        } else if (i >= result.progressUpdates) {
            why = "not reached";
        } else if (!result.nullsMade && !result.pinApplied) {
            why = "nothing to output";
        } else if (!scene.swapAB && !foreground[index]) {
            why = "no foreground";
        } else {
            why = "no corners";
        }
    }

    Globals() = PluginGlobals{};
    return result;
}

}  // namespace tfx
