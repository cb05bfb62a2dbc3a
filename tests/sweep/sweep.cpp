#include "sweep.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>

#include "allocation_fault.h"
#include "plugin/entry/entry.h"
#include "core/text/message_table.h"
#include "plugin/host/plugin_globals.h"
#include "plugin/host/progress.h"
#include "plugin/host/settings.h"
#include "sim/host.h"
#include "sim/state.h"

namespace tfx::sweep {

namespace {

constexpr int kFps = 30;
constexpr int kFrames = 3;
// The marked track's shot: a card crossing the frame, frame 2 dropped (fully transparent), frame 4
// with a second, smaller card beyond the reach within which the detector joins regions.
constexpr int kShotFrames = 6;
constexpr int kDroppedFrame = 2;
constexpr int kSecondRegionFrame = 4;

std::vector<sim::RgbaImage> MarkedShot() {
    std::vector<sim::RgbaImage> frames;
    auto fill = [](sim::RgbaImage& image, int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                uint8_t* p = image.rgba.data() + (static_cast<size_t>(y) * image.width + x) * 4;
                p[0] = p[1] = p[2] = p[3] = 255;
            }
        }
    };
    for (int frame = 0; frame < kShotFrames; ++frame) {
        sim::RgbaImage image;
        image.width = 120;
        image.height = 90;
        image.rgba.assign(static_cast<size_t>(image.width) * image.height * 4, 0);
        if (frame != kDroppedFrame)
            fill(image, 20 + 3 * frame, 20 + frame, 60 + 3 * frame, 48 + frame);
        if (frame == kSecondRegionFrame) fill(image, 90, 62, 110, 80);
        frames.push_back(std::move(image));
    }
    return frames;
}
constexpr char kMenuName[] = "Tetrafix: Track";

std::string Msg(MessageId id) {
    return GetMessageTextIn(kLanguageEnglish, id);
}

std::string Summary(MessageId line) {
    return Msg(kMsgWarningsHeader) + "\n- " + Msg(line);
}

bool IsOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string Describe(const std::map<std::string, long>& open) {
    std::ostringstream text;
    for (const auto& [kind, count] : open) text << kind << ": " << count << "; ";
    return text.str();
}

// A fresh simulated host with the scene of a stage, and the plug-in started as far as the stage
// needs. The plug-in's process-wide state starts over too, as in a freshly loaded DLL.
class World {
public:
    explicit World(Stage stage) : stage_(stage) {
        Globals() = PluginGlobals{};
        SetUiLanguage(kLanguageEnglish);
        host_ = std::make_unique<sim::Host>();
        // The progress dialog disables it, and scripts fail while it is disabled.
        mainWindow_ = host_->AddWindow();
        BuildScene();
        if (stage == Stage::kStartup) return;
        if (stage == Stage::kUpdateMenu) {
            // No preferences at start-up: the hook still has the version stamp and the language
            // to do.
            host_->FailCall("AEGP_GetApplicationBlob", A_Err_GENERIC, 1, -1);
        }
        startErr_ = host_->LoadPlugin(&EntryPointFunc);
        host_->ClearFaults();
        if (stage != Stage::kUpdateMenu) startErr_ = startErr_ ? startErr_ : host_->UpdateMenus();
    }

    ~World() {
        host_->ClearFaults();
        // Only resets the process-wide dialog state; a variant that left it open broke a rule.
        CloseProgress();
        Globals() = PluginGlobals{};
        SetUiLanguage(kLanguageEnglish);
    }

    World(const World&) = delete;
    World& operator=(const World&) = delete;

    sim::Host& host() { return *host_; }
    A_Err startErr() const { return startErr_; }
    Stage stage() const { return stage_; }
    platform::WindowHandle mainWindow() const { return mainWindow_; }
    AEGP_ItemH comp() const { return comp_; }
    AEGP_LayerH layerB() const { return b_; }

    // Every text shown so far, alerts and info dialog alike.
    std::vector<std::string> Shown() const {
        std::vector<std::string> texts;
        for (const sim::AlertRecord& alert : host_->Alerts()) texts.push_back(alert.text);
        for (const std::u16string& info : host_->InfoMessages()) texts.push_back(sim::ToUtf8(info));
        return texts;
    }

    // The run's last step, its selection of what it made, took place.
    bool ClosingSelectionMade() const {
        if (host_->Selection(comp_).size() != initialSelection_) return true;
        for (const AEGP_CollectionItemV2& item : host_->Selection(comp_)) {
            if (item.type != AEGP_CollectionItemType_LAYER ||
                (item.u.layer.layerH != a_ && item.u.layer.layerH != b_)) {
                return true;
            }
        }
        return false;
    }

