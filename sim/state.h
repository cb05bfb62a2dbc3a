#pragma once
// Inside the simulated host: everything a Host holds, shared by the suite implementations.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ae_sdk.h"
#include "platform/platform.h"
#include "sim/host.h"
#include "sim/model.h"

namespace tfx::sim {

struct State;

// Handles are numbers that point nowhere: nothing can be read through them, and a handle is never
// reused, so a stale one is always recognised.
template <class H, class T>
struct Table {
    explicit Table(const char* name, bool isCounted) : kind(name), counted(isCounted) {}

    static uintptr_t KeyOf(H handle) { return reinterpret_cast<uintptr_t>(handle); }
    T* Find(H handle) {
        auto it = items.find(KeyOf(handle));
        return it == items.end() ? nullptr : &it->second;
    }
    const T* Find(H handle) const {
        auto it = items.find(KeyOf(handle));
        return it == items.end() ? nullptr : &it->second;
    }
    H Add(uintptr_t key, T value) {
        items.emplace(key, std::move(value));
        return reinterpret_cast<H>(key);
    }
    bool Erase(H handle) { return items.erase(KeyOf(handle)) > 0; }

    const char* kind;
    bool counted;
    std::map<uintptr_t, T> items;
};

// Which property a stream handle reaches.
struct StreamTarget {
    AEGP_LayerH layer = nullptr;
    AEGP_LayerStream which = -1;  // a layer property, or -1
    int effectId = 0;             // else an effect parameter
    int param = -1;
};

struct RenderOptionsData {
    AEGP_LayerH layer = nullptr;
    A_Time time{0, 1};
    AEGP_WorldType type = AEGP_WorldType_16;
    A_short downsampleX = 2;
    A_short downsampleY = 2;
};

struct WorldData {
    AEGP_FrameReceiptH receipt = nullptr;
    A_long width = 0;
    A_long height = 0;
    A_u_long rowBytes = 0;
    AEGP_WorldType type = AEGP_WorldType_8;
    std::vector<uint8_t> memory;
};

struct ReceiptData {
    AEGP_WorldH world = nullptr;
};

struct EffectRefData {
    AEGP_LayerH layer = nullptr;
    int instanceId = 0;
};

struct CollectionData {
    std::vector<AEGP_CollectionItemV2> items;
};

struct MemData {
    std::vector<char> bytes;
    int locks = 0;
};

struct PendingKey {
    A_Time time{0, 1};
    bool valueSet = false;
    Value3 value{};
};

struct KeyBatchData {
    AEGP_StreamRefH stream = nullptr;
    StreamTarget target;
    std::vector<PendingKey> keys;
};

struct DialogData {
    size_t record = 0;  // index into progressRecords
    bool cancelled = false;
};

struct InstalledEffect {
    AEGP_InstalledEffectKey key = 0;
    EffectSpec spec;
};

struct CallFault {
    std::string name;
    A_Err error = A_Err_NONE;
    long nth = 1;
    long times = 1;
    long seen = 0;
};

// The project as an undo group found it: what a group's changes can touch. Layers are kept
// without their content, which no suite call changes.
struct ProjectSnapshot {
    std::map<uintptr_t, Item> items;
    std::vector<AEGP_ItemH> itemOrder;
    std::map<uintptr_t, Layer> layers;
};

struct FakeWindow {
    platform::ThreadId thread = 0;
    bool visible = true;
    bool enabled = true;
};

struct State {
    State();
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    uintptr_t NextKey() { return nextKey += 0x40; }

    // Records misuse by the plug-in and gives the error a host returns for bad arguments.
    A_Err Bad(const std::string& what);
    A_Err CheckPlugin(AEGP_PluginID id);

