/*
 * Runs the plug-in's own Track command on an image sequence inside a simulated host and collects
 * what it produced. RunTrackSession builds a composition with the footage as layer A and an
 * optional layer B, loads the plug-in and runs its menu command. As the plug-in's progress updates
 * come in, the next frame is taken from a FrameReader and put on layer A. When a per-frame hook is
 * given, keys still pending in the host's batches are read so each frame can be handed on during
 * the run. Afterwards the committed keys replace the pending ones, and every frame gets a skip
 * reason, or none if it was tracked.
 */
#include "track_session.h"

#include <chrono>
#include <cmath>
#include <deque>
#include <exception>
#include <initializer_list>
#include <map>
#include <memory>

#include "frame_reader.h"
#include "plugin/host/entry.h"
#include "plugin/host/plugin_globals.h"
#include "plugin/host/settings.h"
#include "core/output_names.h"
#include "sim/host.h"
#include "sim/state.h"

namespace tfx {
namespace {

// Frame durations the host can hold exactly: whole rates as 1/fps, others to a thousandth.
A_Time FrameDuration(double fps) {
    // Whole rates become 1/fps seconds, so 24 gives {1, 24}; others are kept to a thousandth, so
    // 29.97 gives {1000, 29970}, which is also 1/29.97 s.
    const double rounded = std::round(fps);
    if (std::fabs(fps - rounded) < 1e-9) return A_Time{1, static_cast<A_u_long>(rounded)};
    return A_Time{1000, static_cast<A_u_long>(std::lround(fps * 1000))};
}

int FrameOf(A_Time time, double fps) {
    // Seconds times rate, rounded to the nearest frame, so small timing errors in key times still
    // land on whole frames.
    return static_cast<int>(std::lround(sim::Seconds(time) * fps));
}

void CopyToRgba(const FrameBuffer& frame, std::vector<uint8_t>& rgba) {
    rgba.resize(static_cast<size_t>(frame.width) * frame.height * 4);
    uint8_t* out = rgba.data();
    for (int32_t y = 0; y < frame.height; ++y) {
        const uint8_t* row = frame.Row(y);
        for (int32_t x = 0; x < frame.width; ++x, out += 4) {
            // The pixel's first byte moves to the fourth place and the other three move forward
            // one place each.
            out[0] = row[4 * x + 1];
            out[1] = row[4 * x + 2];
            out[2] = row[4 * x + 3];
            out[3] = row[4 * x];
        }
    }
}

sim::RgbaImage ToImage(const FrameBuffer& frame) {
    sim::RgbaImage image;
    image.width = frame.width;
    image.height = frame.height;
    CopyToRgba(frame, image.rgba);
    return image;
}

void ReadSeries(const sim::Property& property, bool staticValue, int currentFrame, double fps,
                CornerSeries& series) {
    // A run without keys has one value, stored at the current frame only.
    if (staticValue) {
        series.values[currentFrame] = {property.value[0], property.value[1]};
        return;
    }
    for (const sim::Key& key : property.keys) {
        // Keys rounding to the same frame overwrite each other, and the later key in the list
        // wins.
        series.values[FrameOf(key.time, fps)] = {key.value[0], key.value[1]};
    }
}

// What the host knows of keys the plug-in has added but not yet committed: its open key batches.
// Read from the end on, so every key is looked at once over a run.
class PendingKeys {
public:
    void Collect(sim::Host& host, AEGP_ItemH comp, std::initializer_list<AEGP_LayerH> pinLayers,
                 double fps, TrackRunResult& result) {
        sim::State& state = host.state();
        // Maps each host property the plug-in may key to the series that collects its values;
        // nulls and pin parameters that do not exist yet are skipped and picked up by a later
        // call.
        std::map<const sim::Property*, CornerSeries*> targets;
        for (size_t k = 0; k < 4; ++k) {
            const AEGP_LayerH null = host.FindLayer(comp, kNullNames[k]);
            if (null == nullptr) continue;
            targets[&host.GetLayer(null).position] = &result.nulls[k];
            result.nullsMade = true;
        }
        for (AEGP_LayerH layer : pinLayers) {
            if (layer == nullptr) continue;
            for (const sim::EffectInstance& effect : host.Effects(layer)) {
                if (effect.displayName != kPowerPinEffectName) continue;
                result.pinApplied = true;
                for (const sim::Property& param : effect.params) {
                    for (size_t k = 0; k < 4; ++k) {
                        if (param.englishName == kPinParamNames[k])
                            targets[&param] = &result.pin[k];
                    }
                }
            }
        }
        // seen_ remembers how far each batch has been read, so a later call looks only at keys
        // added since; keys without a value are passed over and are not read again.
        for (auto& [key, batch] : state.keyBatches.items) {
            const auto target = targets.find(state.Resolve(batch.target));
            if (target == targets.end()) continue;
            size_t& seen = seen_[key];
            for (; seen < batch.keys.size(); ++seen) {
                const sim::PendingKey& pending = batch.keys[seen];
                if (!pending.valueSet) continue;
                target->second->values[FrameOf(pending.time, fps)] = {pending.value[0],
                                                                      pending.value[1]};
            }
        }
    }

private:
    // Batch key to the number of keys already read from that batch.
    std::map<uintptr_t, size_t> seen_;
};

}  // namespace

TrackRunResult RunTrackSession(const TrackScene& scene, const TrackHooks& hooks) {
    TrackRunResult result;
    const int count = static_cast<int>(scene.framePaths.size());
    result.frameCount = count;
    // Every frame starts as "not reached" until explain gives it its real reason.
    result.skipped.assign(static_cast<size_t>(count), "not reached");

    auto host = std::make_unique<sim::Host>();
    // The plug-in's globals are reset so nothing from an earlier run in this process leaks in;
    // they are reset again at the end.
    Globals() = PluginGlobals{};
    // The main window: the progress dialog disables it while the run goes on.
    host->AddWindow();
    for (const auto& [key, value] : scene.prefs) host->SetPref(kSettingsSection, key, value);

    sim::CompSpec compSpec;
    compSpec.name = "Tetrafix track";
    compSpec.width = scene.width;
    compSpec.height = scene.height;
    compSpec.frameDuration = FrameDuration(scene.fps);
    // The composition lasts exactly count frames of the chosen duration.
    compSpec.duration = A_Time{compSpec.frameDuration.value * count, compSpec.frameDuration.scale};
    compSpec.currentTime = A_Time{0, compSpec.frameDuration.scale};
    const AEGP_ItemH comp = host->AddComp(compSpec);
    host->SetActiveItem(comp);

    AEGP_LayerH pinLayer = nullptr;
    // Layer B exists only with both sizes positive; it shows the given picture, or a solid when
    // there is none.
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
    // Layer A starts with no pictures; loadFrame gives it one frame at a time.
    a.content = sim::ImageSequenceContent{scene.fps, {}};
    const AEGP_LayerH footage = host->AddLayer(comp, a);
    std::vector<AEGP_LayerH> selection{footage};
    if (pinLayer != nullptr) selection.push_back(pinLayer);
    host->Select(comp, selection);

    // Footage is read as the host asks for it: the frame about to be analysed is put in place at
    // its progress update, decoded beforehand by the reader's thread. A frame that cannot be
    // read renders empty, as the host's render of lost footage does, so it gets no keys and the
    // run goes on; a missing number renders transparent.
    const bool keepPictures = static_cast<bool>(hooks.onFrameDone);
    // Pictures are kept for finishUpTo only when a per-frame hook will receive them.
    FrameReader reader(scene.framePaths, scene.width, scene.height, scene.alphaThreshold,
                       keepPictures, hooks.onFrameDecoded);
    // Frames count as having a foreground, and as readable, until the reader says otherwise.
    std::vector<char> foreground(static_cast<size_t>(count), 1);
    std::vector<char> unreadable(static_cast<size_t>(count), 0);
    bool renderEmpty = false;
    // While the current frame failed to read, rendering the footage layer yields no world, so the
    // plug-in finds nothing there.
    host->SetRenderOutcome([&](AEGP_LayerH layer, A_Time) {
        return layer == footage && renderEmpty ? sim::RenderOutcome::NoWorld
                                               : sim::RenderOutcome::Normal;
    });
    std::deque<std::pair<int, FrameBuffer>> held;  // pictures of frames not yet done
    int taken = 0;
    auto take = [&]() {
        // The reader gives frames strictly in order, so taken is both the count taken so far and
        // the index of the next one.
        DecodedFrame frame = reader.Next();
        const auto index = static_cast<size_t>(taken);
        ++taken;
        if (frame.index < 0) frame.error = scene.framePaths[index] + ": not read";
        if (!frame.error.empty()) {
            unreadable[index] = 1;
            result.readErrors.push_back(frame.error);
        }
        foreground[index] = frame.foreground;
        if (keepPictures) {
            // A frame with no picture gets a zeroed one of the scene's size, so the hook always
            // receives a full-size picture.
            if (frame.picture.pixels.empty()) {
                frame.picture.width = scene.width;
                frame.picture.height = scene.height;
                frame.picture.rowBytes = scene.width * 4;
                frame.picture.pixels.assign(static_cast<size_t>(scene.width) * scene.height * 4, 0);
            }
            held.emplace_back(static_cast<int>(index), std::move(frame.picture));
        }
        return frame;
    };
    auto loadFrame = [&](int index) {
        // Requests for frames already taken, or out of range, are ignored, which is what makes the
        // preloaded frame 0 stay in place at the first update.
        if (index < 0 || index >= count || index < taken) return;
        while (taken < index) take();  // frames the plug-in passed over
        DecodedFrame frame = take();
        renderEmpty = !frame.error.empty();
        // A frame with no pixels leaves layer A with no content.
        if (frame.rgba.pixels.empty()) {
            host->SetLayerContent(footage, std::monostate{});
            return;
        }
        sim::RgbaImage image;
        image.width = frame.rgba.width;
        image.height = frame.rgba.height;
        image.rgba = std::move(frame.rgba.pixels);
        host->SetLayerContent(footage, sim::ImageSequenceContent{scene.fps, {std::move(image)}});
    };

    // Why a frame got nothing, as far as the run shows it.
    auto explain = [&](int i) {
        const auto index = static_cast<size_t>(i);
        // A frame counts as tracked if the first null or the first or last pin series has a value
        // there.
        const bool tracked = result.nulls[0].values.count(i) != 0 ||
                             result.pin[0].values.count(i) != 0 ||
                             result.pin[3].values.count(i) != 0;
        std::string& why = result.skipped[index];
        if (tracked) {
            why.clear();
        } else if (scene.framePaths[index].empty()) {
            why = "missing frame";
        } else if (scene.analyzeRange == kRangeCurrentFrame && i != result.currentFrame) {
            why = "outside the analysis range";
        } else if (result.canceled && i + 1 >= result.progressUpdates) {
            why = "canceled";
        } else if (i >= result.progressUpdates) {
            why = "not reached";
        } else if (unreadable[index]) {
            why = "unreadable";
        } else if (!result.nullsMade && !result.pinApplied) {
            why = "nothing to output";
        } else if (!scene.swapAB && !foreground[index]) {
            why = "no foreground";
        } else {
            why = "no corners";
        }
    };
    int done = 0;
    // Frames are handed on in order, each once, and done never goes back.
    auto finishUpTo = [&](int end) {
        for (; done < end && done < count; ++done) {
            explain(done);
            if (!keepPictures) continue;
            // Pictures of earlier frames are dropped, and more frames are taken when none is held,
            // until the front picture is at least frame done.
            while (held.empty() || held.front().first < done) {
                if (!held.empty()) held.pop_front();
                if (held.empty()) take();
            }
            hooks.onFrameDone(done, std::move(held.front().second), result);
            held.pop_front();
        }
    };

    PendingKeys pending;
    // Frame 0 is in place before the command starts.
    loadFrame(0);
    bool cancelArmed = false;
    host->OnProgressUpdate([&](sim::Host& h, A_long update, A_long total) {
        // Updates count from 1, and the frame being analysed is update - 1.
        result.progressUpdates = static_cast<int>(update);
        bool failed = false;
        // Nothing may escape into the plug-in, which is inside its progress call.
        try {
            if (hooks.onProgress) {
                hooks.onProgress(static_cast<int>(update), static_cast<int>(total));
            }
            // Frames before this one are finished: their keys wait in the host's batches.
            if (keepPictures && update >= 2) {
                pending.Collect(h, comp, {pinLayer, footage}, scene.fps, result);
                finishUpTo(static_cast<int>(update) - 1);
            }
            // Loading the next frame here means the plug-in renders the right picture right after
            // this update returns.
            loadFrame(static_cast<int>(update) - 1);
        } catch (const std::exception& e) {
            result.readErrors.push_back(std::string("the run stopped: ") + e.what());
            failed = true;
        }
        const bool cancel =
            failed || (hooks.cancelRequested != nullptr && hooks.cancelRequested->load());
        // This update has already given its answer; the next one reports Cancel.
        if (cancel && !cancelArmed) {
            cancelArmed = true;
            // The cancel is armed once and answered at the following update, because this one has
            // already replied.
            h.CancelProgressAt(static_cast<int>(update) + 1);
        }
    });

    // The time covers loading the plug-in as well as running its command.
    const auto start = std::chrono::steady_clock::now();
    if (host->LoadPlugin(&EntryPointFunc) == A_Err_NONE) {
        host->UpdateMenus();
        const sim::MenuItem* item = host->FindMenuItem("Tetrafix: Track");
        // If the plug-in fails to load, or its menu item is missing or disabled, the command is
        // not run and started is not set.
        if (item != nullptr && item->enabled) {
            const sim::CommandResult run = host->RunCommand(item->command);
            result.started = run.handled;
        }
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The hook is cleared before the values it captures by reference go away.
    host->OnProgressUpdate(nullptr);

    for (const sim::AlertRecord& alert : host->Alerts()) result.messages.push_back(alert.text);
    for (const std::u16string& info : host->InfoMessages()) {
        result.messages.push_back(sim::ToUtf8(info));
    }
    for (const sim::ProgressRecord& dialog : host->ProgressDialogs()) {
        // The run counts as canceled if any progress dialog reported a cancel.
        result.canceled = result.canceled || dialog.cancelReported;
    }

    // A run on the current frame sets values without keys; it wrote only if it set one.
    const bool currentFrameRun =
        host->CallCount("AEGP_SetStreamValue") > 0 || host->CallCount("AEGP_InsertKeyframe") > 0;
    result.staticValues = host->CallCount("AEGP_SetStreamValue") > 0;
    result.currentFrame = 0;
    // What counts is what was committed; the pending keys only served the run's own overlays.
    result.nullsMade = false;
    result.pinApplied = false;
    for (size_t k = 0; k < 4; ++k) {
        result.nulls[k].values.clear();
        result.pin[k].values.clear();
        result.nulls[k].name = kNullNames[k];
        result.pin[k].name = kPinParamNames[k];
        const AEGP_LayerH null = host->FindLayer(comp, kNullNames[k]);
        if (null == nullptr) continue;
        result.nullsMade = true;
        const sim::Property& position = host->GetLayer(null).position;
        // A null that has neither keys nor a write this run keeps an empty series.
        if (!position.keys.empty() || currentFrameRun) {
            ReadSeries(position, result.staticValues, result.currentFrame, scene.fps,
                       result.nulls[k]);
        }
    }
    // With SwapAB the footage is layer B; the pin goes on whichever layer was B.
    for (AEGP_LayerH layer : {pinLayer, footage}) {
        // Only the first layer, in the order pin layer then footage, whose last effect is the pin
        // is read; other effects on it are ignored.
        if (layer == nullptr || result.pinApplied) continue;
        const std::vector<sim::EffectInstance>& effects = host->Effects(layer);
        if (effects.empty() || effects.back().displayName != kPowerPinEffectName) continue;
        const sim::EffectInstance& effect = effects.back();
        result.pinApplied = true;
        for (size_t k = 0; k < 4; ++k) {
            for (size_t p = 0; p < effect.params.size(); ++p) {
                if (effect.params[p].englishName != kPinParamNames[k]) continue;
                // Parameter numbers count from 1, the first parameter being 1.
                result.pin[k].paramNumber = static_cast<int>(p) + 1;
                if (!effect.params[p].keys.empty() || currentFrameRun) {
                    ReadSeries(effect.params[p], result.staticValues, result.currentFrame,
                               scene.fps, result.pin[k]);
                }
            }
        }
    }

    // The frames not finished during the run: the last one analysed and those never reached.
    for (int i = 0; i < count; ++i) explain(i);
    // Hands on the frames not yet given to the hook, taking from the reader whatever is still
    // needed.
    finishUpTo(count);
    // The reader is stopped only after finishUpTo has taken every frame it needs.
    reader.Stop();
    // A frame counts as tracked when explain left its reason empty.
    for (const std::string& why : result.skipped) result.trackedFrames += why.empty() ? 1 : 0;

    Globals() = PluginGlobals{};
    return result;
}

}  // namespace tfx