    // The last corner a run writes got its output: keys on the newest lower-left null, or for the
    // current frame the value the fault-free run set.
    bool LastCornerWritten(int nullsBefore,
                           const std::optional<sim::Value3>& currentFrameValue) const {
        if (CountLayers("Corner_LL") <= nullsBefore) return false;
        const sim::Property& position =
            host_->GetLayer(host_->FindLayer(comp_, "Corner_LL")).position;
        if (!position.keys.empty()) return true;
        return currentFrameValue && position.value == *currentFrameValue;
    }

    AEGP_LayerH NewestNull(const char* name = "Corner_UL") const {
        return host_->FindLayer(comp_, name);
    }

    size_t NewestNullKeys(const char* name) const {
        const AEGP_LayerH null = NewestNull(name);
        return null != nullptr ? host_->GetLayer(null).position.keys.size() : 0;
    }

    // A run ends by selecting what it made; the user selects the layers again for the next one.
    void SelectLayers() {
        if (stage_ == Stage::kCommand || stage_ == Stage::kMarkedTrack) {
            host_->Select(comp_, {a_});
        } else {
            host_->Select(comp_, {a_, b_});
        }
    }

    int CountLayers(const char* name) const {
        int count = 0;
        for (AEGP_LayerH layer : host_->Layers(comp_)) count += host_->GetLayer(layer).name == name;
        return count;
    }

private:
    void BuildScene() {
        sim::CompSpec spec;
        spec.width = 160;
        spec.height = 120;
        spec.frameDuration = {1, kFps};
        spec.duration = {stage_ == Stage::kMarkedTrack ? kShotFrames : kFrames, kFps};
        spec.currentTime = {1, kFps};
        comp_ = host_->AddComp(spec);
        host_->SetActiveItem(comp_);

        sim::LayerSpec a;
        a.name = "A";
        a.width = 64;
        a.height = 48;
        a.transform.position = sim::Point{70, 60};
        a.transform.rotation = 8;
        sim::QuadContent quad;
        quad.corners = [](double seconds) {
            const double t = seconds * kFps;
            return std::array<sim::Point, 4>{{{10 + t, 9}, {52 + t, 7 + t}, {54, 40}, {9, 38 - t}}};
        };
        quad.supersample = 2;
        a.content = quad;
        if (stage_ == Stage::kMarkedTrack) {
            a.width = 120;
            a.height = 90;
            a.content = sim::ImageSequenceContent{kFps, MarkedShot()};
        }
        a_ = host_->AddLayer(comp_, a);

        sim::LayerSpec b;
        b.name = "B";
        b.width = 40;
        b.height = 30;
        b.transform.position = sim::Point{90, 70};
        b.transform.scale = {120, 80};
        b.content = sim::SolidContent{};
        b_ = host_->AddLayer(comp_, b);

        if (stage_ == Stage::kNoSelection) {
            host_->Select(comp_, {});
        } else {
            SelectLayers();
        }
        initialSelection_ = host_->Selection(comp_).size();
        if (stage_ == Stage::kCommand) {
            const std::pair<const char*, const char*> settings[] = {
                {"TargetShape", "1"},  {"AlphaThreshold", "100"},  {"AnalyzeRange", "2"},
                {"TrackingMode", "1"}, {"CreateCornerNulls", "1"}, {"PowerPinOrientation", "90"},
                {"SwapAB", "0"},       {"SubpixelCorners", "1"}};
            for (const auto& [key, value] : settings) host_->SetPref(kSettingsSection, key, value);
        }
    }

    Stage stage_;
    std::unique_ptr<sim::Host> host_;
    platform::WindowHandle mainWindow_ = nullptr;
    AEGP_ItemH comp_ = nullptr;
    AEGP_LayerH a_ = nullptr;
    AEGP_LayerH b_ = nullptr;
    A_Err startErr_ = A_Err_NONE;
    size_t initialSelection_ = 0;
};

struct StageResult {
    bool escaped = false;  // an exception left the plug-in: the real host would crash
    A_Err err = A_Err_NONE;
    bool handled = false;
    uint64_t allocations = 0;
    bool allocationFailed = false;
};

