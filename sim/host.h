#pragma once
// The simulated After Effects. A Host serves the host suites through the SPBasicSuite it hands out,
// holds a project the plug-in works on, drives the plug-in the way the host does, injects faults
// and counts every handle it gives out. One Host exists at a time; the C suite functions reach it
// through a process-wide pointer.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ae_sdk.h"
#include "platform/platform.h"
#include "sim/model.h"

namespace tfx::sim {

// Starts and ends the list of installed effects.
constexpr AEGP_InstalledEffectKey kNoInstalledEffect = 0;

struct State;

class Host {
public:
    static constexpr platform::ThreadId kMainThread = 1;

    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    static Host* Current();
    SPBasicSuite* BasicSuite();
    // Every call that takes a plug-in id expects this one.
    AEGP_PluginID PluginId() const;

    // --- Project -------------------------------------------------------------------------------
    AEGP_ItemH AddComp(const CompSpec& spec = {});
    AEGP_ItemH AddFootage(std::string name, A_Time duration = {0, 1});
    AEGP_ItemH AddFolder(std::string name);
    void SetActiveItem(AEGP_ItemH item);  // nullptr: nothing active
    AEGP_CompH CompOf(AEGP_ItemH item) const;
    const Item& GetItem(AEGP_ItemH item) const;
    void SetCurrentTime(AEGP_ItemH comp, A_Time time);
    void SetWorkArea(AEGP_ItemH comp, A_Time start, A_Time duration);
    void SetCompDuration(AEGP_ItemH comp, A_Time duration);
    void SetFrameDuration(AEGP_ItemH comp, A_Time frameDuration);

    // Layers go on top of the composition, as the host adds them.
    AEGP_LayerH AddLayer(AEGP_ItemH comp, LayerSpec spec);
    const Layer& GetLayer(AEGP_LayerH layer) const;
    std::vector<AEGP_LayerH> Layers(AEGP_ItemH comp) const;               // top first
    AEGP_LayerH FindLayer(AEGP_ItemH comp, std::string_view name) const;  // topmost match
    void SetParent(AEGP_LayerH layer, AEGP_LayerH parent);
    void SetTransform(AEGP_LayerH layer, const Transform& transform);
    // Replaces the keys of a layer property (times are composition times).
    void SetKeys(AEGP_LayerH layer, AEGP_LayerStream which, std::vector<Key> keys);
    // Replaces the layer's markers (times are composition times); GetLayer(l).markers reads them.
    void SetMarkers(AEGP_LayerH layer, std::vector<MarkerKey> markers);
    // What AEGP_GetLayerToWorldXform gives.
    A_Matrix4 LayerToWorld(AEGP_LayerH layer, A_Time compTime) const;

    // In selection order; AEGP_GetNewCollectionFromCompSelection lists them in this order.
    void Select(AEGP_ItemH comp, const std::vector<AEGP_LayerH>& layers);
    const std::vector<AEGP_CollectionItemV2>& Selection(AEGP_ItemH comp) const;

    // --- Effects ---------------------------------------------------------------------------------
    // The standard "CC Power Pin": input layer, "Top Left", "Top Right", "Bottom Left",
    // "Bottom Right" (2-D points), then parameters of other types.
    static EffectSpec PowerPinSpec();
    // Installed effects in enumeration order. A new host has a few ordinary effects and the
    // standard CC Power Pin installed.
    AEGP_InstalledEffectKey InstallEffect(EffectSpec spec);
    void ClearInstalledEffects();
    AEGP_InstalledEffectKey FindInstalledEffect(std::string_view displayName) const;
    // Scene setup: applies an effect as AEGP_ApplyEffect would; returns its index on the layer.
    int AddEffect(AEGP_LayerH layer, AEGP_InstalledEffectKey key);
    const std::vector<EffectInstance>& Effects(AEGP_LayerH layer) const;

    // --- Preferences, language, script engine, dialogs
    // --------------------------------------------
    void SetPref(const std::string& section, const std::string& key, const std::string& value);
    void RemovePref(const std::string& section, const std::string& key);
    std::optional<std::string> Pref(const std::string& section, const std::string& key) const;
    const std::vector<PrefWrite>& PrefWrites() const;
    void SetLanguage(std::string tag);  // default "en_US"

    // Off: AEGP_ExecuteScript fails with the error (and hands back an error text handle).
    void SetScriptEngine(bool available, A_Err error = A_Err_GENERIC);
    // The text a recognised alert script evaluates to; nullopt restores "1".
    void SetScriptResult(std::optional<std::string> result);
    const std::vector<std::string>& Scripts() const;  // every script run
    const std::vector<AlertRecord>& Alerts() const;
    const std::vector<std::u16string>& InfoMessages() const;  // AEGP_ReportInfoUnicode
    const std::vector<UndoGroupRecord>& UndoGroups() const;
    int OpenUndoGroups() const;
    // Edit > Undo: the project's items, layers, their streams, effects and markers, and the
    // compositions' selections go back to where the last outermost undo group found them. False
    // while a group is open or when there is nothing to undo.
    bool Undo();

