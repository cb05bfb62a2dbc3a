// Disposers act only on a handle that is there, never let a failure out, and always leave the
// handle empty; owners release exactly once, and a move hands the handle over.
#include "plugin/host/host_handles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host_fixture.h"

namespace tfx {
namespace {

using test::HostTest;

// What the tests need from the scene: one layer, one stream on it, and an installed effect.
class HandleTest : public HostTest {
protected:
    // One composition with a solid layer. The stream, effect, render-options and receipt makers
    // all work from that layer.
    void SetUp() override {
        HostTest::SetUp();
        comp_ = host().AddComp();
        sim::LayerSpec spec;
        spec.content = sim::SolidContent{};
        layer_ = host().AddLayer(comp_, spec);
    }

    // The key-batch stream is released before the base TearDown runs, so it is gone by the time
    // the base class does its own teardown.
    void TearDown() override {
        ReleaseScene();
        HostTest::TearDown();
    }

    // Only the key-batch cases fill batchStream_. DisposeStream leaves the handle empty, so a
    // second call from TearDown after a test already released it stops at the null check.
    void ReleaseScene() {
        if (batchStream_ == nullptr) return;
        SuiteScope scope;
        DisposeStream(scope, batchStream_);
    }

public:
    // These public accessors let the free maker functions in the table reach the fixture's
    // protected state.
    AEGP_PluginID Plugin() const { return Globals().pluginId; }
    AEGP_LayerH Layer() const { return layer_; }
    AEGP_StreamRefH& BatchStream() { return batchStream_; }
    sim::Host& Sim() { return host(); }

protected:
    AEGP_ItemH comp_ = nullptr;
    AEGP_LayerH layer_ = nullptr;
    AEGP_StreamRefH batchStream_ = nullptr;  // the stream a key batch is made on
};

// Handles are carried as void* so that one table covers every kind.
struct DisposerCase {
    const char* name;
    // disposeCall is the host call that is counted and made to fail; suite is the suite that is
    // withheld to test a missing suite.
    const char* disposeCall;
    const char* suite;
    // make builds a live handle through the host in the given scope; dispose runs the disposer
    // under test on that handle, typed as void*.
    std::function<void*(HandleTest&, SuiteScope&)> make;
    std::function<void(SuiteScope&, void*&)> dispose;
};

// The void* is cast to the real handle type and disposed, and the result is written back. The test
// can then see that the disposer emptied it. The template accepts only noexcept disposers.
template <class H, void (*Dispose)(SuiteScope&, H&) noexcept>
void DisposeAs(SuiteScope& scope, void*& handle) {
    H typed = reinterpret_cast<H>(handle);
    Dispose(scope, typed);
    handle = reinterpret_cast<void*>(typed);
}

// Wraps EndKeyBatch with commit set to true in the two-argument disposer signature, so it can be
// passed to DisposeAs like DiscardKeyBatch.
void EndAndCommit(SuiteScope& scope, AEGP_AddKeyframesInfoH& batch) noexcept {
    EndKeyBatch(scope, batch, true);
}

class DisposerTest : public HandleTest, public ::testing::WithParamInterface<DisposerCase> {
protected:
    // The handle is made in a scope of its own, which closes before the test opens the scope it
    // disposes in.
    void* Make() {
        SuiteScope scope;
        void* handle = GetParam().make(*this, scope);
        EXPECT_NE(handle, nullptr);
        return handle;
    }
};

// A null handle must stay null and cause no host call of any kind, not even a suite lookup counted
// by CallCount().
TEST_P(DisposerTest, ANullHandleAsksNothing) {
    SuiteScope scope;
    void* handle = nullptr;
    GetParam().dispose(scope, handle);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(host().CallCount(), 0);
}

// The second dispose meets an emptied handle, so the dispose call is counted once in total.
TEST_P(DisposerTest, DisposesOnceAndEmpties) {
    void* handle = Make();
    {
        SuiteScope scope;
        GetParam().dispose(scope, handle);
        EXPECT_EQ(handle, nullptr);
        GetParam().dispose(scope, handle);
    }
    EXPECT_EQ(host().CallCount(GetParam().disposeCall), 1);
}

// Even when the host refuses, the handle comes back empty.
TEST_P(DisposerTest, AHostFailureIsSwallowed) {
    void* handle = Make();
    host().FailCall(GetParam().disposeCall, A_Err_GENERIC);
    {
        SuiteScope scope;
        GetParam().dispose(scope, handle);
    }
    EXPECT_EQ(handle, nullptr);
    // The host refused; what it still holds is its own.
    ReleaseScene();
    // ReleaseScene is called explicitly first because the refused handle is still held by the
    // simulator, and AllowOutstandingNow then accepts it.
    AllowOutstandingNow();
}

TEST_P(DisposerTest, AWithheldSuiteIsSwallowed) {
    void* handle = Make();
    host().WithholdSuite(GetParam().suite);
    {
        SuiteScope scope;
        GetParam().dispose(scope, handle);
    }
    EXPECT_EQ(handle, nullptr);
    // Faults are cleared before ReleaseScene because the Stream row withholds the stream suite,
    // which disposing the batch stream also needs.
    host().ClearFaults();
    ReleaseScene();
    AllowOutstandingNow();
}

// Makes a position stream on the fixture's layer. keep optionally gets a copy so the fixture can
// dispose that stream itself.
void* MakeStream(HandleTest& t, SuiteScope& scope, AEGP_StreamRefH* keep = nullptr) {
    AEGP_StreamRefH stream = nullptr;
    EXPECT_EQ(scope.Get<AEGP_StreamSuite2>().AEGP_GetNewLayerStream(
                  t.Plugin(), t.Layer(), AEGP_LayerStream_POSITION, &stream),
              A_Err_NONE);
    if (keep != nullptr) *keep = stream;
    return stream;
}

void* MakeLayerStream(HandleTest& t, SuiteScope& scope) {
    return MakeStream(t, scope);
}

// A key batch is started on a stream that must outlive it. The stream is kept in BatchStream, so
// ReleaseScene disposes it only after the batch has been ended.
void* MakeKeyBatch(HandleTest& t, SuiteScope& scope) {
    MakeStream(t, scope, &t.BatchStream());
    AEGP_AddKeyframesInfoH batch = nullptr;
    EXPECT_EQ(scope.Get<AEGP_KeyframeSuite4>().AEGP_StartAddKeyframes(t.BatchStream(), &batch),
              A_Err_NONE);
    return batch;
}

// The effect is found by its installed display name and applied to the fixture's layer.
void* MakeEffect(HandleTest& t, SuiteScope& scope) {
    const AEGP_InstalledEffectKey key = t.Sim().FindInstalledEffect("CC Power Pin");
    AEGP_EffectRefH effect = nullptr;
    EXPECT_EQ(scope.Get<AEGP_EffectSuite4>().AEGP_ApplyEffect(t.Plugin(), t.Layer(), key, &effect),
              A_Err_NONE);
    return effect;
}

void* MakeCollection(HandleTest& t, SuiteScope& scope) {
    AEGP_Collection2H collection = nullptr;
    EXPECT_EQ(scope.Get<AEGP_CollectionSuite2>().AEGP_NewCollection(t.Plugin(), &collection),
              A_Err_NONE);
    return collection;
}

void* MakeRenderOptions(HandleTest& t, SuiteScope& scope) {
    AEGP_LayerRenderOptionsH options = nullptr;
    EXPECT_EQ(scope.Get<AEGP_LayerRenderOptionsSuite2>().AEGP_NewFromLayer(t.Plugin(), t.Layer(),
                                                                           &options),
              A_Err_NONE);
    return options;
}

// The render options exist only to render the frame and are disposed at once, leaving the receipt
// as the only handle under test.
void* MakeReceipt(HandleTest& test, SuiteScope& scope) {
    AEGP_LayerRenderOptionsH options =
        reinterpret_cast<AEGP_LayerRenderOptionsH>(MakeRenderOptions(test, scope));
    AEGP_FrameReceiptH receipt = nullptr;
    EXPECT_EQ(scope.Get<AEGP_RenderSuite5>().AEGP_RenderAndCheckoutLayerFrame(options, nullptr,
                                                                              nullptr, &receipt),
              A_Err_NONE);
    DisposeRenderOptions(scope, options);
    return receipt;
}

// Both key-batch rows count AEGP_EndAddKeyframes; they differ only in whether the batch is
// committed or discarded.
INSTANTIATE_TEST_SUITE_P(
    Handles, DisposerTest,
    ::testing::Values(DisposerCase{"Receipt", "AEGP_CheckinFrame", kAEGPRenderSuite, MakeReceipt,
                                   DisposeAs<AEGP_FrameReceiptH, CheckinFrame>},
                      DisposerCase{"KeyBatchCommitted", "AEGP_EndAddKeyframes", kAEGPKeyframeSuite,
                                   MakeKeyBatch, DisposeAs<AEGP_AddKeyframesInfoH, EndAndCommit>},
                      DisposerCase{"KeyBatchDiscarded", "AEGP_EndAddKeyframes", kAEGPKeyframeSuite,
                                   MakeKeyBatch,
                                   DisposeAs<AEGP_AddKeyframesInfoH, DiscardKeyBatch>},
                      DisposerCase{"Stream", "AEGP_DisposeStream", kAEGPStreamSuite,
                                   MakeLayerStream, DisposeAs<AEGP_StreamRefH, DisposeStream>},
                      DisposerCase{"Effect", "AEGP_DisposeEffect", kAEGPEffectSuite, MakeEffect,
                                   DisposeAs<AEGP_EffectRefH, DisposeEffect>},
                      DisposerCase{"Collection", "AEGP_DisposeCollection", kAEGPCollectionSuite,
                                   MakeCollection, DisposeAs<AEGP_Collection2H, DisposeCollection>},
                      DisposerCase{"RenderOptions", "AEGP_Dispose", kAEGPLayerRenderOptionsSuite,
                                   MakeRenderOptions,
                                   DisposeAs<AEGP_LayerRenderOptionsH, DisposeRenderOptions>}),
    [](const ::testing::TestParamInfo<DisposerCase>& param) { return param.param.name; });

// Through a move construction and a move assignment, the collection is disposed only once: when
// the last owner, third, leaves scope.
TEST_F(HandleTest, AnOwnerReleasesOnceAndAMoveHandsOver) {
    SuiteScope scope;
    AEGP_Collection2H raw = nullptr;
    ASSERT_EQ(scope.Get<AEGP_CollectionSuite2>().AEGP_NewCollection(Globals().pluginId, &raw),
              A_Err_NONE);
    {
        OwnedCollection first(scope, raw);
        OwnedCollection second(std::move(first));
        EXPECT_FALSE(first);  // NOLINT(bugprone-use-after-move): a move empties the source
        EXPECT_EQ(second.Get(), raw);
        // third starts empty, so the move assignment has nothing to release before taking the
        // handle.
        OwnedCollection third(scope);
        third = std::move(second);
        EXPECT_EQ(third.Get(), raw);
        EXPECT_EQ(host().CallCount("AEGP_DisposeCollection"), 0);
    }
    EXPECT_EQ(host().CallCount("AEGP_DisposeCollection"), 1);
}

// Calling Out() on a filled owner first releases what it held, so the second NewCollection costs
// one dispose. Take() hands the handle over without releasing it.
TEST_F(HandleTest, FillingAnOwnerReleasesWhatItHeld) {
    SuiteScope scope;
    const auto& collections = scope.Get<AEGP_CollectionSuite2>();
    OwnedCollection owner(scope);
    ASSERT_EQ(collections.AEGP_NewCollection(Globals().pluginId, owner.Out()), A_Err_NONE);
    ASSERT_EQ(collections.AEGP_NewCollection(Globals().pluginId, owner.Out()), A_Err_NONE);
    EXPECT_EQ(host().CallCount("AEGP_DisposeCollection"), 1);
    AEGP_Collection2H taken = owner.Take();
    EXPECT_FALSE(owner);
    DisposeCollection(scope, taken);
    EXPECT_EQ(host().CallCount("AEGP_DisposeCollection"), 2);
}

// The releasing suite is taken when the owner is filled: without it no handle is made, and
// once it is held the release needs no acquisition that could fail.
TEST_F(HandleTest, AnOwnerHoldsItsReleasingSuiteBeforeTheHandleExists) {
    {
        // With the suite withheld, Out() throws A_Err before any handle can be written, and the
        // owner stays empty.
        SuiteScope scope;
        OwnedCollection owner(scope);
        Sim().WithholdSuite(kAEGPCollectionSuite);
        EXPECT_THROW(owner.Out(), A_Err);
        EXPECT_FALSE(owner);
    }
    Sim().ClearFaults();
    {
        SuiteScope scope;
        OwnedCollection owner(scope);
        // Out() acquires the releasing suite here. Withholding the suite afterwards does not stop
        // the release at the end of the scope, which is counted once.
        AEGP_Collection2H* out = owner.Out();
        Sim().WithholdSuite(kAEGPCollectionSuite);
        ASSERT_EQ(scope.Get<AEGP_CollectionSuite2>().AEGP_NewCollection(Plugin(), out), A_Err_NONE);
    }
    Sim().ClearFaults();
    EXPECT_EQ(host().CallCount("AEGP_DisposeCollection"), 1);
}

// End() is idempotent: the second call makes no host call, and the group's destructor does not end
// it again.
TEST_F(HandleTest, AnUndoGroupIsEndedOnceEvenWhenRefused) {
    SuiteScope scope;
    {
        UndoGroup group(scope);
        EXPECT_EQ(group.Start("Tetrafix"), A_Err_NONE);
        EXPECT_EQ(host().OpenUndoGroups(), 1);
        group.End();
        group.End();
    }
    EXPECT_EQ(host().OpenUndoGroups(), 0);
    EXPECT_EQ(host().CallCount("AEGP_EndUndoGroup"), 1);

    // A refused start still leaves the group open, so its destructor ends it, which makes the
    // second AEGP_EndUndoGroup call.
    host().FailCall("AEGP_StartUndoGroup", A_Err_GENERIC);
    {
        UndoGroup group(scope);
        EXPECT_EQ(group.Start("Tetrafix"), A_Err_GENERIC);
        EXPECT_TRUE(group.IsOpen());
    }
    EXPECT_EQ(host().CallCount("AEGP_EndUndoGroup"), 2);
    // Ending a group the host refused to open is what the plug-in means to do; the host rejects
    // it harmlessly.
    AllowViolation("no undo group open");
}

// With the first suite acquisition failing, Start throws and the group never counts as open, so
// nothing is ended.
TEST_F(HandleTest, AnUndoGroupNeverStartedForWantOfItsSuiteIsNotEnded) {
    SuiteScope scope;
    host().FailNthAcquire(1);
    {
        UndoGroup group(scope);
        EXPECT_THROW(group.Start("Tetrafix"), A_Err);
        EXPECT_FALSE(group.IsOpen());
    }
    EXPECT_EQ(host().CallCount("AEGP_EndUndoGroup"), 0);
}

}  // namespace
}  // namespace tfx