// Calls the plug-in exactly as the host does for the stage. The hooks are called straight from
// their registrations, so that nothing of the host's dispatch runs while allocations are counted.
StageResult RunStage(World& world, std::optional<uint64_t> allocationFailAt) {
    sim::Host& host = world.host();
    StageResult result;
    std::optional<sim::CommandHookRecord> command;
    std::optional<sim::UpdateMenuHookRecord> menu;
    if (world.stage() == Stage::kUpdateMenu && !host.UpdateMenuHooks().empty()) {
        menu = host.UpdateMenuHooks().front();
    }
    if (world.stage() >= Stage::kCommand && !host.CommandHooks().empty()) {
        command = host.CommandHooks().front();
    }
    const AEGP_GlobalRefcon refcon = host.PluginRefcon();
    const AEGP_Command commandId = Globals().commandId;
    A_Boolean handled = 0;

    std::optional<AllocationFault> allocations;
    if (allocationFailAt) allocations.emplace(*allocationFailAt);
    try {
        switch (world.stage()) {
            case Stage::kStartup:
                result.err = host.LoadPlugin(&EntryPointFunc);
                break;
            case Stage::kUpdateMenu:
                if (menu) result.err = menu->hook(refcon, menu->refcon, AEGP_WindType_COMP);
                break;
            case Stage::kCommand:
            case Stage::kTrack:
            case Stage::kNoSelection:
            case Stage::kMarkedTrack:
                if (command) {
                    result.err = command->hook(refcon, command->refcon, commandId,
                                               command->priority, 0, &handled);
                }
                break;
        }
    } catch (...) {
        result.escaped = true;
    }
    if (allocations) {
        result.allocations = allocations->Count();
        result.allocationFailed = allocations->Fired();
    }
    result.handled = handled != 0;
    return result;
}

class Rules {
public:
    void Check(bool kept, const std::string& rule) {
        if (!kept) broken_.push_back(rule);
    }
    std::vector<std::string>& broken() { return broken_; }

private:
    std::vector<std::string> broken_;
};

// The handles a variant left open must all be excused: only a release the host refused leaves
// one, that one.
void CheckOpenHandles(Rules& rules, const std::map<std::string, long>& open, const Fault& fault) {
    const std::set<std::string> excused = ExcusedOpenKinds(fault);
    for (const auto& [kind, count] : open) {
        rules.Check(excused.count(kind) > 0 && count == 1, "left open: " + Describe(open));
    }
}

// The outputs of a normal run of the stage's scene exist: a new set of corner nulls, and for
// the scenes with layer B a new CC Power Pin, all keyed on every frame (a static value for the
// current frame).
void CheckNormalRun(Rules& rules, World& world, int nullsBefore, size_t effectsBefore,
                    const char* when) {
    sim::Host& host = world.host();
    const std::string prefix = std::string(when) + ": ";
    rules.Check(world.CountLayers("Corner_UL") == nullsBefore + 1, prefix + "no new corner nulls");
    const AEGP_LayerH null = host.FindLayer(world.comp(), "Corner_UL");
    if (null == nullptr) return;
    const size_t keys = host.GetLayer(null).position.keys.size();
    if (world.stage() == Stage::kCommand) {
        rules.Check(keys == 0, prefix + "the current frame was keyed instead of set");
        return;
    }
    if (world.stage() == Stage::kMarkedTrack) {
        rules.Check(keys == kShotFrames - 1,
                    prefix + "null keyed on " + std::to_string(keys) + " frames");
        std::set<int> marked;
        for (const sim::MarkerKey& marker : host.GetLayer(null).markers) {
            marked.insert(static_cast<int>(std::lround(sim::Seconds(marker.time) * kFps)));
        }
        rules.Check(
            marked == std::set<int>{kDroppedFrame, kSecondRegionFrame},
            prefix + "the null is not marked at the dropped frame and the second region alone");
        return;
    }
    rules.Check(keys == kFrames, prefix + "null keyed on " + std::to_string(keys) + " frames");
    const auto& effects = host.Effects(world.layerB());
    rules.Check(effects.size() == effectsBefore + 1, prefix + "no new CC Power Pin on layer B");
    if (effects.size() != effectsBefore + 1) return;
    const sim::Property* topLeft = effects.back().FindParam("Top Left");
    rules.Check(topLeft != nullptr && topLeft->keys.size() == kFrames,
                prefix + "CC Power Pin not keyed on every frame");
}

