// Suites are acquired once per scope on first use and each released once when the scope ends;
// a suite the host cannot give travels as the integer 516.
#include "plugin/host/suite_scope.h"

#include <gtest/gtest.h>

#include "host_fixture.h"

namespace tfx {
namespace {

using test::HostTest;

// A suite's slot is its place in the list; one listed twice or not at all gets none, so Get stops
// the build instead of handing one suite's table out as another's.
static_assert(SuiteList<AEGP_ItemSuite8, AEGP_CompSuite10>::SlotOf<AEGP_CompSuite10>() == 1);
static_assert(SuiteList<AEGP_ItemSuite8, AEGP_ItemSuite8>::SlotOf<AEGP_ItemSuite8>() == -1);
static_assert(SuiteList<AEGP_ItemSuite8>::SlotOf<AEGP_CompSuite10>() == -1);
static_assert(HeldSuites::SlotOf<AEGP_StreamSuite2>() != HeldSuites::SlotOf<AEGP_StreamSuite4>());

TEST(SuiteScope, NoBasicSuiteThrows516) {
    try {
        SuiteScope scope(nullptr);
        ADD_FAILURE() << "no exception";
    } catch (A_Err err) {
        EXPECT_EQ(err, 516);
    }
}

TEST_F(HostTest, DefaultScopeUsesTheStoredBasicSuite) {
    Globals().basicSuite = nullptr;
    EXPECT_THROW(SuiteScope{}, A_Err);
}

TEST_F(HostTest, EachSuiteIsAcquiredOnceAndReleasedOnce) {
    {
        SuiteScope scope;
        const AEGP_ItemSuite8* first = &scope.Get<AEGP_ItemSuite8>();
        EXPECT_EQ(&scope.Get<AEGP_ItemSuite8>(), first);
        scope.Get<AEGP_StreamSuite2>();
        scope.Get<AEGP_StreamSuite4>();  // same name, other version: its own slot
        scope.Get<PFAppSuite6>();
        const auto open = host().Outstanding();
        EXPECT_EQ(open.size(), 4u) << test::Describe(open);
        for (const auto& [suite, count] : open) EXPECT_EQ(count, 1) << suite;
    }
    EXPECT_TRUE(host().Outstanding().empty()) << test::Describe(host().Outstanding());
}

TEST_F(HostTest, ReleaseAllLetsTheScopeAcquireAgain) {
    SuiteScope scope;
    scope.Get<AEGP_LayerSuite8>();
    scope.ReleaseAll();
    EXPECT_TRUE(host().Outstanding().empty());
    scope.Get<AEGP_LayerSuite8>();
    EXPECT_EQ(host().Outstanding().size(), 1u);
}

TEST_F(HostTest, AWithheldSuiteThrowsAndTheOthersAreStillReleased) {
    host().WithholdSuite(kAEGPRenderSuite);
    {
        SuiteScope scope;
        scope.Get<AEGP_WorldSuite3>();
        try {
            scope.Get<AEGP_RenderSuite5>();
            ADD_FAILURE() << "no exception";
        } catch (A_Err err) {
            EXPECT_EQ(err, kMissingSuiteError);
        }
        // A failed acquisition is not remembered: the next try asks the host again.
        host().ClearFaults();
        EXPECT_NO_THROW(scope.Get<AEGP_RenderSuite5>());
    }
}

TEST_F(HostTest, AFailedAcquisitionThrows) {
    host().FailNthAcquire(1);
    SuiteScope scope;
    EXPECT_THROW(scope.Get<AEGP_EffectSuite4>(), A_Err);
}

}  // namespace
}  // namespace tfx