    Item* FindItem(AEGP_ItemH item);
    Item* FindComp(AEGP_CompH comp);
    Layer* FindLayer(AEGP_LayerH layer);
    const Layer* FindLayer(AEGP_LayerH layer) const;
    EffectInstance* FindEffect(AEGP_LayerH layer, int instanceId);
    Property* Resolve(const StreamTarget& target);
    A_Time LayerToComp(const Layer& layer, A_Time layerTime) const;
    A_Time CompToLayer(const Layer& layer, A_Time compTime) const;
    // The layer's duration in either time mode; false for a mode the host does not know.
    bool LayerDuration(const Layer& layer, AEGP_LTimeMode mode, A_Time& duration) const;
    bool LayerInPoint(const Layer& layer, AEGP_LTimeMode mode, A_Time& inPoint) const;
    // A time given in a call's time mode, as a composition time.
    bool ToCompTime(const Layer& layer, AEGP_LTimeMode mode, A_Time time, A_Time& compTime) const;
    A_Matrix4 LayerMatrix(const Layer& layer, double compSeconds, int depth = 0) const;
    void InsertKey(Property& property, A_Time compTime, const Value3& value);
    // The index of the marker key at that composition time, made with an empty marker if there
    // was none.
    size_t InsertMarkerKey(Layer& layer, A_Time compTime);
    ProjectSnapshot TakeSnapshot();
    void RestoreSnapshot(ProjectSnapshot snapshot);

    // Suite-call bookkeeping.
    A_Err Enter(const char* name);
    std::string currentCall;

    Host* host = nullptr;
    AEGP_PluginID pluginId = 7;
    AEGP_GlobalRefcon pluginRefcon = nullptr;
    uintptr_t nextKey = 0x100000;

    // Project.
    Table<AEGP_ItemH, Item> items{"item", false};
    std::vector<AEGP_ItemH> itemOrder;
    std::map<uintptr_t, AEGP_ItemH> compItems;  // comp handle -> its item
    AEGP_ItemH activeItem = nullptr;
    Table<AEGP_LayerH, Layer> layers{"layer", false};
    int nextEffectId = 1;
    std::vector<InstalledEffect> installed;
    AEGP_InstalledEffectKey nextInstalledKey = 1001;

    // Handles given out.
    Table<AEGP_LayerRenderOptionsH, RenderOptionsData> renderOptions{"render options", true};
    Table<AEGP_FrameReceiptH, ReceiptData> receipts{"frame receipt", true};
    Table<AEGP_WorldH, WorldData> worlds{"world", true};
    Table<AEGP_StreamRefH, StreamTarget> streams{"stream", true};
    std::multiset<uintptr_t> streamValues;  // by the stream handle they were made from
    Table<AEGP_EffectRefH, EffectRefData> effects{"effect", true};
    Table<AEGP_Collection2H, CollectionData> collections{"collection", true};
    Table<AEGP_MemHandle, MemData> memory{"memory handle", true};
    Table<AEGP_AddKeyframesInfoH, KeyBatchData> keyBatches{"key batch", true};
    Table<PF_AppProgressDialogP, DialogData> dialogs{"progress dialog", true};
    Table<AEGP_MarkerValP, Marker> markerValues{"marker", true};
    std::map<std::pair<std::string, A_long>, long> acquiredSuites;

    // Application.
    std::map<std::string, std::map<std::string, std::string>> prefs;
    std::vector<PrefWrite> prefWrites;
    AEGP_PersistentBlobH appBlob = nullptr;
    std::string language = "en_US";
    bool scriptAvailable = true;
    A_Err scriptError = A_Err_GENERIC;
    std::optional<std::string> scriptResult;
    std::vector<std::string> scripts;
    std::vector<AlertRecord> alerts;
    std::vector<std::u16string> infoMessages;
    std::vector<UndoGroupRecord> undoGroups;
    std::vector<size_t> openUndo;  // indices into undoGroups
    // The project before the outermost group now open, and before each ended one, last on top.
    std::optional<ProjectSnapshot> openUndoStart;
    std::vector<ProjectSnapshot> undoStack;
    int cancelAt = 0;
    std::function<void(Host&, A_long, A_long)> progressCallback;
    std::vector<ProgressRecord> progressRecords;