// The same host, faults cleared: the plug-in must work as if nothing had happened. After a
// start-up that registered nothing, the host starts the plug-in again.
void CheckFollowUp(Rules& rules, World& world, const std::map<std::string, long>& openBefore) {
    sim::Host& host = world.host();
    const size_t shownBefore = world.Shown().size();
    const size_t violationsBefore = host.Violations().size();
    if (host.CommandHooks().empty()) {
        Globals() = PluginGlobals{};
        rules.Check(host.LoadPlugin(&EntryPointFunc) == A_Err_NONE, "follow-up: start-up failed");
    }
    if (!host.UpdateMenuHooks().empty()) {
        rules.Check(host.UpdateMenus() == A_Err_NONE, "follow-up: update-menu hook failed");
        const sim::MenuItem* item = nullptr;
        for (const sim::MenuItem& candidate : host.MenuItems()) {
            if (candidate.command == Globals().commandId) item = &candidate;
        }
        rules.Check(item != nullptr && item->name == kMenuName && item->enabled,
                    "follow-up: menu item not enabled");
        rules.Check(Globals().versionStamped && host.Pref(kSettingsSection, "PluginVersion"),
                    "follow-up: version not stamped");
        rules.Check(Globals().languageResolved, "follow-up: language not resolved");
    }
    world.SelectLayers();
    const int nullsBefore = world.CountLayers("Corner_UL");
    const size_t effectsBefore = host.Effects(world.layerB()).size();
    const sim::CommandResult run = host.RunCommand(Globals().commandId);
    rules.Check(run.err == A_Err_NONE && run.handled, "follow-up: the command failed");
    CheckNormalRun(rules, world, nullsBefore, effectsBefore, "follow-up");
    const std::vector<std::string> shown = world.Shown();
    for (size_t i = shownBefore; i < shown.size(); ++i) {
        rules.Check(false, "follow-up: showed \"" + shown[i] + "\"");
    }
    rules.Check(host.Outstanding() == openBefore,
                "follow-up: left more open: " + Describe(host.Outstanding()));
    rules.Check(host.Violations().size() == violationsBefore,
                "follow-up: misuse: " +
                    (host.Violations().empty() ? std::string() : host.Violations().back()));
    rules.Check(!Globals().trackRunning, "follow-up: run-in-progress flag left set");
}

// A run that stopped must say so; a run that said so must have stopped. Silence is excused only
// where the run never began (no preferences suite) or nothing can be shown (no utility suite).
void CheckToldOrDone(Rules& rules, const World& world, const Fault& fault,
                     const std::vector<std::string>& shown, int nullsBefore,
                     const Baseline& baseline) {
    if (fault.suite == kAEGPPersistentDataSuite) return;
    const bool stopped = !shown.empty() && (shown.front() == Msg(kMsgInternalError) ||
                                            shown.front() == Msg(kMsgOutOfMemory));
    if (stopped) {
        rules.Check(!world.ClosingSelectionMade(), "reported a stop after the run had finished");
        return;
    }
    if (!shown.empty()) return;
    if (fault.kind == FaultClass::kWithheldSuite && fault.suite == kAEGPUtilitySuite) return;
    rules.Check(world.ClosingSelectionMade() ||
                    world.LastCornerWritten(nullsBefore, baseline.currentFrameValue),
                "the run stopped without a word");
}

// A marker never costs a key: a run whose markers failed, or that failed in a call only markers
// make, keyed every frame it tracked. (Memory running out inside the detector costs a frame its
// corners quietly, which is not the markers' doing.)
void CheckNoKeyLost(Rules& rules, const World& world, const Fault& fault,
                    const std::vector<std::string>& shown, int nullsBefore) {
    if (world.CountLayers("Corner_LL") <= nullsBefore) return;
    const bool markersFailed = !shown.empty() && shown.front() == Summary(kMsgMarkersFailed);
    if (!markersFailed && !fault.markerPhase && fault.suite != kAEGPMarkerSuite) return;
    for (const char* name : {"Corner_UL", "Corner_UR", "Corner_LR", "Corner_LL"}) {
        const size_t keys = world.NewestNullKeys(name);
        rules.Check(keys == kShotFrames - 1,
                    std::string(name) + " keyed on " + std::to_string(keys) + " frames only");
    }
}

void CheckMessages(Rules& rules, const std::vector<std::string>& shown,
                   const AllowedMessages& expected) {
    std::set<std::string> distinct(shown.begin(), shown.end());
    std::string list;
    for (const std::string& text : shown) list += " \"" + text + "\"";
    rules.Check(distinct.size() <= 1, "more than one message:" + list);
    rules.Check(shown.size() <= 2, "a message shown more than twice:" + list);
    for (const std::string& text : distinct) {
        rules.Check(expected.allowed.count(text) > 0, "unexpected message:" + list);
    }
    if (expected.required) {
        std::string wanted;
        for (const std::string& text : expected.allowed) wanted += " \"" + text + "\"";
        rules.Check(!distinct.empty(), "no message; expected one of" + wanted);
    }
}

