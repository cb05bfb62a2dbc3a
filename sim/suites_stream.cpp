// Stream and keyframe suites. Keys are kept at composition times.

#include "sim/state.h"
#include "sim/unimplemented.h"

namespace tfx::sim {

namespace {

// A marker stream is a layer-level target, effectId 0, whose which is AEGP_LayerStream_MARKER.
bool IsMarkerStream(const StreamTarget& target) {
    return target.effectId == 0 && target.which == AEGP_LayerStream_MARKER;
}

// A stream of either kind: a property (markers null) or a layer's marker stream (property null).
A_Err ResolveAnyStream(State& s, AEGP_StreamRefH stream, StreamTarget*& target, Property*& property,
                       Layer*& markers) {
    // Both outputs are cleared first, so after success exactly one of property and markers is
    // non-null, and callers test markers to choose their branch.
    property = nullptr;
    markers = nullptr;
    target = s.streams.Find(stream);
    if (target == nullptr) return s.Bad("unknown or disposed stream");
    if (IsMarkerStream(*target)) {
        // A marker stream resolves to its layer, found again on each call, so deleting the layer
        // makes every later call on the handle fail.
        markers = s.FindLayer(target->layer);
        if (markers == nullptr) return s.Bad("marker stream of a deleted layer");
        return A_Err_NONE;
    }
    // A property target is resolved afresh through the state on each call, so deleting its layer
    // or effect makes later calls on the handle fail.
    property = s.Resolve(*target);
    if (property == nullptr) return s.Bad("stream of a deleted layer or effect");
    return A_Err_NONE;
}

// A property stream; a call the host does not serve for marker streams is refused here.
A_Err ResolveStream(State& s, AEGP_StreamRefH stream, StreamTarget*& target, Property*& property) {
    Layer* markers = nullptr;
    if (A_Err err = ResolveAnyStream(s, stream, target, property, markers)) return err;
    // A marker stream is reported through Bad rather than handled as a property.
    if (markers != nullptr) return s.Bad("not modelled for a marker stream");
    return A_Err_NONE;
}

// Checks the caller's time and converts it with the given time mode into composition time, the
// form in which keys and markers are stored.
A_Err ToCompTime(State& s, const StreamTarget& target, AEGP_LTimeMode mode, const A_Time* time,
                 A_Time& compTime) {
    if (time == nullptr) return s.Bad("null time");
    if (time->scale == 0) return s.Bad("time with scale 0");
    if (!s.ToCompTime(*s.FindLayer(target.layer), mode, *time, compTime)) {
        return s.Bad("unknown time mode");
    }
    return A_Err_NONE;
}

// Exactly one of the two pointers must be non-null, as ResolveAnyStream guarantees.
size_t KeyCount(const Property* property, const Layer* markers) {
    return markers != nullptr ? markers->markers.size() : property->keys.size();
}

// Every value is read through the three_d member into the three components of a Value3, whatever
// the stream's type.
Value3 ValueOf(const AEGP_StreamValue2& value) {
    return {value.val.three_d.x, value.val.three_d.y, value.val.three_d.z};
}

// Each call adds a new handle, even for the same layer and stream, and each handle needs its own
// AEGP_DisposeStream.
A_Err GetNewLayerStream(AEGP_PluginID plugin, AEGP_LayerH layer, AEGP_LayerStream which,
                        AEGP_StreamRefH* stream) {
    return Call("AEGP_GetNewLayerStream", [&](State& s) -> A_Err {
        if (A_Err err = s.CheckPlugin(plugin)) return err;
        Layer* found = s.FindLayer(layer);
        if (found == nullptr) return s.Bad("unknown layer");
        if (stream == nullptr) return s.Bad("null out stream");
        // The marker stream is accepted for any layer; any other stream must be one the layer
        // models, that is, Stream(which) must be non-null.
        if (which != AEGP_LayerStream_MARKER && found->Stream(which) == nullptr) {
            return s.Bad("layer stream not modelled");
        }
        StreamTarget target;
        target.layer = layer;
        target.which = which;
        *stream = s.streams.Add(s.NextKey(), target);
        return A_Err_NONE;
    });
}

// Returns null both when the handle is unknown and when its effect has since been deleted; when
// the handle is found, ref stays set so the caller can read its layer and instance id.
EffectInstance* FindEffectRef(State& s, AEGP_EffectRefH effect, EffectRefData*& ref) {
    ref = s.effects.Find(effect);
    return ref == nullptr ? nullptr : s.FindEffect(ref->layer, ref->instanceId);
}

A_Err GetEffectNumParamStreams(AEGP_EffectRefH effect, A_long* count) {
    return Call("AEGP_GetEffectNumParamStreams", [&](State& s) -> A_Err {
        EffectRefData* ref = nullptr;
        EffectInstance* instance = FindEffectRef(s, effect, ref);
        if (instance == nullptr) return s.Bad("unknown, disposed or deleted effect");
        if (count == nullptr) return s.Bad("null out count");
        *count = static_cast<A_long>(instance->params.size());
        return A_Err_NONE;
    });
}

A_Err GetNewEffectStreamByIndex(AEGP_PluginID plugin, AEGP_EffectRefH effect, PF_ParamIndex index,
                                AEGP_StreamRefH* stream) {
    return Call("AEGP_GetNewEffectStreamByIndex", [&](State& s) -> A_Err {
        if (A_Err err = s.CheckPlugin(plugin)) return err;
        EffectRefData* ref = nullptr;
        EffectInstance* instance = FindEffectRef(s, effect, ref);
        if (instance == nullptr) return s.Bad("unknown, disposed or deleted effect");
        if (stream == nullptr) return s.Bad("null out stream");
        // Valid indexes run from 0 to the parameter count minus one; with 3 parameters, index 3 is
        // refused.
        if (index < 0 || index >= static_cast<PF_ParamIndex>(instance->params.size())) {
            return s.Bad("parameter index out of range");
        }
        // The target holds the layer, the effect instance id and the parameter index, and is
        // resolved afresh on every later call.
        StreamTarget target;
        target.layer = ref->layer;
        target.effectId = ref->instanceId;
        target.param = index;
        *stream = s.streams.Add(s.NextKey(), target);
        return A_Err_NONE;
    });
}

A_Err DisposeStream(AEGP_StreamRefH stream) {
    return Call("AEGP_DisposeStream", [&](State& s) -> A_Err {
        // Erase fails for an unknown handle and for one already disposed, so a double dispose is
        // reported.
        if (!s.streams.Erase(stream)) return s.Bad("unknown or disposed stream");
        return A_Err_NONE;
    });
}

A_Err GetStreamName(AEGP_StreamRefH stream, A_Boolean forceEnglish, A_char* name) {
    return Call("AEGP_GetStreamName", [&](State& s) -> A_Err {
        StreamTarget* target = nullptr;
        Property* property = nullptr;
        Layer* markers = nullptr;
        if (A_Err err = ResolveAnyStream(s, stream, target, property, markers)) return err;
        if (name == nullptr) return s.Bad("null name buffer");
        if (markers != nullptr) {
            // Marker streams always report the fixed name "Marker".
            CopyBounded("Marker", name, AEGP_MAX_STREAM_NAME_SIZE);
            return A_Err_NONE;
        }
        // The local name is used unless English is forced or there is no local name; in either of
        // those cases the English name is copied.
        const bool english = forceEnglish != 0 || property->localName.empty();
        CopyBounded(english ? property->englishName : property->localName, name,
                    AEGP_MAX_STREAM_NAME_SIZE);
        return A_Err_NONE;
    });
}

A_Err GetStreamType(AEGP_StreamRefH stream, AEGP_StreamType* type) {
    return Call("AEGP_GetStreamType", [&](State& s) -> A_Err {
        StreamTarget* target = nullptr;
        Property* property = nullptr;
        Layer* markers = nullptr;
        if (A_Err err = ResolveAnyStream(s, stream, target, property, markers)) return err;
        if (type == nullptr) return s.Bad("null out type");
        *type = markers != nullptr ? AEGP_StreamType_MARKER : property->type;
        return A_Err_NONE;
    });
}

// The unnamed A_Boolean argument is not read.
A_Err GetNewStreamValue(AEGP_PluginID plugin, AEGP_StreamRefH stream, AEGP_LTimeMode mode,
                        const A_Time* time, A_Boolean, AEGP_StreamValue2* value) {
    return Call("AEGP_GetNewStreamValue", [&](State& s) -> A_Err {
        if (A_Err err = s.CheckPlugin(plugin)) return err;
        StreamTarget* target = nullptr;
        Property* property = nullptr;
        if (A_Err err = ResolveStream(s, stream, target, property)) return err;
        if (value == nullptr) return s.Bad("null out value");
        A_Time compTime{};
        // The caller's time becomes composition time, and ValueAt takes it in seconds.
        if (A_Err err = ToCompTime(s, *target, mode, time, compTime)) return err;
        const Value3 v = property->ValueAt(Seconds(compTime));
        *value = AEGP_StreamValue2{};
        // The whole struct is zeroed first, so members other than streamH and three_d carry
        // nothing from earlier use.
        value->streamH = stream;
        value->val.three_d = {v[0], v[1], v[2]};
        // The stream handle is recorded so DisposeStreamValue can tell a value that was handed out
        // from one that was not.
        s.streamValues.insert(reinterpret_cast<uintptr_t>(stream));
        return A_Err_NONE;
    });
}

A_Err DisposeStreamValue(AEGP_StreamValue2* value) {
    return Call("AEGP_DisposeStreamValue", [&](State& s) -> A_Err {
        if (value == nullptr) return s.Bad("null value");
        // A value is matched by its streamH alone.
        auto it = s.streamValues.find(reinterpret_cast<uintptr_t>(value->streamH));
        if (it == s.streamValues.end()) return s.Bad("value not given out or already disposed");
        s.streamValues.erase(it);
        return A_Err_NONE;
    });
}

A_Err SetStreamValue(AEGP_PluginID plugin, AEGP_StreamRefH stream, AEGP_StreamValue2* value) {
    return Call("AEGP_SetStreamValue", [&](State& s) -> A_Err {
        if (A_Err err = s.CheckPlugin(plugin)) return err;
        StreamTarget* target = nullptr;
        Property* property = nullptr;
        Layer* markers = nullptr;
        if (A_Err err = ResolveAnyStream(s, stream, target, property, markers)) return err;
        if (markers != nullptr) {
            return s.Bad("not allowed for marker values: markers go in as keys of the stream");
        }
        if (value == nullptr) return s.Bad("null value");
        // The host sets static values only; a keyed stream refuses.
        if (!property->keys.empty()) return static_cast<A_Err>(A_Err_GENERIC);
        // The new value replaces the static value in all three components.
        property->value = ValueOf(*value);
        return A_Err_NONE;
    });
}

// Version 7 carries values as the older AEGP_StreamValue, whose marker member is a fixed record
// the Marker Suite does not make; the plug-in takes values through version 9.
A_Err OldStreamValueCall(const char* name, AEGP_StreamRefH stream) {
    // Every old-form value call fails; a marker stream gets the more specific message.
    return Call(name, [&](State& s) -> A_Err {
        StreamTarget* target = s.streams.Find(stream);
        if (target != nullptr && IsMarkerStream(*target)) {
            return s.Bad(
                "a marker value through the old AEGP_StreamValue, which holds another "
                "marker record");
        }
        return s.Bad("values through the old AEGP_StreamValue are not modelled");
    });
}

// Handle, name and type calls are shared with version 9, while both value calls go through the
// old-value refusal; members not set here come from FillUnimplemented.
const AEGP_StreamSuite2 kStreamSuite7 = [] {
    AEGP_StreamSuite2 t{};
    t.AEGP_GetNewLayerStream = GetNewLayerStream;
    t.AEGP_GetEffectNumParamStreams = GetEffectNumParamStreams;
    t.AEGP_GetNewEffectStreamByIndex = GetNewEffectStreamByIndex;
    t.AEGP_DisposeStream = DisposeStream;
    t.AEGP_GetStreamName = GetStreamName;
    t.AEGP_GetStreamType = GetStreamType;
    // The value pointer arrives as void* and is never read.
    t.AEGP_GetNewStreamValue = [](AEGP_PluginID, AEGP_StreamRefH stream, AEGP_LTimeMode,
                                  const A_Time*, A_Boolean, void*) -> A_Err {
        return OldStreamValueCall("AEGP_GetNewStreamValue", stream);
    };
    t.AEGP_SetStreamValue = [](AEGP_PluginID, AEGP_StreamRefH stream, void*) -> A_Err {
        return OldStreamValueCall("AEGP_SetStreamValue", stream);
    };
    FillUnimplemented(t);
    return t;
}();

// Version 9 names streams through a memory handle, which is not modelled.
const AEGP_StreamSuite4 kStreamSuite9 = [] {
    AEGP_StreamSuite4 t{};
    t.AEGP_GetNewLayerStream = GetNewLayerStream;
    t.AEGP_GetEffectNumParamStreams = GetEffectNumParamStreams;
    t.AEGP_GetNewEffectStreamByIndex = GetNewEffectStreamByIndex;
    t.AEGP_DisposeStream = DisposeStream;
    t.AEGP_GetStreamType = GetStreamType;
    // Value calls here use the AEGP_StreamValue2 forms defined above.
    t.AEGP_GetNewStreamValue = GetNewStreamValue;
    t.AEGP_DisposeStreamValue = DisposeStreamValue;
    t.AEGP_SetStreamValue = SetStreamValue;
    FillUnimplemented(t);
    return t;
}();

const AEGP_KeyframeSuite4 kKeyframeSuite = [] {
    AEGP_KeyframeSuite4 t{};
    // Marker streams count their markers and property streams their keys.
    t.AEGP_GetStreamNumKFs = [](AEGP_StreamRefH stream, A_long* count) -> A_Err {
        return Call("AEGP_GetStreamNumKFs", [&](State& s) -> A_Err {
            StreamTarget* target = nullptr;
            Property* property = nullptr;
            Layer* markers = nullptr;
            if (A_Err err = ResolveAnyStream(s, stream, target, property, markers)) return err;
            if (count == nullptr) return s.Bad("null out count");
            *count = static_cast<A_long>(KeyCount(property, markers));
            return A_Err_NONE;
        });
    };
    t.AEGP_GetKeyframeTime = [](AEGP_StreamRefH stream, AEGP_KeyframeIndex index,
                                AEGP_LTimeMode mode, A_Time* time) -> A_Err {
        return Call("AEGP_GetKeyframeTime", [&](State& s) -> A_Err {
            StreamTarget* target = nullptr;
            Property* property = nullptr;
            Layer* markers = nullptr;
            if (A_Err err = ResolveAnyStream(s, stream, target, property, markers)) return err;
            if (time == nullptr) return s.Bad("null out time");
            if (index < 0 || static_cast<size_t>(index) >= KeyCount(property, markers)) {
                return s.Bad("key index out of range");
            }
            const size_t i = static_cast<size_t>(index);
            const A_Time compTime =
                markers != nullptr ? markers->markers[i].time : property->keys[i].time;
            // Composition mode returns the stored time unchanged; layer mode converts it with
            // CompToLayer for the stream's layer; any other mode is refused.
            if (mode == AEGP_LTimeMode_CompTime) {
                *time = compTime;
            } else if (mode == AEGP_LTimeMode_LayerTime) {
                *time = s.CompToLayer(*s.FindLayer(target->layer), compTime);
            } else {
                return s.Bad("unknown time mode");
            }
            return A_Err_NONE;
        });
    };
    t.AEGP_InsertKeyframe = [](AEGP_StreamRefH stream, AEGP_LTimeMode mode, const A_Time* time,
                               AEGP_KeyframeIndex* index) -> A_Err {
        return Call("AEGP_InsertKeyframe", [&](State& s) -> A_Err {
            StreamTarget* target = nullptr;
            Property* property = nullptr;
            Layer* markers = nullptr;
            if (A_Err err = ResolveAnyStream(s, stream, target, property, markers)) return err;
            if (index == nullptr) return s.Bad("null out index");
            A_Time compTime{};
            if (A_Err err = ToCompTime(s, *target, mode, time, compTime)) return err;
            // For a marker stream, InsertMarkerKey reports the new marker's index directly.
            if (markers != nullptr) {
                *index = static_cast<AEGP_KeyframeIndex>(s.InsertMarkerKey(*markers, compTime));
                return A_Err_NONE;
            }
            // A new property key takes the value the stream already has at that time, so inserting
            // a key leaves the value there unchanged.
            s.InsertKey(*property, compTime, property->ValueAt(Seconds(compTime)));
            // The index is found afterwards by scanning for a key at exactly compTime; if more
            // than one key matches, the last one is reported.
            for (size_t i = 0; i < property->keys.size(); ++i) {
                if (CompareTimes(property->keys[i].time, compTime) == 0) {
                    *index = static_cast<AEGP_KeyframeIndex>(i);
                }
            }
            return A_Err_NONE;
        });
    };
    t.AEGP_DeleteKeyframe = [](AEGP_StreamRefH stream, AEGP_KeyframeIndex index) -> A_Err {
        return Call("AEGP_DeleteKeyframe", [&](State& s) -> A_Err {
            StreamTarget* target = nullptr;
            Property* property = nullptr;
            Layer* markers = nullptr;
            if (A_Err err = ResolveAnyStream(s, stream, target, property, markers)) return err;
            if (index < 0 || static_cast<size_t>(index) >= KeyCount(property, markers)) {
                return s.Bad("key index out of range");
            }
            // Deleting shifts later entries down by one: after deleting index 1, the entry that
            // was at index 2 is now at index 1.
            if (markers != nullptr) {
                markers->markers.erase(markers->markers.begin() + index);
            } else {
                property->keys.erase(property->keys.begin() + index);
            }
            return A_Err_NONE;
        });
    };
    t.AEGP_SetKeyframeValue = [](AEGP_StreamRefH stream, AEGP_KeyframeIndex index,
                                 const AEGP_StreamValue2* value) -> A_Err {
        return Call("AEGP_SetKeyframeValue", [&](State& s) -> A_Err {
            StreamTarget* target = nullptr;
            Property* property = nullptr;
            Layer* markers = nullptr;
            if (A_Err err = ResolveAnyStream(s, stream, target, property, markers)) return err;
            if (value == nullptr) return s.Bad("null value");
            if (index < 0 || static_cast<size_t>(index) >= KeyCount(property, markers)) {
                return s.Bad("key index out of range");
            }
            if (markers != nullptr) {
                // The stream's type says which member of the value is meant: the marker.
                if (value->streamH != stream) return s.Bad("a value of another stream");
                // The pointer must be a marker still held by the Marker Suite; its record is
                // copied, so later changes to that marker do not reach this key.
                const Marker* marker = s.markerValues.Find(value->val.markerP);
                if (marker == nullptr) return s.Bad("not a live marker of the Marker Suite");
                markers->markers[static_cast<size_t>(index)].marker = *marker;
                return A_Err_NONE;
            }
            // A property key takes all three components of the value.
            property->keys[static_cast<size_t>(index)].value = ValueOf(*value);
            return A_Err_NONE;
        });
    };
    // Batches serve property streams only; the target is copied into the batch, and the stream
    // handle is kept only so the end call can check that it was not disposed.
    t.AEGP_StartAddKeyframes = [](AEGP_StreamRefH stream, AEGP_AddKeyframesInfoH* batch) -> A_Err {
        return Call("AEGP_StartAddKeyframes", [&](State& s) -> A_Err {
            StreamTarget* target = nullptr;
            Property* property = nullptr;
            if (A_Err err = ResolveStream(s, stream, target, property)) return err;
            if (batch == nullptr) return s.Bad("null out batch");
            KeyBatchData data;
            data.stream = stream;
            data.target = *target;
            *batch = s.keyBatches.Add(s.NextKey(), std::move(data));
            return A_Err_NONE;
        });
    };
    t.AEGP_AddKeyframes = [](AEGP_AddKeyframesInfoH batch, AEGP_LTimeMode mode, const A_Time* time,
                             A_long* index) -> A_Err {
        return Call("AEGP_AddKeyframes", [&](State& s) -> A_Err {
            KeyBatchData* data = s.keyBatches.Find(batch);
            if (data == nullptr) return s.Bad("unknown or ended batch");
            if (index == nullptr) return s.Bad("null out index");
            // Checked on every add, so deleting the layer or effect mid-batch makes the add fail.
            if (s.Resolve(data->target) == nullptr) return s.Bad("batch of a deleted stream");
            PendingKey key;
            if (A_Err err = ToCompTime(s, data->target, mode, time, key.time)) return err;
            data->keys.push_back(key);
            *index = static_cast<A_long>(data->keys.size() - 1);
            return A_Err_NONE;
        });
    };
    t.AEGP_SetAddKeyframe = [](AEGP_AddKeyframesInfoH batch, A_long index,
                               const AEGP_StreamValue2* value) -> A_Err {
        return Call("AEGP_SetAddKeyframe", [&](State& s) -> A_Err {
            KeyBatchData* data = s.keyBatches.Find(batch);
            if (data == nullptr) return s.Bad("unknown or ended batch");
            if (value == nullptr) return s.Bad("null value");
            if (index < 0 || index >= static_cast<A_long>(data->keys.size())) {
                return s.Bad("key index out of range");
            }
            PendingKey& key = data->keys[static_cast<size_t>(index)];
            key.value = ValueOf(*value);
            // valueSet tells AEGP_EndAddKeyframes to use this value instead of the stream's own
            // value at that time.
            key.valueSet = true;
            return A_Err_NONE;
        });
    };
    t.AEGP_EndAddKeyframes = [](A_Boolean add, AEGP_AddKeyframesInfoH batch) -> A_Err {
        return Call("AEGP_EndAddKeyframes", [&](State& s) -> A_Err {
            KeyBatchData* data = s.keyBatches.Find(batch);
            if (data == nullptr) return s.Bad("unknown or ended batch");
            // The batch is moved out and erased before any check, so the handle is ended even when
            // this call then fails.
            const KeyBatchData ended = std::move(*data);
            s.keyBatches.Erase(batch);
            if (s.streams.Find(ended.stream) == nullptr) {
                return s.Bad("stream disposed before its batch ended");
            }
            // A false add discards the pending keys without touching the stream.
            if (add == 0) return A_Err_NONE;
            Property* property = s.Resolve(ended.target);
            if (property == nullptr) return s.Bad("batch of a deleted stream");
            // Keys go in one at a time in the order they were added; a key without a value takes
            // the stream's value as it stands after the batch's earlier keys went in.
            for (const PendingKey& key : ended.keys) {
                const Value3 v = key.valueSet ? key.value : property->ValueAt(Seconds(key.time));
                s.InsertKey(*property, key.time, v);
            }
            return A_Err_NONE;
        });
    };
    FillUnimplemented(t);
    return t;
}();

}  // namespace

// Both stream tables are registered under their own suite versions, alongside the keyframe table.
void AddStreamSuites(SuiteMap& suites) {
    suites[{kAEGPStreamSuite, kAEGPStreamSuiteVersion2}] = &kStreamSuite7;
    suites[{kAEGPStreamSuite, kAEGPStreamSuiteVersion4}] = &kStreamSuite9;
    suites[{kAEGPKeyframeSuite, kAEGPKeyframeSuiteVersion4}] = &kKeyframeSuite;
}

}  // namespace tfx::sim
