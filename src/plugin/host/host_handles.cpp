#include "plugin/host/host_handles.h"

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

// A disposer is an owner that lets go at once.
template <class Owner, class Handle>
void ReleaseNow(SuiteScope& scope, Handle& handle) noexcept {
    if (handle == nullptr) return;
    Owner(scope, std::exchange(handle, nullptr)).Reset();
}

}  // namespace

void CheckinFrame(SuiteScope& scope, AEGP_FrameReceiptH& receipt) noexcept {
    ReleaseNow<OwnedReceipt>(scope, receipt);
}

void EndKeyBatch(SuiteScope& scope, AEGP_AddKeyframesInfoH& batch, bool commit) noexcept {
    if (batch == nullptr) return;
    OwnedKeyBatch(scope, std::exchange(batch, nullptr)).Release(commit);
}

void DiscardKeyBatch(SuiteScope& scope, AEGP_AddKeyframesInfoH& batch) noexcept {
    EndKeyBatch(scope, batch, false);
}

void DisposeStream(SuiteScope& scope, AEGP_StreamRefH& stream) noexcept {
    ReleaseNow<OwnedStream>(scope, stream);
}

void DisposeEffect(SuiteScope& scope, AEGP_EffectRefH& effect) noexcept {
    ReleaseNow<OwnedEffect>(scope, effect);
}

void DisposeCollection(SuiteScope& scope, AEGP_Collection2H& collection) noexcept {
    ReleaseNow<OwnedCollection>(scope, collection);
}

void DisposeRenderOptions(SuiteScope& scope, AEGP_LayerRenderOptionsH& options) noexcept {
    ReleaseNow<OwnedRenderOptions>(scope, options);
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
    open_ = false;
}

}  // namespace tfx
