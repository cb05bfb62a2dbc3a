// Every table the simulated host hands out is complete, and a call through a slot the host does not
// implement fails and is recorded instead of landing in another function.

#include <gtest/gtest.h>

#include <cstring>

#include "sim/host.h"
#include "sim/unimplemented.h"
#include "sim_fixture.h"

namespace tfx::sim {
namespace {

// One row to check: the suite name and version to acquire, and the byte size of the function table
// that version declares, which bounds the slot check.
struct Served {
    const char* name;
    A_long version;
    size_t size;
};

// Acquires each listed suite version from a fresh Host, checks that every slot of its table is
// set, and releases it. No acquire or release may add a violation.
TEST(SimSuiteTables, EverySlotOfEveryServedTableIsFilled) {
    const Served served[] = {
        {kAEGPCommandSuite, kAEGPCommandSuiteVersion1, sizeof(AEGP_CommandSuite1)},
        {kAEGPRegisterSuite, kAEGPRegisterSuiteVersion5, sizeof(AEGP_RegisterSuite5)},
        {kAEGPPersistentDataSuite, kAEGPPersistentDataSuiteVersion3,
         sizeof(AEGP_PersistentDataSuite3)},
        {kAEGPUtilitySuite, kAEGPUtilitySuiteVersion6, sizeof(AEGP_UtilitySuite6)},
        {kAEGPMemorySuite, kAEGPMemorySuiteVersion1, sizeof(AEGP_MemorySuite1)},
        {kPFAppSuite, kPFAppSuiteVersion6, sizeof(PFAppSuite6)},
        {kAEGPItemSuite, kAEGPItemSuiteVersion8, sizeof(AEGP_ItemSuite8)},
        {kAEGPCompSuite, kAEGPCompSuiteVersion10, sizeof(AEGP_CompSuite10)},
        {kAEGPCollectionSuite, kAEGPCollectionSuiteVersion2, sizeof(AEGP_CollectionSuite2)},
        {kAEGPLayerSuite, kAEGPLayerSuiteVersion8, sizeof(AEGP_LayerSuite8)},
        {kAEGPLayerRenderOptionsSuite, kAEGPLayerRenderOptionsSuiteVersion2,
         sizeof(AEGP_LayerRenderOptionsSuite2)},
        {kAEGPRenderSuite, kAEGPRenderSuiteVersion5, sizeof(AEGP_RenderSuite5)},
        {kAEGPWorldSuite, kAEGPWorldSuiteVersion3, sizeof(AEGP_WorldSuite3)},
        {kAEGPStreamSuite, kAEGPStreamSuiteVersion2, sizeof(AEGP_StreamSuite2)},
        {kAEGPStreamSuite, kAEGPStreamSuiteVersion4, sizeof(AEGP_StreamSuite4)},
        {kAEGPKeyframeSuite, kAEGPKeyframeSuiteVersion4, sizeof(AEGP_KeyframeSuite4)},
        {kAEGPEffectSuite, kAEGPEffectSuiteVersion4, sizeof(AEGP_EffectSuite4)},
        {kAEGPMarkerSuite, kAEGPMarkerSuiteVersion3, sizeof(AEGP_MarkerSuite3)},
        {kSPBasicSuite, kSPBasicSuiteVersion, sizeof(SPBasicSuite)},
    };
    Host host;
    for (const Served& s : served) {
        const void* table = nullptr;
        ASSERT_EQ(host.BasicSuite()->AcquireSuite(s.name, s.version, &table), A_Err_NONE)
            << s.name << " " << s.version;
        // AllSlotsFilled receives the table and its declared byte size; the failure message names
        // the suite and version of the row.
        EXPECT_TRUE(AllSlotsFilled(table, s.size)) << s.name << " " << s.version;
        host.BasicSuite()->ReleaseSuite(s.name, s.version);
    }
    EXPECT_TRUE(host.Violations().empty());
}

// A slot the host does not implement still answers: it returns an error, leaves first null, and
// records exactly one violation whose text names the called function.
TEST(SimSuiteTables, UnimplementedSlotFailsAndIsRecorded) {
    Host host;
    const auto* items = Acquire<AEGP_ItemSuite8>(host, kAEGPItemSuite, kAEGPItemSuiteVersion8);
    ASSERT_NE(items, nullptr);
    AEGP_ItemH first = nullptr;
    EXPECT_NE(items->AEGP_GetFirstProjItem(nullptr, &first), A_Err_NONE);
    EXPECT_EQ(first, nullptr);
    ASSERT_EQ(host.Violations().size(), 1u);
    EXPECT_NE(host.Violations()[0].find("AEGP_GetFirstProjItem"), std::string::npos);
    host.BasicSuite()->ReleaseSuite(kAEGPItemSuite, kAEGPItemSuiteVersion8);
}

// The host writes exactly the declared width through an out-pointer; bytes past it stay as they
// were.
TEST(SimSuiteTables, OutPointerWritesOnlyTheDeclaredWidth) {
    Host host;
    const auto* items = Acquire<AEGP_ItemSuite8>(host, kAEGPItemSuite, kAEGPItemSuiteVersion8);
    ASSERT_NE(items, nullptr);
    // A new comp made the active item gives AEGP_GetItemType an item whose type is known to be a
    // comp.
    host.SetActiveItem(host.AddComp({}));
    AEGP_ItemH active = nullptr;
    ASSERT_EQ(items->AEGP_GetActiveItem(&active), A_Err_NONE);

    // An 8-aligned buffer wider than AEGP_ItemType is filled with one marker byte; after the call,
    // only the first sizeof(AEGP_ItemType) bytes may differ from it.
    alignas(8) unsigned char bytes[8];
    std::memset(bytes, 0xA5, sizeof bytes);
    ASSERT_EQ(items->AEGP_GetItemType(active, reinterpret_cast<AEGP_ItemType*>(bytes)), A_Err_NONE);
    AEGP_ItemType type = 0;
    // memcpy reads the type back without accessing the byte buffer as another type.
    std::memcpy(&type, bytes, sizeof type);
    EXPECT_EQ(type, AEGP_ItemType_COMP);
    for (size_t i = sizeof(AEGP_ItemType); i < sizeof bytes; ++i) EXPECT_EQ(bytes[i], 0xA5) << i;
    host.BasicSuite()->ReleaseSuite(kAEGPItemSuite, kAEGPItemSuiteVersion8);
}

}  // namespace
}  // namespace tfx::sim
