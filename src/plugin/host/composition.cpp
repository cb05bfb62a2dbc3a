/*
 * Answers the Track command's questions about the active composition through host suites taken
 * from the caller's SuiteScope. FindActiveComp turns the active item into a composition handle.
 * ScanSelection and ReadCompTimes then read that composition's selected layers and its times, and
 * AnalysisFrames hands the times to the core to get a frame range. ReplaceSelection writes a new
 * selection back at the end. Host failures come back as A_Err codes, while a suite the scope
 * cannot supply escapes from Get as an exception.
 */
#include "plugin/host/composition.h"

#include <cstring>
#include <new>

#include "core/time/frame_range.h"
#include "plugin/host/host_time.h"
#include "plugin/host/plugin_globals.h"

namespace tfx {

A_Err FindActiveComp(SuiteScope& scope, ActiveComp& active) {
    // Resetting first means an early return leaves kHostFailed and null handles, never values from
    // an earlier call.
    active = ActiveComp{};
    const auto& items = scope.Get<AEGP_ItemSuite8>();
    A_Err err = items.AEGP_GetActiveItem(&active.item);
    if (err != A_Err_NONE) return err;
    if (active.item == nullptr) {
        active.status = ActiveCompStatus::kNoActiveItem;
        return A_Err_NONE;
    }
    // Set before the type query, so a failed query and a non-composition item both end as
    // kNotAComp; only a failed GetActiveItem keeps kHostFailed.
    active.status = ActiveCompStatus::kNotAComp;
    AEGP_ItemType itemType = AEGP_ItemType_NONE;
    err = items.AEGP_GetItemType(active.item, &itemType);
    // For a non-composition item err is A_Err_NONE here, so the caller can tell this case apart
    // only by the status.
    if (err != A_Err_NONE || itemType != AEGP_ItemType_COMP) return err;
    err = scope.Get<AEGP_CompSuite10>().AEGP_GetCompFromItem(active.item, &active.comp);
    if (err != A_Err_NONE || active.comp == nullptr) return err;
    active.status = ActiveCompStatus::kFound;
    return A_Err_NONE;
}

A_Err ScanSelection(SuiteScope& scope, AEGP_CompH comp, OwnedCollection& collection,
                    SelectedLayers& layers) {
    const auto& comps = scope.Get<AEGP_CompSuite10>();
    // Out() releases anything the owner already held and fetches the Collection Suite before the
    // collection exists, so the release below has its suite.
    A_Err err =
        comps.AEGP_GetNewCollectionFromCompSelection(Globals().pluginId, comp, collection.Out());
    if (err != A_Err_NONE || !collection) return err;

    const auto& collections = scope.Get<AEGP_CollectionSuite2>();
    A_u_long count = 0;
    err = collections.AEGP_GetCollectionNumItems(collection.Get(), &count);
    int found = 0;
    // The scan stops at the first error or at two layers. For example, a selection of an effect
    // and then layers L1, L2 and L3 gives first = L1 and second = L2, and L3 is never read.
    for (A_u_long i = 0; err == A_Err_NONE && i < count && found < 2; ++i) {
        AEGP_CollectionItemV2 item;
        std::memset(&item, 0, sizeof item);
        err = collections.AEGP_GetCollectionItemByIndex(collection.Get(), i, &item);
        // A failed read sets err, so the loop condition ends the scan here instead of skipping to
        // the next item.
        if (err != A_Err_NONE || item.type != AEGP_CollectionItemType_LAYER) continue;
        (found == 0 ? layers.first : layers.second) = item.u.layer.layerH;
        ++found;
    }
    // Releasing here, rather than leaving it to the owner's destructor, lets the dispose error be
    // reported; the scan's error still wins.
    const A_Err disposeErr = collection.Release();
    return err != A_Err_NONE ? err : disposeErr;
}

A_Err ReadCompTimes(SuiteScope& scope, AEGP_ItemH item, AEGP_CompH comp, CompTimes& times) {
    const auto& comps = scope.Get<AEGP_CompSuite10>();
    const auto& items = scope.Get<AEGP_ItemSuite8>();
    A_Err err = A_Err_NONE;
    if ((err = comps.AEGP_GetCompFrameDuration(comp, &times.frameDuration)) != A_Err_NONE ||
        (err = items.AEGP_GetItemDuration(item, &times.duration)) != A_Err_NONE ||
        (err = comps.AEGP_GetCompWorkAreaStart(comp, &times.workAreaStart)) != A_Err_NONE ||
        (err = comps.AEGP_GetCompWorkAreaDuration(comp, &times.workAreaDuration)) != A_Err_NONE) {
        return err;
    }
    return items.AEGP_GetItemCurrentTime(item, &times.currentTime);
}

FrameRange AnalysisFrames(int32_t analyzeRange, const CompTimes& times) {
    FrameRange range;
    range.frameDuration = FromHostTime(times.frameDuration);
    if (range.frameDuration.value == 0 || range.frameDuration.scale == 0) {
        range.frameDuration = RationalTime{1, 1};
    }
    const RationalTime duration = FromHostTime(times.duration);
    const RationalTime workAreaStart = FromHostTime(times.workAreaStart);
    const RationalTime workAreaDuration = FromHostTime(times.workAreaDuration);
    const RationalTime currentTime = FromHostTime(times.currentTime);
    // The core receives every time by pointer after conversion, and writes the first frame and the
    // count beside the step chosen above.
    ComputeAnalysisRange(analyzeRange, &duration, &workAreaStart, &workAreaDuration, &currentTime,
                         &range.frameDuration, &range.first, &range.count);
    return range;
}

void ReplaceSelection(AEGP_CompH comp, const SelectionItem* items, size_t count) {
    try {
        SuiteScope scope;
        const auto& collections = scope.Get<AEGP_CollectionSuite2>();
        OwnedCollection collection(scope);
        // A fresh collection is built. The host's selection is set only after every item was
        // pushed, so a partial list never becomes the selection.
        if (collections.AEGP_NewCollection(Globals().pluginId, collection.Out()) != A_Err_NONE ||
            !collection) {
            return;
        }
        for (size_t i = 0; i < count; ++i) {
            AEGP_CollectionItemV2 item;
            std::memset(&item, 0, sizeof item);
            // For example, {L, -1} selects layer L itself, and {L, 2} selects the effect at index
            // 2 in L's list.
            if (items[i].effect >= 0) {
                item.type = AEGP_CollectionItemType_EFFECT;
                item.u.effect.layerH = items[i].layer;
                item.u.effect.index = items[i].effect;
            } else {
                item.type = AEGP_CollectionItemType_LAYER;
                item.u.layer.layerH = items[i].layer;
            }
            if (collections.AEGP_CollectionPushBack(collection.Get(), &item) != A_Err_NONE) return;
        }
        scope.Get<AEGP_CompSuite10>().AEGP_SetSelection(comp, collection.Get());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
    }
}

}  // namespace tfx
