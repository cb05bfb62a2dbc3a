#pragma once
// Disposers and move-only owners for host handles. A disposer acts only on a non-null handle,
// swallows every failure (a missing suite included) and empties the handle.
#include <array>
#include <cstddef>
#include <utility>

#include "ae_sdk.h"
#include "plugin/host/suite_scope.h"

namespace tfx {

void CheckinFrame(SuiteScope& scope, AEGP_FrameReceiptH& receipt) noexcept;
void EndKeyBatch(SuiteScope& scope, AEGP_AddKeyframesInfoH& batch, bool commit) noexcept;
void DiscardKeyBatch(SuiteScope& scope, AEGP_AddKeyframesInfoH& batch) noexcept;
void DisposeStream(SuiteScope& scope, AEGP_StreamRefH& stream) noexcept;
void DisposeEffect(SuiteScope& scope, AEGP_EffectRefH& effect) noexcept;
void DisposeCollection(SuiteScope& scope, AEGP_Collection2H& collection) noexcept;
void DisposeRenderOptions(SuiteScope& scope, AEGP_LayerRenderOptionsH& options) noexcept;

// The host call that gives each kind of handle back, with the suite it comes from.
struct CheckinReceipt {
    using Suite = AEGP_RenderSuite5;
    static A_Err Call(const Suite& suite, AEGP_FrameReceiptH receipt) {
        return suite.AEGP_CheckinFrame(receipt);
    }
};
// Discards the batch's keys unless asked to commit them.
struct EndAddKeyframes {
    using Suite = AEGP_KeyframeSuite4;
    static A_Err Call(const Suite& suite, AEGP_AddKeyframesInfoH batch, bool commit = false) {
        return suite.AEGP_EndAddKeyframes(commit ? 1 : 0, batch);
    }
};
struct DisposeStreamCall {
    using Suite = AEGP_StreamSuite2;
    static A_Err Call(const Suite& suite, AEGP_StreamRefH stream) {
        return suite.AEGP_DisposeStream(stream);
    }
};
struct DisposeEffectCall {
    using Suite = AEGP_EffectSuite4;
    static A_Err Call(const Suite& suite, AEGP_EffectRefH effect) {
        return suite.AEGP_DisposeEffect(effect);
    }
};
struct DisposeCollectionCall {
    using Suite = AEGP_CollectionSuite2;
    static A_Err Call(const Suite& suite, AEGP_Collection2H collection) {
        return suite.AEGP_DisposeCollection(collection);
    }
};
struct DisposeMarkerCall {
    using Suite = AEGP_MarkerSuite3;
    static A_Err Call(const Suite& suite, AEGP_MarkerValP marker) {
        return suite.AEGP_DisposeMarker(marker);
    }
};
struct DisposeRenderOptionsCall {
    using Suite = AEGP_LayerRenderOptionsSuite2;
    static A_Err Call(const Suite& suite, AEGP_LayerRenderOptionsH options) {
        return suite.AEGP_Dispose(options);
    }
};

// One owner per handle, bound to the scope that releases it; the destructor releases, a move
// empties the source. The suite that gives the handle back is taken from that scope before the
// handle exists, so a release never needs an acquisition that could fail.
template <class Handle, class Releaser>
class HostHandle {
public:
    using ReleaseSuite = typename Releaser::Suite;

    explicit HostHandle(SuiteScope& scope) noexcept : scope_(&scope) {}
    HostHandle(SuiteScope& scope, Handle handle) noexcept : scope_(&scope), handle_(handle) {}
    ~HostHandle() { Reset(); }

    HostHandle(HostHandle&& other) noexcept
        : scope_(other.scope_), handle_(std::exchange(other.handle_, nullptr)) {}
    HostHandle& operator=(HostHandle&& other) noexcept {
        if (this != &other) {
            Reset();
            scope_ = other.scope_;
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    HostHandle(const HostHandle&) = delete;
    HostHandle& operator=(const HostHandle&) = delete;

    Handle Get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != nullptr; }
    SuiteScope& Scope() const noexcept { return *scope_; }
    // For a host call that fills the handle; whatever was held is released first. Throws
    // kMissingSuiteError, before any handle exists, when the releasing suite cannot be had.
    Handle* Out() {
        Reset();
        scope_->Get<ReleaseSuite>();
        return &handle_;
    }
    Handle Take() noexcept { return std::exchange(handle_, nullptr); }
    // Gives the handle back now and returns what the host said; the owner is empty afterwards
    // whatever the answer, since the host will not take the handle twice. Nothing held: 0.
    template <class... Args>
    A_Err Release(Args... args) noexcept {
        if (handle_ == nullptr) return A_Err_NONE;
        A_Err err = kMissingSuiteError;
        try {
            err = Releaser::Call(scope_->Get<ReleaseSuite>(), handle_, args...);
        } catch (...) {
            // Taken before the handle existed, so this cannot happen in practice; should it, the
            // handle is forgotten rather than thrown from a clean-up.
        }
        handle_ = nullptr;
        return err;
    }
    void Reset() noexcept { Release(); }

private:
    SuiteScope* scope_;
    Handle handle_ = nullptr;
};

template <class Owner, size_t... I>
std::array<Owner, sizeof...(I)> BoundOwners(SuiteScope& scope, std::index_sequence<I...>) noexcept {
    return {((void)I, Owner(scope))...};
}

// Owners for records that hold several handles of a kind, all bound to one scope.
template <class Owner, size_t N>
std::array<Owner, N> BoundOwners(SuiteScope& scope) noexcept {
    return BoundOwners<Owner>(scope, std::make_index_sequence<N>{});
}

using OwnedReceipt = HostHandle<AEGP_FrameReceiptH, CheckinReceipt>;
using OwnedKeyBatch = HostHandle<AEGP_AddKeyframesInfoH, EndAddKeyframes>;
using OwnedStream = HostHandle<AEGP_StreamRefH, DisposeStreamCall>;
using OwnedEffect = HostHandle<AEGP_EffectRefH, DisposeEffectCall>;
using OwnedCollection = HostHandle<AEGP_Collection2H, DisposeCollectionCall>;
using OwnedRenderOptions = HostHandle<AEGP_LayerRenderOptionsH, DisposeRenderOptionsCall>;
// The host copies a marker it is given: the one made is disposed of whatever happened to it.
using OwnedMarker = HostHandle<AEGP_MarkerValP, DisposeMarkerCall>;

// An undo group that is ended on every way out once it has been asked for, even when the host
// refused to open it.
class UndoGroup {
public:
    explicit UndoGroup(SuiteScope& scope) noexcept : scope_(&scope) {}
    ~UndoGroup() { End(); }
    UndoGroup(const UndoGroup&) = delete;
    UndoGroup& operator=(const UndoGroup&) = delete;

    // Marks the group open before the host answers; returns the host's result.
    A_Err Start(const A_char* oemName);
    void End() noexcept;
    bool IsOpen() const noexcept { return open_; }

private:
    SuiteScope* scope_;
    bool open_ = false;
};

}  // namespace tfx
