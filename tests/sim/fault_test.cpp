// Fault injection, the call log and handle accounting.

#include "sim_fixture.h"

namespace tfx::sim {
namespace {

// Shows that a named fault counts invocations from the moment it is armed, not from the first call
// the host ever saw, and that the host's call count includes failed calls.
TEST_F(SimTest, NamedCallFailsAtItsNthInvocationFromArming) {
    MakeScene();
    AEGP_ItemH active = nullptr;
    ASSERT_EQ(item->AEGP_GetActiveItem(&active), A_Err_NONE);
    // One call came before arming, so from here the 2nd and 3rd calls return 42 and the 4th
    // succeeds again, which gives {0, 42, 42, 0} below.
    host.FailCall("AEGP_GetActiveItem", 42, 2, 2);
    std::vector<A_Err> results;
    for (int i = 0; i < 4; ++i) {
        active = nullptr;
        results.push_back(item->AEGP_GetActiveItem(&active));
    }
    EXPECT_EQ(results, (std::vector<A_Err>{0, 42, 42, 0}));
    EXPECT_EQ(host.InjectedFaults().size(), 2u);
    // One call before arming plus four after it makes 5; the two injected failures are counted
    // too.
    EXPECT_EQ(host.CallCount("AEGP_GetActiveItem"), 5);
}

TEST_F(SimTest, FailedCallChangesNothing) {
    MakeScene();
    host.FailCall("AEGP_GetActiveItem", 7);
    // A non-null sentinel, so the check below can see that a refused call writes nothing to its
    // output.
    AEGP_ItemH active = reinterpret_cast<AEGP_ItemH>(0x1);
    EXPECT_EQ(item->AEGP_GetActiveItem(&active), 7);
    EXPECT_EQ(active, reinterpret_cast<AEGP_ItemH>(0x1));
}

TEST_F(SimTest, GlobalCounterFailsTheKthCallWhateverItsName) {
    MakeScene();
    // Emptied so that the log checked below holds only the three calls this test makes.
    host.ClearCallLog();
    host.FailNthCall(2, 9);
    AEGP_ItemH active = nullptr;
    AEGP_ItemType type = 0;
    EXPECT_EQ(item->AEGP_GetActiveItem(&active), A_Err_NONE);
    // The same arguments succeed on the next line, so error 9 here comes from the global counter
    // alone, and that counter fires just once.
    EXPECT_EQ(item->AEGP_GetItemType(active, &type), 9);
    EXPECT_EQ(item->AEGP_GetItemType(active, &type), A_Err_NONE);
    EXPECT_EQ(host.CallLog(), (std::vector<std::string>{"AEGP_GetActiveItem", "AEGP_GetItemType",
                                                        "AEGP_GetItemType"}));
    EXPECT_EQ(host.InjectedFaults(), (std::vector<std::string>{"AEGP_GetItemType"}));
}

TEST(SimSuites, WithheldAndFailedAcquisitions) {
    Host host;
    const void* suite = nullptr;
    SPBasicSuite* basic = host.BasicSuite();
    // Only version 9 is withheld; version 7 of the same suite is still served.
    host.WithholdSuite(kAEGPStreamSuite, 9);
    EXPECT_NE(basic->AcquireSuite(kAEGPStreamSuite, 9, &suite), A_Err_NONE);
    EXPECT_EQ(suite, nullptr);
    EXPECT_EQ(basic->AcquireSuite(kAEGPStreamSuite, 7, &suite), A_Err_NONE);
    EXPECT_NE(suite, nullptr);
    // A version the host does not serve.
    EXPECT_NE(basic->AcquireSuite(kAEGPItemSuite, 9, &suite), A_Err_NONE);

    // Counted from arming: the first acquisition after it succeeds, the second fails and the third
    // succeeds. The failed one leaves no open suite behind, hence the count of 2 below.
    host.FailNthAcquire(2);
    EXPECT_EQ(basic->AcquireSuite(kAEGPItemSuite, 13, &suite), A_Err_NONE);
    EXPECT_NE(basic->AcquireSuite(kAEGPItemSuite, 13, &suite), A_Err_NONE);
    EXPECT_EQ(basic->AcquireSuite(kAEGPItemSuite, 13, &suite), A_Err_NONE);

    EXPECT_EQ(host.Outstanding(), (std::map<std::string, long>{{"suite AEGP Item Suite 13", 2},
                                                               {"suite AEGP Stream Suite 7", 1}}));
    basic->ReleaseSuite(kAEGPItemSuite, 13);
    basic->ReleaseSuite(kAEGPItemSuite, 13);
    basic->ReleaseSuite(kAEGPStreamSuite, 7);
    EXPECT_TRUE(host.Outstanding().empty());
    EXPECT_NE(basic->ReleaseSuite(kAEGPStreamSuite, 7), A_Err_NONE);  // once too often
    // Only the surplus release is recorded; the refused acquisitions above are not violations.
    EXPECT_EQ(host.Violations().size(), 1u);
}

TEST_F(SimTest, OutstandingListsOpenHandlesByKind) {
    AEGP_LayerH a = MakeScene();
    AEGP_StreamRefH s1 = nullptr, s2 = nullptr;
    AEGP_LayerRenderOptionsH opts = nullptr;
    ASSERT_EQ(stream->AEGP_GetNewLayerStream(host.PluginId(), a, AEGP_LayerStream_POSITION, &s1),
              A_Err_NONE);
    ASSERT_EQ(stream->AEGP_GetNewLayerStream(host.PluginId(), a, AEGP_LayerStream_POSITION, &s2),
              A_Err_NONE);
    ASSERT_EQ(options->AEGP_NewFromLayer(host.PluginId(), a, &opts), A_Err_NONE);
    ASSERT_EQ(util->AEGP_StartUndoGroup("Tetrafix"), A_Err_NONE);
    auto open = host.Outstanding();
    EXPECT_EQ(open["stream"], 2);
    EXPECT_EQ(open["render options"], 1);
    EXPECT_EQ(open["undo group"], 1);

    stream->AEGP_DisposeStream(s1);
    stream->AEGP_DisposeStream(s2);
    options->AEGP_Dispose(opts);
    util->AEGP_EndUndoGroup();
    EXPECT_NE(stream->AEGP_DisposeStream(s1), A_Err_NONE);  // a stale handle is recognised
    EXPECT_EQ(host.Violations().size(), 1u);
    open = host.Outstanding();
    // A kind with nothing open is absent from the map, so count is used here; unlike operator[],
    // it inserts no entry.
    for (const char* kind : {"stream", "render options", "undo group"})
        EXPECT_EQ(open.count(kind), 0u);
}

TEST_F(SimTest, WrongPluginIdIsRefused) {
    AEGP_LayerH a = MakeScene();
    AEGP_StreamRefH s = nullptr;
    EXPECT_NE(stream->AEGP_GetNewLayerStream(host.PluginId() + 1, a, AEGP_LayerStream_POSITION, &s),
              A_Err_NONE);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(host.Violations().size(), 1u);
}

}  // namespace
}  // namespace tfx::sim