// The command with nothing selected ends with message 3; the alert that shows it is what this
// stage puts under faults.
AllowedMessages ExpectedWithoutSelection(const Fault& fault) {
    const std::string selectA = Msg(kMsgSelectLayerA);
    switch (fault.kind) {
        case FaultClass::kAcquisition:
        case FaultClass::kWithheldSuite:
            // No preferences suite: the hook stops before the run, without a word. A suite the
            // run needs before the scan ends it with message 22. The alert falls back to the
            // info dialog; only a utility suite that is gone for good silences both.
            if (fault.suite == kAEGPPersistentDataSuite) return {};
            if (fault.kind == FaultClass::kWithheldSuite && fault.suite == kAEGPUtilitySuite) {
                return {};
            }
            return {{selectA, Msg(kMsgInternalError)}, true};
        case FaultClass::kOutOfMemory:
            // Only the alert allocates here, and its fall-back still shows the text.
            return {{selectA}, true};
        case FaultClass::kHostCall:
            break;
    }
    // A refusal before the scan that has no message of its own ends the run with message 22.
    if (IsOneOf(fault.call, {"AEGP_StartUndoGroup", "AEGP_GetActiveItem"})) {
        return {{Msg(kMsgInternalError)}, true};
    }
    if (IsOneOf(fault.call, {"AEGP_GetItemType", "AEGP_GetCompFromItem"})) {
        return {{Msg(kMsgNotAComp)}, true};
    }
    // Whatever else the host refuses, settings, the scan, the script or its answer, the text
    // reaches the user one way or the other.
    return {{selectA}, true};
}

// "AcquireSuite <name> <version>", as the simulated host records a refused acquisition.
SuiteId ParseAcquireLabel(const std::string& label) {
    constexpr std::string_view kPrefix = "AcquireSuite ";
    const size_t last = label.rfind(' ');
    if (label.rfind(kPrefix, 0) != 0 || last == std::string::npos || last < kPrefix.size()) {
        return {label, 0};
    }
    return {label.substr(kPrefix.size(), last - kPrefix.size()),
            static_cast<A_long>(std::stol(label.substr(last + 1)))};
}

}  // namespace

const char* StageName(Stage stage) {
    switch (stage) {
        case Stage::kStartup:
            return "startup";
        case Stage::kUpdateMenu:
            return "update_menu";
        case Stage::kCommand:
            return "command";
        case Stage::kTrack:
            return "track";
        case Stage::kNoSelection:
            return "no_selection";
        case Stage::kMarkedTrack:
            return "marked_track";
    }
    return "?";
}

const char* FaultClassName(FaultClass kind) {
    switch (kind) {
        case FaultClass::kHostCall:
            return "host_call";
        case FaultClass::kAcquisition:
            return "acquisition";
        case FaultClass::kWithheldSuite:
            return "withheld_suite";
        case FaultClass::kOutOfMemory:
            return "out_of_memory";
    }
    return "?";
}

