/*
 * Releases host handles through the suite that owns each kind, and keeps an undo group's start and
 * end paired. Every disposer returns at once on a null handle. It runs the host call inside
 * Swallow, so neither a host exception nor the missing-suite error from SuiteScope::Get escapes.
 * It then nulls the caller's handle, so a second call does nothing.
 */
#include "host/host_handles.h"

namespace tfx {

namespace {

// Disposers run on clean-up paths, including while an exception unwinds: nothing may escape.
template <class Fn>
void Swallow(Fn&& fn) noexcept {
    try {
        fn();
    } catch (...) {
    }
}

}  // namespace

void CheckinFrame(SuiteScope& scope, AEGP_FrameReceiptH& receipt) noexcept {
    if (receipt == nullptr) return;
    Swallow([&] { scope.Get<AEGP_RenderSuite5>().AEGP_CheckinFrame(receipt); });
    // Cleared even when the check-in threw, so no later call hands the same receipt back.
    receipt = nullptr;
}

void EndKeyBatch(SuiteScope& scope, AEGP_AddKeyframesInfoH& batch, bool commit) noexcept {
    if (batch == nullptr) return;
    Swallow([&] { scope.Get<AEGP_KeyframeSuite4>().AEGP_EndAddKeyframes(commit ? 1 : 0, batch); });
    batch = nullptr;
}

void DiscardKeyBatch(SuiteScope& scope, AEGP_AddKeyframesInfoH& batch) noexcept {
    // Ends without committing; as the release of OwnedKeyBatch it drops any batch that was never
    // committed explicitly.
    EndKeyBatch(scope, batch, false);
}

void DisposeStream(SuiteScope& scope, AEGP_StreamRefH& stream) noexcept {
    if (stream == nullptr) return;
    Swallow([&] { scope.Get<AEGP_StreamSuite2>().AEGP_DisposeStream(stream); });
    stream = nullptr;
}

void DisposeEffect(SuiteScope& scope, AEGP_EffectRefH& effect) noexcept {
    if (effect == nullptr) return;
    Swallow([&] { scope.Get<AEGP_EffectSuite4>().AEGP_DisposeEffect(effect); });
    effect = nullptr;
}

void DisposeCollection(SuiteScope& scope, AEGP_Collection2H& collection) noexcept {
    if (collection == nullptr) return;
    Swallow([&] { scope.Get<AEGP_CollectionSuite2>().AEGP_DisposeCollection(collection); });
    collection = nullptr;
}

void DisposeRenderOptions(SuiteScope& scope, AEGP_LayerRenderOptionsH& options) noexcept {
    if (options == nullptr) return;
    Swallow([&] { scope.Get<AEGP_LayerRenderOptionsSuite2>().AEGP_Dispose(options); });
    options = nullptr;
}

A_Err UndoGroup::Start(const A_char* oemName) {
    // Without the suite the start was never asked for, so there is nothing to end.
    const auto& utility = scope_->Get<AEGP_UtilitySuite6>();
    open_ = true;
    return utility.AEGP_StartUndoGroup(oemName);
}

void UndoGroup::End() noexcept {
    if (!open_) return;
    Swallow([&] { scope_->Get<AEGP_UtilitySuite6>().AEGP_EndUndoGroup(); });
    // Cleared even when ending failed, so the destructor never ends the group a second time.
    open_ = false;
}

}  // namespace tfx
