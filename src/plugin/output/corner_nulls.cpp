/*
 * Creates one null layer per corner in the composition and takes each null's position stream into
 * the run's outputs. It stops at the first host error.
 */
#include "plugin/output/corner_nulls.h"

#include "plugin/host/messages.h"
#include "plugin/host/plugin_globals.h"
#include "core/output_names.h"

namespace tfx {

namespace {

// Capacity in UTF-16 units for a null's name, terminator included.
constexpr int kNameUnits = 64;

}  // namespace

A_Err MakeCornerNulls(SuiteScope& scope, AEGP_CompH comp, const A_Time& compDuration,
                      CornerOutputs& outputs) {
    outputs.nullsCreated = false;
    const auto& comps = scope.Get<AEGP_CompSuite10>();
    const auto& streams = scope.Get<AEGP_StreamSuite2>();
    // The streams release through the outputs' scope: it must hold the suite before any null.
    outputs.nullPositionStreams[0].Scope().Get<AEGP_StreamSuite2>();
    // Corners follow the order of kNullNames. After an error, later corners are not attempted.
    for (int corner = 0; corner < kCornerCount; ++corner) {
        A_UTF16Char name[kNameUnits] = {};
        Utf8ToUtf16(kNullNames[corner], name, kNameUnits);
        AEGP_LayerH layer = nullptr;
        A_Err err = comps.AEGP_CreateNullInComp(name, comp, &compDuration, &layer);
        // Recorded before the error check, so a layer handed back by a failing call is still known
        // to the caller.
        outputs.nullLayers[corner] = layer;
        if (err != A_Err_NONE) return err;
        // A success with no layer skips that stream but still lets nullsCreated become true.
        if (layer == nullptr) continue;
        err = streams.AEGP_GetNewLayerStream(Globals().pluginId, layer, AEGP_LayerStream_POSITION,
                                             outputs.nullPositionStreams[corner].Out());
        if (err != A_Err_NONE) return err;
    }
    outputs.nullsCreated = true;
    return A_Err_NONE;
}

}  // namespace tfx
