#pragma once
// Disposers and move-only owners for host handles. A disposer acts only on a non-null handle,
// swallows every failure (a missing suite included) and empties the handle.
#include <utility>

#include "ae_sdk.h"
#include "host/suite_scope.h"

namespace tfx {

void CheckinFrame(SuiteScope& scope, AEGP_FrameReceiptH& receipt) noexcept;
void EndKeyBatch(SuiteScope& scope, AEGP_AddKeyframesInfoH& batch, bool commit) noexcept;
void DiscardKeyBatch(SuiteScope& scope, AEGP_AddKeyframesInfoH& batch) noexcept;
void DisposeStream(SuiteScope& scope, AEGP_StreamRefH& stream) noexcept;
void DisposeEffect(SuiteScope& scope, AEGP_EffectRefH& effect) noexcept;
void DisposeCollection(SuiteScope& scope, AEGP_Collection2H& collection) noexcept;
void DisposeRenderOptions(SuiteScope& scope, AEGP_LayerRenderOptionsH& options) noexcept;

// Releases through a scope of its own; for owners that outlive or lack the caller's scope.
template <class Handle, void (*Release)(SuiteScope&, Handle&) noexcept>
void ReleaseWithOwnScope(Handle& handle) noexcept {
    if (handle == nullptr) return;
    try {
        SuiteScope scope;
        Release(scope, handle);
    } catch (...) {
    }
    handle = nullptr;
}

// One owner per handle; the destructor releases, a move empties the source. Without a scope it
// releases through a scope of its own, so owners can sit in arrays and records.
template <class Handle, void (*Release)(SuiteScope&, Handle&) noexcept>
class HostHandle {
public:
    HostHandle() noexcept = default;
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
    // For a host call that fills the handle; whatever was held is released first.
    Handle* Out() noexcept {
        Reset();
        return &handle_;
    }
    Handle Take() noexcept { return std::exchange(handle_, nullptr); }
    void Reset() noexcept {
        if (handle_ == nullptr) return;
        if (scope_ != nullptr) {
            Release(*scope_, handle_);
        } else {
            ReleaseWithOwnScope<Handle, Release>(handle_);
        }
        handle_ = nullptr;
    }

private:
    SuiteScope* scope_ = nullptr;
    Handle handle_ = nullptr;
};

using OwnedReceipt = HostHandle<AEGP_FrameReceiptH, CheckinFrame>;
using OwnedKeyBatch = HostHandle<AEGP_AddKeyframesInfoH, DiscardKeyBatch>;
using OwnedStream = HostHandle<AEGP_StreamRefH, DisposeStream>;
using OwnedEffect = HostHandle<AEGP_EffectRefH, DisposeEffect>;
using OwnedCollection = HostHandle<AEGP_Collection2H, DisposeCollection>;
using OwnedRenderOptions = HostHandle<AEGP_LayerRenderOptionsH, DisposeRenderOptions>;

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