    // The user presses Cancel at update n (1-based, counted per dialog): that update and every
    // later one return PF_Interrupt_CANCEL, provided the dialog's own window is enabled then (a
    // disabled dialog cannot be clicked); 0 never cancels.
    void CancelProgressAt(int update);
    // Runs inside every progress update, before it returns: the place to re-enter the plug-in.
    void OnProgressUpdate(std::function<void(Host&, A_long done, A_long total)> callback);
    const std::vector<ProgressRecord>& ProgressDialogs() const;

    // --- Rendering -------------------------------------------------------------------------------
    void SetRenderOutcome(RenderOutcome outcome);
    void SetRenderOutcome(std::function<RenderOutcome(AEGP_LayerH, A_Time layerTime)> decide);
    // Extra bytes at the end of every row of a rendered world (default 64, filled with 0xFF).
    void SetRowPadding(int bytes);
    // What new render options start with (default: 16-bit world, downsample 2), so that a render
    // that forgets to set them shows.
    void SetRenderDefaults(AEGP_WorldType type, A_short downsample);
    const std::vector<RenderRecord>& Renders() const;

    // --- Plug-in, commands, menus ----------------------------------------------------------------
    // Calls the entry point as the host does at start-up.
    A_Err LoadPlugin(AEGP_PluginInitFuncPrototype* entry);
    AEGP_GlobalRefcon PluginRefcon() const;
    // Offers a command to the registered command hooks, before-host hooks first.
    CommandResult RunCommand(AEGP_Command command);
    // Calls every update-menu hook; returns the first non-zero result.
    A_Err UpdateMenus(AEGP_WindowType activeWindow = AEGP_WindType_COMP);
    const std::vector<MenuItem>& MenuItems() const;
    const MenuItem* FindMenuItem(std::string_view name) const;
    const std::vector<CommandHookRecord>& CommandHooks() const;
    const std::vector<UpdateMenuHookRecord>& UpdateMenuHooks() const;

    // --- Top-level windows of the host -----------------------------------------------------------
    // Off Windows these are fake windows served through platform::WindowSystem; on Windows they
    // are real windows of the calling thread.
    platform::WindowHandle AddWindow(bool visible = true, bool enabled = true,
                                     platform::ThreadId thread = kMainThread);
    void RemoveWindow(platform::WindowHandle window);
    void SetWindowVisible(platform::WindowHandle window, bool visible);
    void SetWindowEnabled(platform::WindowHandle window, bool enabled);
    bool WindowEnabled(platform::WindowHandle window) const;
    // The first window added is the main window; while it is disabled, scripts fail.
    platform::WindowHandle MainWindow() const;

    // --- Fault injection and the call log --------------------------------------------------------
    // The nth call of that name from now on fails with the error, and the times - 1 after it
    // (times < 0: every one from the nth). Nothing else happens in a failed call.
    void FailCall(const std::string& name, A_Err error, long nth = 1, long times = 1);
    // The k-th suite call from now on, whatever its name, fails with the error.
    void FailNthCall(long k, A_Err error);
    // AcquireSuite fails for that name (version 0: every version).
    void WithholdSuite(const std::string& name, A_long version = 0);
    // The k-th suite acquisition from now on fails.
    void FailNthAcquire(long k);
    void ClearFaults();
    const std::vector<std::string>& CallLog() const;  // suite call names, in order
    void ClearCallLog();
    long CallCount() const;
    long CallCount(std::string_view name) const;
    const std::vector<std::string>& InjectedFaults() const;  // calls and acquisitions made to fail
    // Misuse seen: unknown or stale handles, double releases, null out-pointers, wrong plug-in id.
    const std::vector<std::string>& Violations() const;
    // True while the host is at work inside a suite call, a suite acquisition or release, or a
    // window enumeration: what allocates then is the host, not the plug-in. Plug-in code that
    // the host calls back from there (a progress callback, a window callback) counts as host.
    static bool Serving();

    // --- Handle accounting -----------------------------------------------------------------------
    // Open handles by kind ("stream", "effect", "suite AEGP Item Suite 13", ...); empty when
    // everything given out has been disposed or released.
    std::map<std::string, long> Outstanding() const;

    State& state() { return *state_; }

private:
    std::unique_ptr<State> state_;
};

}  // namespace tfx::sim
