// The Host object, its bookkeeping, the basic suite, and the test-facing API.

#include "sim/host.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <stdexcept>

#include "sim/state.h"

namespace tfx::sim {

namespace {

// The one live Host. The constructor refuses a second host while this is set, and the destructor
// clears it. CurrentState reads it so that the C-style suite functions, which take no host
// argument, can find their State.
Host* g_current = nullptr;
// Depth of nested ServingScope objects; Host::Serving reports true while any suite function that
// opened one is still running.
int g_servingDepth = 0;

constexpr double kPi = 3.14159265358979323846;

// Declared ahead because AcquireSuite needs the table, and the table's initialiser needs
// g_basicSuite, which in turn holds AcquireSuite.
const SuiteMap& Suites();

// Checks run in a fixed order. Null arguments are logged as a violation, and *suite is cleared so
// any later failure leaves a null table. Then come the armed nth-acquire fault, the withheld list
// and the lookup. Only a successful lookup raises the acquire count, so a failed acquire needs no
// release. Neither this nor ReleaseSuite goes through State::Enter, so FailCall and FailNthCall
// never reach them.
SPErr AcquireSuite(const char* name, A_long version, const void** suite) {
    ServingScope serving;
    State* s = CurrentState();
    if (s == nullptr) return A_Err_GENERIC;
    if (suite == nullptr || name == nullptr) {
        s->currentCall = "AcquireSuite";
        return s->Bad("null name or out suite");
    }
    *suite = nullptr;
    const std::string label = "AcquireSuite " + std::string(name) + " " + std::to_string(version);
    // The counter advances only while a fault is armed, and it fires on exactly the k-th acquire,
    // withheld or not. With k = 3, the third acquire fails and the fourth, seeing 4, succeeds.
    if (s->acquireFaultAt > 0 && ++s->acquiresSinceArm == s->acquireFaultAt) {
        s->injected.push_back(label);
        return A_Err_MISSING_SUITE;
    }
    for (const auto& [withheldName, withheldVersion] : s->withheld) {
        // A withheld version of 0 matches every version of that name.
        if (withheldName == name && (withheldVersion == 0 || withheldVersion == version)) {
            s->injected.push_back(label);
            return A_Err_MISSING_SUITE;
        }
    }
    auto it = Suites().find({name, version});
    if (it == Suites().end()) return A_Err_MISSING_SUITE;
    // Counted per name and version, so acquiring the same suite twice needs two releases before
    // Outstanding stops listing it.
    ++s->acquiredSuites[{name, version}];
    *suite = it->second;
    return A_Err_NONE;
}

// Each release undoes one acquire. The entry is erased at zero so Outstanding lists only suites
// still held. A release with no acquire left becomes a violation returning A_Err_PARAMETER.
SPErr ReleaseSuite(const char* name, A_long version) {
    ServingScope serving;
    State* s = CurrentState();
    if (s == nullptr) return A_Err_GENERIC;
    s->currentCall = "ReleaseSuite";
    if (name == nullptr) return s->Bad("null name");
    auto it = s->acquiredSuites.find({name, version});
    if (it == s->acquiredSuites.end()) {
        return s->Bad(std::string("released without acquiring: ") + name);
    }
    if (--it->second == 0) s->acquiredSuites.erase(it);
    return A_Err_NONE;
}

// Two null tokens compare unequal, as does a null against any string.
SPBoolean IsEqual(const char* a, const char* b) {
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

// Block allocation is not modelled: a call shows in the log and fails.
SPErr AllocateBlock(size_t, void** block) {
    // The output is nulled before failing, so a caller that ignores the error does not read an old
    // pointer.
    if (block != nullptr) *block = nullptr;
    return Call("SPBasicSuite::AllocateBlock", [](State& s) { return s.Bad("not modelled"); });
}
SPErr FreeBlock(void*) {
    return Call("SPBasicSuite::FreeBlock", [](State& s) { return s.Bad("not modelled"); });
}
SPErr ReallocateBlock(void*, size_t, void** block) {
    if (block != nullptr) *block = nullptr;
    return Call("SPBasicSuite::ReallocateBlock", [](State& s) { return s.Bad("not modelled"); });
}
SPErr Undefined() {
    return Call("SPBasicSuite::Undefined", [](State& s) { return s.Bad("not modelled"); });
}

// Initialised by position, so the order here must follow the member order of SPBasicSuite.
SPBasicSuite g_basicSuite = {AcquireSuite, ReleaseSuite,    IsEqual,  AllocateBlock,
                             FreeBlock,    ReallocateBlock, Undefined};

// Built once, on first use, as a function-local static. The basic suite is entered first, then
// each group's registrations, all keyed by name and version; a later entry under the same key
// replaces an earlier one.
const SuiteMap& Suites() {
    static const SuiteMap suites = [] {
        SuiteMap map;
        map[{kSPBasicSuite, kSPBasicSuiteVersion}] = &g_basicSuite;
        AddAppSuites(map);
        AddProjectSuites(map);
        AddRenderSuites(map);
        AddStreamSuites(map);
        AddMarkerSuites(map);
        return map;
    }();
    return suites;
}

// Euclid's algorithm. Gcd(30, 24) steps through 30 % 24 = 6, then 24 % 6 = 0, and returns 6.
// Gcd(x, 0) is x, and Gcd(0, 0) is 0.
uint64_t Gcd(uint64_t a, uint64_t b) {
    while (b != 0) {
        const uint64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// An unusable time (scale 0) becomes 0 at the new scale. Otherwise the value is rounded to the
// nearest tick, with halves going away from zero: {1, 4} at scale 30 is 7.5, giving {8, 30}.
A_Time Rescaled(A_Time t, A_u_long scale) {
    if (t.scale == scale || t.scale == 0) return {t.scale == 0 ? 0 : t.value, scale};
    const double v = std::round(static_cast<double>(t.value) * scale / t.scale);
    return {static_cast<A_long>(v), scale};
}

// Unusable operands count as zero. Both times are brought to the least common multiple of their
// scales, which stays exact while it fits 32 bits: {1, 2} + {1, 3} has lcm 6, giving 3 + 2, so {5,
// 6}. The result is not reduced, so {1, 2} + {1, 2} is {2, 2}. A larger lcm falls back to a's
// scale, with b rounded into it.
A_Time Combine(A_Time a, A_Time b, int sign) {
    if (a.scale == 0) a = {0, 1};
    if (b.scale == 0) b = {0, 1};
    const uint64_t lcm = a.scale / Gcd(a.scale, b.scale) * static_cast<uint64_t>(b.scale);
    if (lcm <= 0xFFFFFFFFull) {
        const int64_t va = static_cast<int64_t>(a.value) * static_cast<int64_t>(lcm / a.scale);
        const int64_t vb = static_cast<int64_t>(b.value) * static_cast<int64_t>(lcm / b.scale);
        return {static_cast<A_long>(va + sign * vb), static_cast<A_u_long>(lcm)};
    }
    const A_Time rb = Rescaled(b, a.scale);
    return {a.value + sign * rb.value, a.scale};
}

// Plain product c = a × b. With row vectors on the left, a point mapped by c goes through a first
// and then b, which is why LayerMatrix puts the parent's matrix on the right.
A_Matrix4 Multiply(const A_Matrix4& a, const A_Matrix4& b) {
    A_Matrix4 c{};
    for (int r = 0; r < 4; ++r) {
        for (int col = 0; col < 4; ++col) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += a.mat[r][k] * b.mat[k][col];
            c.mat[r][col] = sum;
        }
    }
    return c;
}

// The property starts with no keys, so ValueAt returns value at every time.
Property MakeProperty(const char* name, AEGP_StreamType type, Value3 value) {
    Property p;
    p.englishName = name;
    p.type = type;
    p.value = value;
    return p;
}

}  // namespace

// --- Shared helpers ------------------------------------------------------------------------------

double Seconds(A_Time time) {
    // A scale of 0 reads as 0 seconds instead of dividing by zero.
    return time.scale == 0 ? 0.0 : static_cast<double>(time.value) / time.scale;
}

// Compares by cross multiplication in 64 bits, where each product of a 32-bit value and a 32-bit
// scale fits. {1, 2} against {2, 4} gives 4 against 4, so the two are equal.
int CompareTimes(A_Time a, A_Time b) {
    const int64_t left = static_cast<int64_t>(a.value) * static_cast<int64_t>(b.scale);
    const int64_t right = static_cast<int64_t>(b.value) * static_cast<int64_t>(a.scale);
    return left < right ? -1 : (left > right ? 1 : 0);
}

A_Time AddTime(A_Time a, A_Time b) {
    return Combine(a, b, 1);
}
A_Time SubtractTime(A_Time a, A_Time b) {
    return Combine(a, b, -1);
}

// Multiplies t by num / den. A negative den moves its sign onto num so the scale stays positive,
// and a den of 0 returns t unchanged. For example, {4, 2} × 3 / 2 gives 12 over 4, which their gcd
// of 4 reduces to {3, 1}; a zero value reduces to {0, 1}.
A_Time ScaleTime(A_Time t, int64_t num, int64_t den) {
    if (t.scale == 0) t = {0, 1};
    if (den < 0) {
        num = -num;
        den = -den;
    }
    if (den == 0) return t;
    // Exact while the result fits; otherwise rounded to the time's own scale.
    int64_t value = static_cast<int64_t>(t.value) * num;
    uint64_t scale = static_cast<uint64_t>(t.scale) * static_cast<uint64_t>(den);
    // Reducing before the range check keeps a result exact whenever the reduced fraction fits,
    // even if the unreduced one would not.
    const uint64_t g = Gcd(static_cast<uint64_t>(value < 0 ? -value : value), scale);
    if (g > 1) {
        value /= static_cast<int64_t>(g);
        scale /= g;
    }
    if (scale <= 0xFFFFFFFFull && value >= INT32_MIN && value <= INT32_MAX) {
        return {static_cast<A_long>(value), static_cast<A_u_long>(scale)};
    }
    const double rounded = std::round(static_cast<double>(t.value) * num / den);
    return {static_cast<A_long>(rounded), t.scale};
}

// Interpolates linearly between the keys around compSeconds, holding the first key's value before
// it and the last key's value after it. Keys must be sorted by time, which InsertKey maintains.
// Keys at 0 s with 0 and at 2 s with 10 give 2.5 at 0.5 s, since f = 0.5 / 2 = 0.25. Two keys at
// the same time give f = 1, the later key's value.
Value3 Property::ValueAt(double compSeconds) const {
    if (keys.empty()) return value;
    if (compSeconds <= Seconds(keys.front().time)) return keys.front().value;
    for (size_t i = 1; i < keys.size(); ++i) {
        const double t1 = Seconds(keys[i].time);
        if (compSeconds <= t1) {
            const double t0 = Seconds(keys[i - 1].time);
            const double f = t1 > t0 ? (compSeconds - t0) / (t1 - t0) : 1.0;
            Value3 v{};
            for (int c = 0; c < 3; ++c) {
                v[c] = keys[i - 1].value[c] + f * (keys[i].value[c] - keys[i - 1].value[c]);
            }
            return v;
        }
    }
    return keys.back().value;
}

// Matches the English name only, ignoring localName, and returns the first match or null.
const Property* EffectInstance::FindParam(std::string_view englishName) const {
    for (const Property& p : params) {
        if (p.englishName == englishName) return &p;
    }
    return nullptr;
}

const Property* Layer::Stream(AEGP_LayerStream which) const {
    // Reuses the non-const switch, which only returns a member's address and changes nothing.
    return const_cast<Layer*>(this)->Stream(which);
}

// Markers are not a Property; they live in Layer::markers. AEGP_LayerStream_MARKER, NONE and any
// other unlisted code therefore give null. ROTATE_Z is covered by the ROTATION case, since both
// are 3.
Property* Layer::Stream(AEGP_LayerStream which) {
    switch (which) {
        case AEGP_LayerStream_ANCHORPOINT:
            return &anchor;
        case AEGP_LayerStream_POSITION:
            return &position;
        case AEGP_LayerStream_SCALE:
            return &scale;
        case AEGP_LayerStream_ROTATION:
            return &rotation;
        case AEGP_LayerStream_OPACITY:
            return &opacity;
        default:
            return nullptr;
    }
}

// Null when no Host exists, which AcquireSuite and ReleaseSuite turn into A_Err_GENERIC.
State* CurrentState() {
    return g_current != nullptr ? &g_current->state() : nullptr;
}

// Raised in the constructor and lowered in the destructor, so the depth drops again however the
// suite function returns.
ServingScope::ServingScope() noexcept {
    ++g_servingDepth;
}
ServingScope::~ServingScope() {
    --g_servingDepth;
}
bool Host::Serving() {
    return g_servingDepth > 0;
}

// --- State -------------------------------------------------------------------------------------

State::State() = default;
State::~State() = default;

// The call is logged and counted before any fault check, so a failed call still shows in CallLog
// and CallCount. currentCall is set first so Bad messages carry its name. The global nth-call
// fault is checked first and returns early, so when it fires the per-name counters for that call
// do not advance. A per-name fault with nth 2 and times 1 fails only the second call of that name,
// while a negative times fails every call from the nth on.
A_Err State::Enter(const char* name) {
    currentCall = name;
    ++callCount;
    ++callCounts[name];
    callLog.emplace_back(name);
    if (globalFaultAt > 0 && ++callsSinceGlobalArm == globalFaultAt) {
        injected.emplace_back(name);
        return globalFaultError;
    }
    for (CallFault& fault : callFaults) {
        if (fault.name != name) continue;
        ++fault.seen;
        if (fault.seen >= fault.nth && (fault.times < 0 || fault.seen < fault.nth + fault.times)) {
            injected.emplace_back(name);
            return fault.error;
        }
    }
    return A_Err_NONE;
}

// Appends the violation under the most recent call name and returns A_Err_PARAMETER, so callers
// can return its result directly.
A_Err State::Bad(const std::string& what) {
    violations.push_back(currentCall + ": " + what);
    return A_Err_PARAMETER;
}

A_Err State::CheckPlugin(AEGP_PluginID id) {
    // Only the id this Host gave the plug-in is accepted; any other id is a violation.
    return id == pluginId ? A_Err_NONE : Bad("unknown plug-in id " + std::to_string(id));
}

Item* State::FindItem(AEGP_ItemH item) {
    return items.Find(item);
}

Item* State::FindComp(AEGP_CompH comp) {
    // Composition handles differ from item handles, so compItems maps each one back to the item
    // AddComp created for it.
    auto it = compItems.find(reinterpret_cast<uintptr_t>(comp));
    return it == compItems.end() ? nullptr : items.Find(it->second);
}

Layer* State::FindLayer(AEGP_LayerH layer) {
    return layers.Find(layer);
}
const Layer* State::FindLayer(AEGP_LayerH layer) const {
    return layers.Find(layer);
}

// Looks up by instance id, not by position in the layer's effect list.
EffectInstance* State::FindEffect(AEGP_LayerH layer, int instanceId) {
    Layer* l = FindLayer(layer);
    if (l == nullptr) return nullptr;
    for (EffectInstance& e : l->effects) {
        if (e.id == instanceId) return &e;
    }
    return nullptr;
}

// A non-negative which names a layer stream. Otherwise the target is parameter param of the effect
// with effectId. An unknown layer or effect, or an out-of-range parameter, yields null rather than
// an error.
Property* State::Resolve(const StreamTarget& target) {
    Layer* layer = FindLayer(target.layer);
    if (layer == nullptr) return nullptr;
    if (target.which >= 0) return layer->Stream(target.which);
    EffectInstance* effect = FindEffect(target.layer, target.effectId);
    if (effect == nullptr || target.param < 0 ||
        target.param >= static_cast<int>(effect->params.size())) {
        return nullptr;
    }
    return &effect->params[static_cast<size_t>(target.param)];
}

A_Time State::LayerToComp(const Layer& layer, A_Time layerTime) const {
    // Composition time = layer time × stretch + start. With start {1, 1} and stretch 2/1, layer
    // time {1, 2} scales to {1, 1} and lands at {2, 1}. CompToLayer undoes it: {2, 1} − {1, 1} =
    // {1, 1}, times 1/2 = {1, 2}.
    return AddTime(ScaleTime(layerTime, layer.stretch.num, layer.stretch.den), layer.start);
}

A_Time State::CompToLayer(const Layer& layer, A_Time compTime) const {
    return ScaleTime(SubtractTime(compTime, layer.start), layer.stretch.den, layer.stretch.num);
}

// Composition-time duration uses the absolute stretch, so a reversed layer still has a positive
// length: 10 s at stretch −1/2 lasts 5 s. An unknown mode returns false and leaves duration
// untouched.
bool State::LayerDuration(const Layer& layer, AEGP_LTimeMode mode, A_Time& duration) const {
    if (mode == AEGP_LTimeMode_LayerTime) {
        duration = layer.duration;
    } else if (mode == AEGP_LTimeMode_CompTime) {
        duration =
            ScaleTime(layer.duration, std::abs(layer.stretch.num), std::abs(layer.stretch.den));
    } else {
        return false;
    }
    return true;
}

// A reversed layer's composition-time in point would be its other end; no test needs it.
bool State::LayerInPoint(const Layer& layer, AEGP_LTimeMode mode, A_Time& inPoint) const {
    if (mode == AEGP_LTimeMode_LayerTime) {
        inPoint = layer.inPoint;
    } else if (mode == AEGP_LTimeMode_CompTime) {
        inPoint = LayerToComp(layer, layer.inPoint);
    } else {
        return false;
    }
    return true;
}

// Layer-mode times go through LayerToComp; an unknown mode returns false without writing compTime.
bool State::ToCompTime(const Layer& layer, AEGP_LTimeMode mode, A_Time time,
                       A_Time& compTime) const {
    if (mode == AEGP_LTimeMode_CompTime) {
        compTime = time;
    } else if (mode == AEGP_LTimeMode_LayerTime) {
        compTime = LayerToComp(layer, time);
    } else {
        return false;
    }
    return true;
}

// Builds scale times rotation in the upper-left 2×2 block, from scale in percent and rotation in
// degrees. The translation row is position minus the anchor mapped by that block, so the anchor
// lands on the position. For example, anchor (50, 50), 100 % scale, no rotation and position (100,
// 100) give translation (50, 50). Only x and y are used. Parents multiply on the right; the depth
// limit of 32 stops a parent cycle from recursing forever, and an unknown parent handle is
// skipped.
A_Matrix4 State::LayerMatrix(const Layer& layer, double compSeconds, int depth) const {
    const Value3 a = layer.anchor.ValueAt(compSeconds);
    const Value3 p = layer.position.ValueAt(compSeconds);
    const Value3 s = layer.scale.ValueAt(compSeconds);
    const double radians = layer.rotation.ValueAt(compSeconds)[0] * kPi / 180.0;
    const double sx = s[0] / 100.0;
    const double sy = s[1] / 100.0;
    const double c = std::cos(radians);
    const double n = std::sin(radians);
    A_Matrix4 m{};
    m.mat[0][0] = sx * c;
    m.mat[0][1] = sx * n;
    m.mat[1][0] = -sy * n;
    m.mat[1][1] = sy * c;
    m.mat[2][2] = 1;
    m.mat[3][0] = -(a[0] * m.mat[0][0] + a[1] * m.mat[1][0]) + p[0];
    m.mat[3][1] = -(a[0] * m.mat[0][1] + a[1] * m.mat[1][1]) + p[1];
    m.mat[3][3] = 1;
    if (layer.parent != nullptr && depth < 32) {
        if (const Layer* parent = FindLayer(layer.parent)) {
            m = Multiply(m, LayerMatrix(*parent, compSeconds, depth + 1));
        }
    }
    return m;
}

// Keeps keys sorted by time. A key at a time equal by value, such as {2, 4} against an existing
// {1, 2}, replaces that key's value instead of adding a second key.
void State::InsertKey(Property& property, A_Time compTime, const Value3& value) {
    auto it = std::find_if(property.keys.begin(), property.keys.end(),
                           [&](const Key& k) { return CompareTimes(k.time, compTime) >= 0; });
    if (it != property.keys.end() && CompareTimes(it->time, compTime) == 0) {
        it->value = value;
    } else {
        property.keys.insert(it, Key{compTime, value});
    }
}

// Returns the marker's index in the sorted list. An existing marker at the same time is kept as it
// is, and a new one starts as a default Marker.
size_t State::InsertMarkerKey(Layer& layer, A_Time compTime) {
    auto it = std::find_if(layer.markers.begin(), layer.markers.end(),
                           [&](const MarkerKey& k) { return CompareTimes(k.time, compTime) >= 0; });
    if (it == layer.markers.end() || CompareTimes(it->time, compTime) != 0) {
        it = layer.markers.insert(it, MarkerKey{compTime, Marker{}});
    }
    return static_cast<size_t>(it - layer.markers.begin());
}

// The returned copy holds the items, their order and every layer. Each layer's content is moved
// out for the copy and moved straight back, so the live layers end as they began.
ProjectSnapshot State::TakeSnapshot() {
    ProjectSnapshot snapshot;
    snapshot.items = items.items;
    snapshot.itemOrder = itemOrder;
    for (auto& [key, layer] : layers.items) {
        // Content can be large (image sequences) and no call changes it: it stays out.
        Content content = std::move(layer.content);
        layer.content = std::monostate{};
        snapshot.layers.emplace(key, layer);
        layer.content = std::move(content);
    }
    return snapshot;
}

// Layers come back from the snapshot with their content taken from the live layer of the same key.
// A layer missing from the live table keeps the empty content the snapshot stored, and layers
// added after the snapshot are dropped. Only layers, items and item order are replaced.
void State::RestoreSnapshot(ProjectSnapshot snapshot) {
    for (auto& [key, layer] : snapshot.layers) {
        auto current = layers.items.find(key);
        if (current != layers.items.end()) layer.content = std::move(current->second.content);
    }
    layers.items = std::move(snapshot.layers);
    items.items = std::move(snapshot.items);
    itemOrder = std::move(snapshot.itemOrder);
}

// --- Host --------------------------------------------------------------------------------------

Host::Host() : state_(std::make_unique<State>()) {
    if (g_current != nullptr) throw std::logic_error("only one simulated host at a time");
    g_current = this;
    State& s = *state_;
    s.host = this;
    s.appBlob = reinterpret_cast<AEGP_PersistentBlobH>(s.NextKey());
    s.windowSystem = InstallWindowSystem(s);
    InstallEffect({"Gaussian Blur",
                   "ADBE Gaussian Blur 2",
                   {{"Layer", "", AEGP_StreamType_LAYER_ID, {}},
                    {"Blurriness", "", AEGP_StreamType_OneD, {}},
                    {"Blur Dimensions", "", AEGP_StreamType_OneD, {1, 0, 0}}}});
    // A corner pin of another name, listed first, so that loose matching shows.
    InstallEffect({"Corner Pin",
                   "ADBE Corner Pin",
                   {{"Layer", "", AEGP_StreamType_LAYER_ID, {}},
                    {"Upper Left", "", AEGP_StreamType_TwoD_SPATIAL, {}},
                    {"Upper Right", "", AEGP_StreamType_TwoD_SPATIAL, {100, 0, 0}},
                    {"Lower Left", "", AEGP_StreamType_TwoD_SPATIAL, {0, 100, 0}},
                    {"Lower Right", "", AEGP_StreamType_TwoD_SPATIAL, {100, 100, 0}}}});
    InstallEffect(PowerPinSpec());
    InstallEffect({"Fill",
                   "ADBE Fill",
                   {{"Layer", "", AEGP_StreamType_LAYER_ID, {}},
                    {"Color", "", AEGP_StreamType_COLOR, {}},
                    {"Opacity", "", AEGP_StreamType_OneD, {100, 0, 0}}}});
}

// The window system is reset while g_current still names this host; only then is the host
// unregistered.
Host::~Host() {
    state_->windowSystem.reset();
    g_current = nullptr;
}

Host* Host::Current() {
    return g_current;
}
SPBasicSuite* Host::BasicSuite() {
    return &g_basicSuite;
}
AEGP_PluginID Host::PluginId() const {
    return state_->pluginId;
}

namespace {

// These helpers serve the test-facing API, which throws std::invalid_argument on an unknown handle
// or a non-composition item instead of recording a violation.
Item& RequireItem(State& s, AEGP_ItemH item) {
    Item* found = s.FindItem(item);
    if (found == nullptr) throw std::invalid_argument("unknown item");
    return *found;
}

Item& RequireComp(State& s, AEGP_ItemH item) {
    Item& found = RequireItem(s, item);
    if (found.type != AEGP_ItemType_COMP) throw std::invalid_argument("not a composition");
    return found;
}

Layer& RequireLayer(State& s, AEGP_LayerH layer) {
    Layer* found = s.FindLayer(layer);
    if (found == nullptr) throw std::invalid_argument("unknown layer");
    return *found;
}

AEGP_ItemH AddItem(State& s, Item item) {
    // The key doubles as the handle, so FindItem can map a handle straight back to its entry;
    // itemOrder keeps creation order.
    const uintptr_t key = s.NextKey();
    item.handle = reinterpret_cast<AEGP_ItemH>(key);
    const AEGP_ItemH handle = s.items.Add(key, std::move(item));
    s.itemOrder.push_back(handle);
    return handle;
}

// Replaces all five transform properties, dropping any keys they had. The anchor defaults to the
// layer's centre and the position to the composition's centre: a 200 × 100 layer in a 1920 × 1080
// composition gets anchor (100, 50) and position (960, 540). Scale's z is fixed at 100.
void ApplyTransform(Layer& layer, const Item& comp, const Transform& t) {
    const Point anchor = t.anchor.value_or(Point{layer.width / 2.0, layer.height / 2.0});
    const Point position = t.position.value_or(Point{comp.width / 2.0, comp.height / 2.0});
    layer.anchor =
        MakeProperty("Anchor Point", AEGP_StreamType_ThreeD_SPATIAL, {anchor.x, anchor.y, 0});
    layer.position =
        MakeProperty("Position", AEGP_StreamType_ThreeD_SPATIAL, {position.x, position.y, 0});
    layer.scale = MakeProperty("Scale", AEGP_StreamType_ThreeD, {t.scale.x, t.scale.y, 100});
    layer.rotation = MakeProperty("Rotation", AEGP_StreamType_OneD, {t.rotation, 0, 0});
    layer.opacity = MakeProperty("Opacity", AEGP_StreamType_OneD, {100, 0, 0});
}

}  // namespace

// The composition gets two keys from NextKey, one for the item and one for the comp handle.
// compItems links them so FindComp can go from comp to item.
AEGP_ItemH Host::AddComp(const CompSpec& spec) {
    State& s = *state_;
    Item item;
    item.type = AEGP_ItemType_COMP;
    item.name = spec.name;
    item.duration = spec.duration;
    item.currentTime = spec.currentTime;
    item.width = spec.width;
    item.height = spec.height;
    item.frameDuration = spec.frameDuration;
    // Without explicit values, the work area starts at 0 on the duration's scale and covers the
    // whole duration.
    item.workAreaStart = spec.workAreaStart.value_or(A_Time{0, spec.duration.scale});
    item.workAreaDuration = spec.workAreaDuration.value_or(spec.duration);
    item.comp = reinterpret_cast<AEGP_CompH>(s.NextKey());
    const AEGP_CompH comp = item.comp;
    const AEGP_ItemH handle = AddItem(s, std::move(item));
    s.compItems[reinterpret_cast<uintptr_t>(comp)] = handle;
    return handle;
}

AEGP_ItemH Host::AddFootage(std::string name, A_Time duration) {
    Item item;
    item.type = AEGP_ItemType_FOOTAGE;
    item.name = std::move(name);
    item.duration = duration;
    return AddItem(*state_, std::move(item));
}

AEGP_ItemH Host::AddFolder(std::string name) {
    Item item;
    item.type = AEGP_ItemType_FOLDER;
    item.name = std::move(name);
    return AddItem(*state_, std::move(item));
}

void Host::SetActiveItem(AEGP_ItemH item) {
    // A null item clears the active item; any other item must exist, or this throws.
    if (item != nullptr) RequireItem(*state_, item);
    state_->activeItem = item;
}

AEGP_CompH Host::CompOf(AEGP_ItemH item) const {
    return RequireComp(*state_, item).comp;
}
const Item& Host::GetItem(AEGP_ItemH item) const {
    return RequireItem(*state_, item);
}

void Host::SetCurrentTime(AEGP_ItemH comp, A_Time time) {
    RequireComp(*state_, comp).currentTime = time;
}

void Host::SetWorkArea(AEGP_ItemH comp, A_Time start, A_Time duration) {
    Item& item = RequireComp(*state_, comp);
    item.workAreaStart = start;
    item.workAreaDuration = duration;
}

void Host::SetCompDuration(AEGP_ItemH comp, A_Time duration) {
    RequireComp(*state_, comp).duration = duration;
}

void Host::SetFrameDuration(AEGP_ItemH comp, A_Time frameDuration) {
    RequireComp(*state_, comp).frameDuration = frameDuration;
}

AEGP_LayerH Host::AddLayer(AEGP_ItemH comp, LayerSpec spec) {
    State& s = *state_;
    Item& item = RequireComp(s, comp);
    Layer layer;
    layer.comp = comp;
    layer.name = spec.name;
    layer.name16 = ToUtf16(spec.name);
    layer.width = spec.width;
    layer.height = spec.height;
    // A zero stretch is refused because CompToLayer scales by den / num, and ScaleTime returns the
    // time unchanged when its denominator is 0. Nothing has been stored yet, so the throw leaves
    // the state as it was.
    if (spec.stretch.num == 0 || spec.stretch.den == 0) {
        throw std::invalid_argument("a stretch of 0");
    }
    layer.start = spec.start;
    layer.stretch = spec.stretch;
    layer.inPoint = spec.inPoint;
    // A duration with scale 0 means none was given, and the layer takes the composition's
    // duration.
    layer.duration = spec.duration.scale == 0 ? item.duration : spec.duration;
    layer.parent = spec.parent;
    layer.content = std::move(spec.content);
    ApplyTransform(layer, item, spec.transform);
    const uintptr_t key = s.NextKey();
    layer.handle = reinterpret_cast<AEGP_LayerH>(key);
    const AEGP_LayerH handle = s.layers.Add(key, std::move(layer));
    item.layers.push_back(handle);
    // Moves the new handle from the back to the front, so layers stay listed newest first.
    std::rotate(item.layers.begin(), item.layers.end() - 1, item.layers.end());
    return handle;
}

const Layer& Host::GetLayer(AEGP_LayerH layer) const {
    return RequireLayer(*state_, layer);
}

std::vector<AEGP_LayerH> Host::Layers(AEGP_ItemH comp) const {
    return RequireComp(*state_, comp).layers;
}

// Returns the first layer, in that newest-first order, whose name matches exactly, or null.
AEGP_LayerH Host::FindLayer(AEGP_ItemH comp, std::string_view name) const {
    for (AEGP_LayerH layer : RequireComp(*state_, comp).layers) {
        if (RequireLayer(*state_, layer).name == name) return layer;
    }
    return nullptr;
}

void Host::SetParent(AEGP_LayerH layer, AEGP_LayerH parent) {
    // A null parent removes the parent, and a non-null one must exist. Cycles are not checked
    // here; LayerMatrix stops after 32 levels.
    if (parent != nullptr) RequireLayer(*state_, parent);
    RequireLayer(*state_, layer).parent = parent;
}

void Host::SetTransform(AEGP_LayerH layer, const Transform& transform) {
    Layer& l = RequireLayer(*state_, layer);
    ApplyTransform(l, RequireComp(*state_, l.comp), transform);
}

// Clears the keys, then inserts through InsertKey. Keys given in any order end up sorted, keys at
// an equal time collapse to the last one given, and their times are read as composition times.
void Host::SetKeys(AEGP_LayerH layer, AEGP_LayerStream which, std::vector<Key> keys) {
    Property* p = RequireLayer(*state_, layer).Stream(which);
    if (p == nullptr) throw std::invalid_argument("no such layer stream");
    p->keys.clear();
    for (const Key& k : keys) state_->InsertKey(*p, k.time, k.value);
}

A_Matrix4 Host::LayerToWorld(AEGP_LayerH layer, A_Time compTime) const {
    return state_->LayerMatrix(RequireLayer(*state_, layer), Seconds(compTime));
}

void Host::Select(AEGP_ItemH comp, const std::vector<AEGP_LayerH>& layers) {
    Item& item = RequireComp(*state_, comp);
    item.selection.clear();
    for (AEGP_LayerH layer : layers) {
        RequireLayer(*state_, layer);
        AEGP_CollectionItemV2 entry{};
        entry.type = AEGP_CollectionItemType_LAYER;
        entry.u.layer.layerH = layer;
        item.selection.push_back(entry);
    }
}

const std::vector<AEGP_CollectionItemV2>& Host::Selection(AEGP_ItemH comp) const {
    return RequireComp(*state_, comp).selection;
}

// Returned by value, so a caller can alter a copy before passing it to InstallEffect without
// touching the spec the constructor installed.
EffectSpec Host::PowerPinSpec() {
    return {"CC Power Pin",
            "CC Power Pin",
            {{"Layer", "", AEGP_StreamType_LAYER_ID, {}},
             {"Top Left", "", AEGP_StreamType_TwoD_SPATIAL, {0, 0, 0}},
             {"Top Right", "", AEGP_StreamType_TwoD_SPATIAL, {100, 0, 0}},
             {"Bottom Left", "", AEGP_StreamType_TwoD_SPATIAL, {0, 100, 0}},
             {"Bottom Right", "", AEGP_StreamType_TwoD_SPATIAL, {100, 100, 0}},
             {"Perspective", "", AEGP_StreamType_OneD, {0, 0, 0}},
             {"Unstretch", "", AEGP_StreamType_OneD, {0, 0, 0}},
             {"Expansion (%)", "", AEGP_StreamType_OneD, {0, 0, 0}}}};
}

// Keys start at nextInstalledKey and step by 7. Installing the same spec twice gives two entries,
// and FindInstalledEffect returns the earlier one.
AEGP_InstalledEffectKey Host::InstallEffect(EffectSpec spec) {
    State& s = *state_;
    const AEGP_InstalledEffectKey key = s.nextInstalledKey;
    s.nextInstalledKey += 7;  // not an index, so that a key taken for one shows
    s.installed.push_back({key, std::move(spec)});
    return key;
}

void Host::ClearInstalledEffects() {
    state_->installed.clear();
}

// Matches the display name only and returns kNoInstalledEffect when nothing matches, including
// after ClearInstalledEffects.
AEGP_InstalledEffectKey Host::FindInstalledEffect(std::string_view displayName) const {
    for (const InstalledEffect& e : state_->installed) {
        if (e.spec.displayName == displayName) return e.key;
    }
    return kNoInstalledEffect;
}

// Copies the installed spec into a new instance with its own id from nextEffectId, and each
// parameter becomes a Property with no keys. Returns the new id, or 0 when no installed effect has
// the key, which AddEffect turns into an exception.
int ApplyInstalledEffect(State& s, Layer& layer, AEGP_InstalledEffectKey key) {
    for (const InstalledEffect& e : s.installed) {
        if (e.key != key) continue;
        EffectInstance instance;
        instance.id = s.nextEffectId++;
        instance.key = key;
        instance.displayName = e.spec.displayName;
        instance.matchName = e.spec.matchName;
        for (const EffectParamSpec& p : e.spec.params) {
            Property property;
            property.englishName = p.englishName;
            property.localName = p.localName;
            property.type = p.type;
            property.value = p.value;
            instance.params.push_back(std::move(property));
        }
        layer.effects.push_back(std::move(instance));
        return layer.effects.back().id;
    }
    return 0;
}

int Host::AddEffect(AEGP_LayerH layer, AEGP_InstalledEffectKey key) {
    Layer& l = RequireLayer(*state_, layer);
    if (ApplyInstalledEffect(*state_, l, key) == 0) {
        throw std::invalid_argument("effect not installed");
    }
    // Returns the instance's position in the layer's effect list, not its id.
    return static_cast<int>(l.effects.size()) - 1;
}

const std::vector<EffectInstance>& Host::Effects(AEGP_LayerH layer) const {
    return RequireLayer(*state_, layer).effects;
}

void Host::SetPref(const std::string& section, const std::string& key, const std::string& value) {
    // SetPref and RemovePref change the store directly and add nothing to PrefWrites. RemovePref
    // on an unknown section leaves an empty section behind.
    state_->prefs[section][key] = value;
}

void Host::RemovePref(const std::string& section, const std::string& key) {
    state_->prefs[section].erase(key);
}

std::optional<std::string> Host::Pref(const std::string& section, const std::string& key) const {
    // Uses find at both levels, so reading never creates a section.
    auto s = state_->prefs.find(section);
    if (s == state_->prefs.end()) return std::nullopt;
    auto k = s->second.find(key);
    if (k == s->second.end()) return std::nullopt;
    return k->second;
}

const std::vector<PrefWrite>& Host::PrefWrites() const {
    return state_->prefWrites;
}
void Host::SetLanguage(std::string tag) {
    state_->language = std::move(tag);
}

void Host::SetScriptEngine(bool available, A_Err error) {
    state_->scriptAvailable = available;
    state_->scriptError = error;
}

void Host::SetScriptResult(std::optional<std::string> result) {
    state_->scriptResult = std::move(result);
}

const std::vector<std::string>& Host::Scripts() const {
    return state_->scripts;
}
const std::vector<AlertRecord>& Host::Alerts() const {
    return state_->alerts;
}
const std::vector<std::u16string>& Host::InfoMessages() const {
    return state_->infoMessages;
}
const std::vector<UndoGroupRecord>& Host::UndoGroups() const {
    return state_->undoGroups;
}
int Host::OpenUndoGroups() const {
    return static_cast<int>(state_->openUndo.size());
}

// Refuses while an undo group is open or when nothing is stacked. Otherwise it restores the most
// recent snapshot and drops it, so repeated calls step back in reverse order.
bool Host::Undo() {
    State& s = *state_;
    if (!s.openUndo.empty() || s.undoStack.empty()) return false;
    ProjectSnapshot snapshot = std::move(s.undoStack.back());
    s.undoStack.pop_back();
    s.RestoreSnapshot(std::move(snapshot));
    return true;
}

void Host::SetMarkers(AEGP_LayerH layer, std::vector<MarkerKey> markers) {
    Layer& l = RequireLayer(*state_, layer);
    l.markers.clear();
    // Inserted one by one through InsertMarkerKey, so markers end sorted, and a later marker at an
    // equal time overwrites an earlier one's content.
    for (MarkerKey& key : markers) {
        const size_t index = state_->InsertMarkerKey(l, key.time);
        l.markers[index].marker = std::move(key.marker);
    }
}
void Host::CancelProgressAt(int update) {
    state_->cancelAt = update;
}

void Host::OnProgressUpdate(std::function<void(Host&, A_long, A_long)> callback) {
    state_->progressCallback = std::move(callback);
}

const std::vector<ProgressRecord>& Host::ProgressDialogs() const {
    return state_->progressRecords;
}

void Host::SetRenderOutcome(RenderOutcome outcome) {
    // Every layer and time gets the same outcome.
    state_->renderOutcome = [outcome](AEGP_LayerH, A_Time) { return outcome; };
}

void Host::SetRenderOutcome(std::function<RenderOutcome(AEGP_LayerH, A_Time)> decide) {
    state_->renderOutcome = std::move(decide);
}

void Host::SetRowPadding(int bytes) {
    // Negative padding is stored as 0.
    state_->rowPadding = std::max(0, bytes);
}

void Host::SetRenderDefaults(AEGP_WorldType type, A_short downsample) {
    state_->defaultWorldType = type;
    state_->defaultDownsample = downsample;
}

const std::vector<RenderRecord>& Host::Renders() const {
    return state_->renders;
}

A_Err Host::LoadPlugin(AEGP_PluginInitFuncPrototype* entry) {
    if (entry == nullptr) return A_Err_PARAMETER;
    // A fresh key is placed in the refcon before the entry point runs, and the plug-in may
    // overwrite it. The entry point's error is returned unchanged.
    state_->pluginRefcon = reinterpret_cast<AEGP_GlobalRefcon>(state_->NextKey());
    return entry(&g_basicSuite, 1, 0, state_->pluginId, &state_->pluginRefcon);
}

AEGP_GlobalRefcon Host::PluginRefcon() const {
    return state_->pluginRefcon;
}

// Runs all BeforeAE hooks, then all AfterAE hooks, each group in registration order. Hooks for
// other commands are skipped unless registered for AEGP_Command_ALL. Each hook sees the handled
// flag left by the one before, and may set or clear it; a hook that does not write it keeps it.
// Only the first non-NONE error is kept, so errors NONE then A_Err_PARAMETER give A_Err_PARAMETER
// whatever later hooks return.
CommandResult Host::RunCommand(AEGP_Command command) {
    CommandResult result;
    // A copy: a hook may register more hooks while it runs.
    const std::vector<CommandHookRecord> hooks = state_->commandHooks;
    for (AEGP_HookPriority priority : {AEGP_HP_BeforeAE, AEGP_HP_AfterAE}) {
        for (const CommandHookRecord& hook : hooks) {
            if (hook.priority != priority) continue;
            if (hook.command != AEGP_Command_ALL && hook.command != command) continue;
            A_Boolean handled = result.handled ? 1 : 0;
            const A_Err err = hook.hook(state_->pluginRefcon, hook.refcon, command, priority,
                                        result.handled ? 1 : 0, &handled);
            if (result.err == A_Err_NONE) result.err = err;
            result.handled = handled != 0;
        }
    }
    return result;
}

A_Err Host::UpdateMenus(AEGP_WindowType activeWindow) {
    A_Err first = A_Err_NONE;
    // Copied for the same reason as in RunCommand. Every hook runs even after one fails, and the
    // first error is returned.
    const std::vector<UpdateMenuHookRecord> hooks = state_->updateMenuHooks;
    for (const UpdateMenuHookRecord& hook : hooks) {
        const A_Err err = hook.hook(state_->pluginRefcon, hook.refcon, activeWindow);
        if (first == A_Err_NONE) first = err;
    }
    return first;
}

const std::vector<MenuItem>& Host::MenuItems() const {
    return state_->menuItems;
}

const MenuItem* Host::FindMenuItem(std::string_view name) const {
    for (const MenuItem& item : state_->menuItems) {
        if (item.name == name) return &item;
    }
    return nullptr;
}

const std::vector<CommandHookRecord>& Host::CommandHooks() const {
    return state_->commandHooks;
}

const std::vector<UpdateMenuHookRecord>& Host::UpdateMenuHooks() const {
    return state_->updateMenuHooks;
}

void Host::FailCall(const std::string& name, A_Err error, long nth, long times) {
    // An nth below 1 is raised to 1, and the seen counter starts at 0. A negative times keeps
    // failing every call from the nth on.
    state_->callFaults.push_back({name, error, std::max(1L, nth), times, 0});
}

// Resets the counter, so k counts calls made from now on. A k of 0 or less leaves nothing armed,
// since Enter only acts on positive values.
void Host::FailNthCall(long k, A_Err error) {
    state_->globalFaultAt = k;
    state_->globalFaultError = error;
    state_->callsSinceGlobalArm = 0;
}

void Host::WithholdSuite(const std::string& name, A_long version) {
    // A version of 0 withholds every version of the name.
    state_->withheld.emplace_back(name, version);
}

void Host::FailNthAcquire(long k) {
    state_->acquireFaultAt = k;
    state_->acquiresSinceArm = 0;
}

// Disarms every fault but keeps the InjectedFaults log and all call counters.
void Host::ClearFaults() {
    State& s = *state_;
    s.callFaults.clear();
    s.globalFaultAt = 0;
    s.withheld.clear();
    s.acquireFaultAt = 0;
}

const std::vector<std::string>& Host::CallLog() const {
    return state_->callLog;
}
void Host::ClearCallLog() {
    // Only the log is cleared; CallCount and the per-name counts keep their totals.
    state_->callLog.clear();
}
long Host::CallCount() const {
    return state_->callCount;
}

long Host::CallCount(std::string_view name) const {
    auto it = state_->callCounts.find(name);
    return it == state_->callCounts.end() ? 0 : it->second;
}

const std::vector<std::string>& Host::InjectedFaults() const {
    return state_->injected;
}
const std::vector<std::string>& Host::Violations() const {
    return state_->violations;
}

// Lists each handle table by its kind only when it still holds entries. It adds stream values,
// open undo groups and every suite with acquires not yet released. An empty map means none of
// these is still held.
std::map<std::string, long> Host::Outstanding() const {
    const State& s = *state_;
    std::map<std::string, long> open;
    auto count = [&](const auto& table) {
        if (!table.items.empty()) open[table.kind] = static_cast<long>(table.items.size());
    };
    count(s.renderOptions);
    count(s.receipts);
    count(s.worlds);
    count(s.streams);
    count(s.effects);
    count(s.collections);
    count(s.memory);
    count(s.keyBatches);
    count(s.dialogs);
    count(s.markerValues);
    if (!s.streamValues.empty()) open["stream value"] = static_cast<long>(s.streamValues.size());
    if (!s.openUndo.empty()) open["undo group"] = static_cast<long>(s.openUndo.size());
    for (const auto& [suite, n] : s.acquiredSuites) {
        open["suite " + suite.first + " " + std::to_string(suite.second)] = n;
    }
    return open;
}

}  // namespace tfx::sim