AllowedMessages ExpectedMessages(Stage stage, const Fault& fault) {
    AllowedMessages none;
    if (stage == Stage::kUpdateMenu) return none;  // the hook never shows anything
    if (stage == Stage::kStartup) {
        // A refused registration step is reported; a missing suite makes the entry return 1
        // without a word; language and version stamp fail quietly and are retried.
        if (fault.kind == FaultClass::kHostCall &&
            IsOneOf(fault.call, {"AEGP_GetUniqueCommand", "AEGP_InsertMenuCommand",
                                 "AEGP_RegisterCommandHook", "AEGP_RegisterUpdateMenuHook"})) {
            return {{Msg(kMsgRegisterFailed)}, true};
        }
        return none;
    }

    if (stage == Stage::kNoSelection) return ExpectedWithoutSelection(fault);

    // A Track run through the command hook. Markers come after the keys: whatever keeps one from
    // being placed is the summary's marker line, and nothing more.
    // Any run whose frames the judge doubts places markers, so any of them may say that markers
    // are missing where the markers' suite or memory fails.
    const std::string markersFailed = Summary(kMsgMarkersFailed);
    const bool marks = stage == Stage::kMarkedTrack;
    switch (fault.kind) {
        case FaultClass::kAcquisition:
        case FaultClass::kWithheldSuite:
            // No preferences suite: the hook stops before the run, without a word. A run that
            // cannot go on ends with message 22 (unless the suite gone for good is the one every
            // alert needs). Missing in the closing selection, it is swallowed. Every release goes
            // through a suite held from before its handle existed, so none can strike there.
            if (fault.suite == kAEGPPersistentDataSuite) return none;
            if (marks && fault.suite == kAEGPMarkerSuite) return {{markersFailed}, true};
            return {{Msg(kMsgInternalError), markersFailed}, false};
        case FaultClass::kOutOfMemory:
            // Inside the detector it costs that frame its corners, quietly while other frames
            // have them; with the only frame gone the run ends with message 7. Anywhere else the
            // run stops with message 19.
            if (stage == Stage::kCommand) {
                return {{Msg(kMsgOutOfMemory), Msg(kMsgNoCorners), markersFailed}, false};
            }
            return {{Msg(kMsgOutOfMemory), markersFailed}, false};
        case FaultClass::kHostCall:
            break;
    }

    const std::string& call = fault.call;
    auto required = [](std::string text) { return AllowedMessages{{std::move(text)}, true}; };
    // A refused release of a marker or its stream costs no marker; any other refusal there, the
    // marker it was for.
    if (fault.markerPhase) {
        if (IsOneOf(call, {"AEGP_DisposeMarker", "AEGP_DisposeStream"})) return none;
        return required(markersFailed);
    }
    if (IsOneOf(call, {"AEGP_GetItemType", "AEGP_GetCompFromItem"})) {
        return required(Msg(kMsgNotAComp));
    }
    // Refusals that end the run before any frame and have no message of their own: the undo
    // group, the active item, the times, the scan after layer A was found (its collection is the
    // first one disposed), the corner nulls.
    if (IsOneOf(call, {"AEGP_StartUndoGroup", "AEGP_GetActiveItem", "AEGP_GetCompFrameDuration",
                       "AEGP_GetItemDuration", "AEGP_GetCompWorkAreaStart",
                       "AEGP_GetCompWorkAreaDuration", "AEGP_GetItemCurrentTime",
                       "AEGP_CreateNullInComp", "AEGP_GetNewLayerStream"}) ||
        (call == "AEGP_GetCollectionItemByIndex" && fault.occurrence > 1) ||
        (call == "AEGP_DisposeCollection" && fault.occurrence == 1)) {
        return required(Msg(kMsgInternalError));
    }
    // No layer A found by the time the selection scan failed.
    if (IsOneOf(call, {"AEGP_GetNewCollectionFromCompSelection", "AEGP_GetCollectionNumItems"}) ||
        (call == "AEGP_GetCollectionItemByIndex" && fault.occurrence == 1)) {
        return required(Msg(kMsgSelectLayerA));
    }
    // Every installed effect up to the CC Power Pin is looked at; a refused step ends the search.
    if (call == "AEGP_GetNextInstalledEffect") return required(Msg(kMsgPowerPinMissing));
    // A refused application, or no parameter count: no pin on layer B.
    if (IsOneOf(call, {"AEGP_ApplyEffect", "AEGP_GetEffectNumParamStreams"})) {
        return required(Msg(kMsgPowerPinUnresolved));
    }
    if (IsOneOf(call,
                {"AEGP_NewFromLayer", "AEGP_SetDownsampleFactor", "AEGP_SetTime",
                 "AEGP_SetWorldType", "AEGP_RenderAndCheckoutLayerFrame", "AEGP_GetReceiptWorld",
                 "AEGP_GetSize", "AEGP_GetRowBytes", "AEGP_GetBaseAddr8", "AEGP_Dispose"})) {
        return required(Msg(kMsgRenderFailed));
    }
    // The dropped frame has no corners for its matrix to carry.
    if (marks && call == "AEGP_GetLayerToWorldXform" && fault.occurrence == kDroppedFrame + 1) {
        return none;
    }
    if (call == "AEGP_GetLayerToWorldXform") return required(Summary(kMsgUnresolvedTransforms));
    if (IsOneOf(call, {"AEGP_StartAddKeyframes", "AEGP_AddKeyframes", "AEGP_SetAddKeyframe",
                       "AEGP_GetStreamNumKFs", "AEGP_GetNewStreamValue", "AEGP_SetStreamValue",
                       "AEGP_DisposeStreamValue", "AEGP_InsertKeyframe", "AEGP_SetKeyframeValue",
                       "AEGP_EndAddKeyframes"})) {
        return required(Summary(kMsgWritesFailed));
    }
    // Everything else degrades quietly: settings keep their defaults, an unknown layer time
    // counts as active, the dialog, the closing selection and the clean-up are best effort.
    return none;
}