    // Rendering.
    std::function<RenderOutcome(AEGP_LayerH, A_Time)> renderOutcome;
    int rowPadding = 64;
    AEGP_WorldType defaultWorldType = AEGP_WorldType_16;
    A_short defaultDownsample = 2;
    std::vector<RenderRecord> renders;
    // Pixel memory of checked-in worlds, kept for the next render: fresh pages for every 4K frame
    // cost more than the render itself.
    std::vector<std::vector<uint8_t>> spareWorldMemory;

    // Commands and menus.
    AEGP_Command nextCommand = 4200;
    std::vector<MenuItem> menuItems;
    std::vector<CommandHookRecord> commandHooks;
    std::vector<UpdateMenuHookRecord> updateMenuHooks;

    // Windows.
    std::vector<platform::WindowHandle> windowOrder;
    std::map<uintptr_t, FakeWindow> fakeWindows;
    platform::ThreadId currentThread = Host::kMainThread;
    std::shared_ptr<void> windowSystem;  // installed for the host's lifetime

    // Faults and the log.
    std::vector<CallFault> callFaults;
    long globalFaultAt = 0;  // 0: none
    A_Err globalFaultError = A_Err_NONE;
    long callsSinceGlobalArm = 0;
    std::vector<std::pair<std::string, A_long>> withheld;
    long acquireFaultAt = 0;
    long acquiresSinceArm = 0;
    std::vector<std::string> callLog;
    long callCount = 0;
    std::map<std::string, long, std::less<>> callCounts;
    std::vector<std::string> injected;
    std::vector<std::string> violations;
};

// The one Host's state, or null when there is none.
State* CurrentState();

// Marks the host at work for as long as it lives (Host::Serving).
class ServingScope {
public:
    ServingScope() noexcept;
    ~ServingScope();
    ServingScope(const ServingScope&) = delete;
    ServingScope& operator=(const ServingScope&) = delete;
};

// Runs one suite call: bookkeeping and fault injection first, then the body; nothing escapes.
template <class F>
A_Err Call(const char* name, F&& body) {
    ServingScope serving;
    State* state = CurrentState();
    if (state == nullptr) return A_Err_GENERIC;
    if (A_Err injectedError = state->Enter(name)) return injectedError;
    try {
        return body(*state);
    } catch (const std::bad_alloc&) {
        return A_Err_ALLOC;
    } catch (...) {
        return A_Err_GENERIC;
    }
}

// Suite tables by (name, version).
using SuiteMap = std::map<std::pair<std::string, A_long>, const void*>;
void AddAppSuites(SuiteMap& suites);
void AddProjectSuites(SuiteMap& suites);
void AddRenderSuites(SuiteMap& suites);
void AddStreamSuites(SuiteMap& suites);
void AddMarkerSuites(SuiteMap& suites);

// Appends a new instance of an installed effect to the layer; its id, or 0 when not installed.
int ApplyInstalledEffect(State& state, Layer& layer, AEGP_InstalledEffectKey key);

// Fills a world with the layer's content at a layer time.
void RenderLayer(const Layer& layer, double layerSeconds, int downsample, WorldData& world);

// alert("text", "title"); "1" -> the unescaped text and title.
std::optional<std::pair<std::string, std::string>> ParseAlertScript(std::string_view script);

// Serves the fake windows to the portable platform edge until the returned owner goes.
std::shared_ptr<void> InstallWindowSystem(State& state);
bool WindowIsEnabled(const State& state, platform::WindowHandle window);

// A memory handle holding the bytes, as the memory suite gives it out.
AEGP_MemHandle NewMemHandle(State& state, std::vector<char> bytes);

// Reads a zero-terminated UTF-16 text; false when it is not terminated within maxUnits.
bool ReadUtf16(const A_UTF16Char* text, size_t maxUnits, std::u16string& out);

// Copies text into a host-filled buffer of the given size, truncated and terminated.
void CopyBounded(const std::string& text, A_char* buffer, size_t size);

// Exact time arithmetic.
A_Time AddTime(A_Time a, A_Time b);
A_Time SubtractTime(A_Time a, A_Time b);
// t * num / den, exact where it fits in an A_Time.
A_Time ScaleTime(A_Time t, int64_t num, int64_t den);

}  // namespace tfx::sim
