// ReadIntSetting against a preferences suite that answers whatever the fuzzer says: any existence
// answer, any error, any value text up to the full buffer, terminated or not.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "plugin/host/settings.h"
#include <fuzzer/FuzzedDataProvider.h>

namespace {

struct FakePrefs {
    A_Err existsErr = A_Err_NONE;
    bool exists = true;
    A_Err getErr = A_Err_NONE;
    bool terminate = true;
    std::string value;
    A_u_long lastBufferSize = 0;
};

FakePrefs g_prefs;

A_Err GetApplicationBlob(AEGP_PersistentBlobH* blob) {
    *blob = reinterpret_cast<AEGP_PersistentBlobH>(&g_prefs);
    return A_Err_NONE;
}

A_Err DoesKeyExist(AEGP_PersistentBlobH, const A_char*, const A_char*, A_Boolean* exists) {
    if (g_prefs.existsErr != A_Err_NONE) return g_prefs.existsErr;
    *exists = g_prefs.exists ? 1 : 0;
    return A_Err_NONE;
}

// Writes within the size it is given, as a host does, but not always a terminator.
A_Err GetString(AEGP_PersistentBlobH, const A_char*, const A_char*, const A_char*, A_u_long size,
                A_char* buffer, A_u_long* actual) {
    g_prefs.lastBufferSize = size;
    if (g_prefs.getErr != A_Err_NONE) return g_prefs.getErr;
    if (size == 0) return A_Err_NONE;
    const size_t room = g_prefs.terminate ? size - 1 : size;
    const size_t n = g_prefs.value.size() < room ? g_prefs.value.size() : room;
    std::memcpy(buffer, g_prefs.value.data(), n);
    if (g_prefs.terminate) buffer[n] = '\0';
    if (actual != nullptr) *actual = static_cast<A_u_long>(g_prefs.value.size() + 1);
    return A_Err_NONE;
}

A_Err SetString(AEGP_PersistentBlobH, const A_char*, const A_char*, const A_char*) {
    return A_Err_NONE;
}

// Only the calls ReadIntSetting may make; any other slot is null and would crash the target.
const AEGP_PersistentDataSuite3 kSuite = [] {
    AEGP_PersistentDataSuite3 suite{};
    suite.AEGP_GetApplicationBlob = GetApplicationBlob;
    suite.AEGP_DoesKeyExist = DoesKeyExist;
    suite.AEGP_GetString = GetString;
    suite.AEGP_SetString = SetString;
    return suite;
}();

// What the value should read as: strtol's rules over what a 32-byte read keeps, saturated to
// 32 bits, then clamped; the current value when nothing usable is there.
int Expected(int current, int minimum, int maximum) {
    if (g_prefs.existsErr == A_Err_NONE && !g_prefs.exists) return current;
    if (g_prefs.getErr != A_Err_NONE) return current;
    char kept[32] = {};
    std::memcpy(kept, g_prefs.value.data(), g_prefs.value.size() < 31 ? g_prefs.value.size() : 31);
    if (kept[0] == '\0') return current;
    char* end = nullptr;
    long long parsed = std::strtoll(kept, &end, 10);
    if (end == kept) return current;
    if (parsed > INT_MAX) parsed = INT_MAX;
    if (parsed < INT_MIN) parsed = INT_MIN;
    if (parsed < minimum) return minimum;
    if (parsed > maximum) return maximum;
    return static_cast<int>(parsed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    g_prefs = FakePrefs{};
    g_prefs.existsErr = in.ConsumeIntegralInRange<int>(0, 3) == 0 ? A_Err_GENERIC : A_Err_NONE;
    g_prefs.exists = in.ConsumeIntegralInRange<int>(0, 7) != 0;
    g_prefs.getErr = in.ConsumeIntegralInRange<int>(0, 7) == 0 ? A_Err_GENERIC : A_Err_NONE;
    g_prefs.terminate = in.ConsumeBool();
    int minimum = in.ConsumeIntegral<int>();
    int maximum = in.ConsumeIntegral<int>();
    if (minimum > maximum) std::swap(minimum, maximum);
    if (in.ConsumeBool()) {  // mostly the ranges the settings use
        minimum = in.ConsumeIntegralInRange<int>(-90, 1);
        maximum = in.ConsumeIntegralInRange<int>(1, 255);
    }
    const int current = in.ConsumeIntegralInRange<int>(minimum, maximum);
    g_prefs.value = in.ConsumeRemainingBytesAsString();

    const int result = tfx::ReadIntSetting(kSuite, reinterpret_cast<AEGP_PersistentBlobH>(&g_prefs),
                                           "AlphaThreshold", current, minimum, maximum);
    FUZZ_CHECK(result == current || (result >= minimum && result <= maximum));
    FUZZ_CHECK(result == Expected(current, minimum, maximum));
    if (g_prefs.lastBufferSize != 0) FUZZ_CHECK(g_prefs.lastBufferSize == 32);
    return 0;
}