bool InMarkerPhase(const std::vector<std::string>& calls, long k) {
    int streams = 0;
    bool inside = false;
    for (long i = 0; i < k && i < static_cast<long>(calls.size()); ++i) {
        const std::string& call = calls[static_cast<size_t>(i)];
        // The first four layer streams are the nulls' positions; a fifth is a marker stream.
        if (call == "AEGP_GetNewLayerStream" && ++streams > 4) inside = true;
        if (call == "PF_DisposeAppProgressDialog") inside = false;
    }
    return inside;
}

std::set<std::string> ExcusedOpenKinds(const Fault& fault) {
    // A missing suite or memory never excuses a handle: every owner holds the suite that gives
    // its handle back from before the handle exists.
    if (fault.kind == FaultClass::kHostCall) {
        static const std::map<std::string, std::set<std::string>> kRefused = {
            {"AEGP_DisposeStream", {"stream"}},
            {"AEGP_DisposeStreamValue", {"stream value"}},
            {"AEGP_DisposeEffect", {"effect"}},
            {"AEGP_DisposeCollection", {"collection"}},
            {"AEGP_CheckinFrame", {"frame receipt", "world"}},
            {"AEGP_EndAddKeyframes", {"key batch"}},
            {"AEGP_EndUndoGroup", {"undo group"}},
            {"AEGP_FreeMemHandle", {"memory handle"}},
            {"AEGP_Dispose", {"render options"}},
            {"PF_DisposeAppProgressDialog", {"progress dialog"}},
            {"AEGP_DisposeMarker", {"marker"}},
        };
        auto it = kRefused.find(fault.call);
        return it != kRefused.end() ? it->second : std::set<std::string>{};
    }
    return {};
}

std::set<std::string> ExcusedViolations(const Fault& fault) {
    if (fault.kind != FaultClass::kHostCall) return {};
    // A refused undo group is still ended: the host may have opened it all the same.
    if (fault.call == "AEGP_StartUndoGroup") return {"AEGP_EndUndoGroup: no undo group open"};
    // The script's answer is freed whatever happened; a handle the host would not unlock can
    // only be freed locked or leaked.
    if (fault.call == "AEGP_UnlockMemHandle") return {"AEGP_FreeMemHandle: freed while locked"};
    return {};
}

// The stage once without faults: what it does, and that it works.
static void MeasureRun(Stage stage, Baseline& baseline) {
    World world(stage);
    sim::Host& host = world.host();
    Rules rules;
    rules.Check(world.startErr() == A_Err_NONE, "the scene did not start");
    const size_t logBefore = host.CallLog().size();
    host.FailNthAcquire(LONG_MAX);  // counts acquisitions, fails none
    const int nullsBefore = world.CountLayers("Corner_UL");
    const size_t effectsBefore = host.Effects(world.layerB()).size();
    const StageResult result = RunStage(world, uint64_t{0});
    baseline.acquisitions = host.state().acquiresSinceArm;
    host.ClearFaults();
    baseline.allocations = result.allocations;
    baseline.calls.assign(host.CallLog().begin() + static_cast<std::ptrdiff_t>(logBefore),
                          host.CallLog().end());

    rules.Check(!result.escaped && result.err == A_Err_NONE, "the stage failed");
    const std::vector<std::string> expected = stage == Stage::kNoSelection
                                                  ? std::vector<std::string>{Msg(kMsgSelectLayerA)}
                                                  : std::vector<std::string>{};
    rules.Check(world.Shown() == expected, "the stage did not show what it should");
    if (stage == Stage::kNoSelection) {
        rules.Check(host.Alerts().size() == 1, "message 3 was not shown as an alert");
    } else if (stage >= Stage::kCommand) {
        CheckNormalRun(rules, world, nullsBefore, effectsBefore, "run");
        if (stage == Stage::kCommand && world.NewestNull("Corner_LL") != nullptr) {
            baseline.currentFrameValue =
                host.GetLayer(world.NewestNull("Corner_LL")).position.value;
        }
        rules.Check(world.ClosingSelectionMade() &&
                        world.LastCornerWritten(nullsBefore, baseline.currentFrameValue),
                    "a complete run does not look complete");
    }
    baseline.broken = std::move(rules.broken());
}

Baseline MeasureStage(Stage stage) {
    Baseline baseline;
    MeasureRun(stage, baseline);

    // Which suites the stage acquires: fail each acquisition in turn and see which it was.
    for (long k = 1; k <= baseline.acquisitions; ++k) {
        World probe(stage);
        const size_t before = probe.host().InjectedFaults().size();
        probe.host().FailNthAcquire(k);
        RunStage(probe, std::nullopt);
        if (probe.host().InjectedFaults().size() > before) {
            baseline.suites.insert(ParseAcquireLabel(probe.host().InjectedFaults()[before]));
        }
    }
    return baseline;
}

VariantOutcome RunVariant(Stage stage, FaultClass kind, long k, const SuiteId& suite,
                          const Baseline& baseline) {
    World world(stage);
    sim::Host& host = world.host();
    Rules rules;
    rules.Check(world.startErr() == A_Err_NONE, "the scene did not start");

    Fault fault;
    fault.kind = kind;
    fault.k = k;
    std::optional<uint64_t> allocationFailAt;
    switch (kind) {
        case FaultClass::kHostCall:
            host.FailNthCall(k, A_Err_GENERIC);
            fault.call = baseline.calls.at(static_cast<size_t>(k - 1));
            fault.occurrence = static_cast<int>(
                std::count(baseline.calls.begin(), baseline.calls.begin() + k, fault.call));
            fault.markerPhase = InMarkerPhase(baseline.calls, k);
            break;
        case FaultClass::kAcquisition:
            host.FailNthAcquire(k);
            break;
        case FaultClass::kWithheldSuite:
            host.WithholdSuite(suite.name, suite.version);
            fault.suite = suite.name;
            fault.version = suite.version;
            break;
        case FaultClass::kOutOfMemory:
            allocationFailAt = static_cast<uint64_t>(k);
            break;
    }

    const size_t violationsBefore = host.Violations().size();
    const size_t injectedBefore = host.InjectedFaults().size();
    const int nullsBefore = world.CountLayers("Corner_LL");
    const StageResult result = RunStage(world, allocationFailAt);
    const std::vector<std::string> injected(
        host.InjectedFaults().begin() + static_cast<std::ptrdiff_t>(injectedBefore),
        host.InjectedFaults().end());
    host.ClearFaults();

    if (kind == FaultClass::kAcquisition && !injected.empty()) {
        const SuiteId failed = ParseAcquireLabel(injected.front());
        fault.suite = failed.name;
        fault.version = failed.version;
    }
    if (kind == FaultClass::kOutOfMemory) {
        rules.Check(result.allocationFailed, "the allocation was not reached");
    } else if (kind != FaultClass::kWithheldSuite) {
        rules.Check(!injected.empty(), "the fault was not reached");
    }

    rules.Check(!result.escaped, "an exception escaped into the host");
    if (stage >= Stage::kCommand) {
        rules.Check(result.handled, "the command was not marked handled");
    }
    CheckOpenHandles(rules, host.Outstanding(), fault);
    rules.Check(!Globals().trackRunning, "run-in-progress flag left set");
    rules.Check(host.WindowEnabled(world.mainWindow()), "main window left disabled");
    const std::vector<std::string> shown = world.Shown();
    CheckMessages(rules, shown, ExpectedMessages(stage, fault));
    if ((stage == Stage::kCommand || stage == Stage::kTrack || stage == Stage::kMarkedTrack) &&
        kind != FaultClass::kHostCall) {
        CheckToldOrDone(rules, world, fault, shown, nullsBefore, baseline);
    }
    if (stage == Stage::kMarkedTrack) CheckNoKeyLost(rules, world, fault, shown, nullsBefore);
    const std::set<std::string> excused = ExcusedViolations(fault);
    for (size_t i = violationsBefore; i < host.Violations().size(); ++i) {
        rules.Check(excused.count(host.Violations()[i]) > 0, "misuse: " + host.Violations()[i]);
    }

    CheckFollowUp(rules, world, host.Outstanding());

    VariantOutcome outcome;
    outcome.broken = std::move(rules.broken());
    if (!shown.empty()) outcome.shown = shown.front();
    outcome.fault = fault.call.empty() ? fault.suite : fault.call;
    if (fault.kind == FaultClass::kHostCall) {
        outcome.fault += " #" + std::to_string(fault.occurrence);
    }
    for (std::string& rule : outcome.broken) rule = outcome.fault + ": " + rule;
    return outcome;
}

}  // namespace tfx::sweep
