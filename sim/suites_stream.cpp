// Stream and keyframe suites. Keys are kept at composition times.

#include "sim/state.h"
#include "sim/unimplemented.h"

namespace tfx::sim {

namespace {

A_Err ResolveStream(State& s, AEGP_StreamRefH stream, StreamTarget*& target, Property*& property) {
    target = s.streams.Find(stream);
    if (target == nullptr) return s.Bad("unknown or disposed stream");
    property = s.Resolve(*target);
    if (property == nullptr) return s.Bad("stream of a deleted layer or effect");
    return A_Err_NONE;
}

A_Err ToCompTime(State& s, const StreamTarget& target, AEGP_LTimeMode mode, const A_Time* time,
                 A_Time& compTime) {
    if (time == nullptr) return s.Bad("null time");
    if (time->scale == 0) return s.Bad("time with scale 0");
    if (!s.ToCompTime(*s.FindLayer(target.layer), mode, *time, compTime)) {
        return s.Bad("unknown time mode");
    }
    return A_Err_NONE;
}

Value3 ValueOf(const AEGP_StreamValue2& value) {
    return {value.val.three_d.x, value.val.three_d.y, value.val.three_d.z};
}

A_Err GetNewLayerStream(AEGP_PluginID plugin, AEGP_LayerH layer, AEGP_LayerStream which,
                        AEGP_StreamRefH* stream) {
    return Call("AEGP_GetNewLayerStream", [&](State& s) -> A_Err {
        if (A_Err err = s.CheckPlugin(plugin)) return err;
        Layer* found = s.FindLayer(layer);
        if (found == nullptr) return s.Bad("unknown layer");
        if (stream == nullptr) return s.Bad("null out stream");
        if (found->Stream(which) == nullptr) return s.Bad("layer stream not modelled");
        StreamTarget target;
        target.layer = layer;
        target.which = which;
        *stream = s.streams.Add(s.NextKey(), target);
        return A_Err_NONE;
    });
}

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
        if (index < 0 || index >= static_cast<PF_ParamIndex>(instance->params.size())) {
            return s.Bad("parameter index out of range");
        }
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
        if (!s.streams.Erase(stream)) return s.Bad("unknown or disposed stream");
        return A_Err_NONE;
    });
}

A_Err GetStreamName(AEGP_StreamRefH stream, A_Boolean forceEnglish, A_char* name) {
    return Call("AEGP_GetStreamName", [&](State& s) -> A_Err {
        StreamTarget* target = nullptr;
        Property* property = nullptr;
        if (A_Err err = ResolveStream(s, stream, target, property)) return err;
        if (name == nullptr) return s.Bad("null name buffer");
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
        if (A_Err err = ResolveStream(s, stream, target, property)) return err;
        if (type == nullptr) return s.Bad("null out type");
        *type = property->type;
        return A_Err_NONE;
    });
}

A_Err GetNewStreamValue(AEGP_PluginID plugin, AEGP_StreamRefH stream, AEGP_LTimeMode mode,
                        const A_Time* time, A_Boolean, AEGP_StreamValue2* value) {
    return Call("AEGP_GetNewStreamValue", [&](State& s) -> A_Err {
        if (A_Err err = s.CheckPlugin(plugin)) return err;
        StreamTarget* target = nullptr;
        Property* property = nullptr;
        if (A_Err err = ResolveStream(s, stream, target, property)) return err;
        if (value == nullptr) return s.Bad("null out value");
        A_Time compTime{};
        if (A_Err err = ToCompTime(s, *target, mode, time, compTime)) return err;
        const Value3 v = property->ValueAt(Seconds(compTime));
        *value = AEGP_StreamValue2{};
        value->streamH = stream;
        value->val.three_d = {v[0], v[1], v[2]};
        s.streamValues.insert(reinterpret_cast<uintptr_t>(stream));
        return A_Err_NONE;
    });
}

A_Err DisposeStreamValue(AEGP_StreamValue2* value) {
    return Call("AEGP_DisposeStreamValue", [&](State& s) -> A_Err {
        if (value == nullptr) return s.Bad("null value");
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
        if (A_Err err = ResolveStream(s, stream, target, property)) return err;
        if (value == nullptr) return s.Bad("null value");
        // The host sets static values only; a keyed stream refuses.
        if (!property->keys.empty()) return static_cast<A_Err>(A_Err_GENERIC);
        property->value = ValueOf(*value);
        return A_Err_NONE;
    });
}

const AEGP_StreamSuite2 kStreamSuite7 = [] {
    AEGP_StreamSuite2 t{};
    t.AEGP_GetNewLayerStream = GetNewLayerStream;
    t.AEGP_GetEffectNumParamStreams = GetEffectNumParamStreams;
    t.AEGP_GetNewEffectStreamByIndex = GetNewEffectStreamByIndex;
    t.AEGP_DisposeStream = DisposeStream;
    t.AEGP_GetStreamName = GetStreamName;
    t.AEGP_GetStreamType = GetStreamType;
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
    t.AEGP_GetNewStreamValue = GetNewStreamValue;
    t.AEGP_DisposeStreamValue = DisposeStreamValue;
    t.AEGP_SetStreamValue = SetStreamValue;
    FillUnimplemented(t);
    return t;
}();

const AEGP_KeyframeSuite4 kKeyframeSuite = [] {
    AEGP_KeyframeSuite4 t{};
    t.AEGP_GetStreamNumKFs = [](AEGP_StreamRefH stream, A_long* count) -> A_Err {
        return Call("AEGP_GetStreamNumKFs", [&](State& s) -> A_Err {
            StreamTarget* target = nullptr;
            Property* property = nullptr;
            if (A_Err err = ResolveStream(s, stream, target, property)) return err;
            if (count == nullptr) return s.Bad("null out count");
            *count = static_cast<A_long>(property->keys.size());
            return A_Err_NONE;
        });
    };
    t.AEGP_InsertKeyframe = [](AEGP_StreamRefH stream, AEGP_LTimeMode mode, const A_Time* time,
                               AEGP_KeyframeIndex* index) -> A_Err {
        return Call("AEGP_InsertKeyframe", [&](State& s) -> A_Err {
            StreamTarget* target = nullptr;
            Property* property = nullptr;
            if (A_Err err = ResolveStream(s, stream, target, property)) return err;
            if (index == nullptr) return s.Bad("null out index");
            A_Time compTime{};
            if (A_Err err = ToCompTime(s, *target, mode, time, compTime)) return err;
            s.InsertKey(*property, compTime, property->ValueAt(Seconds(compTime)));
            for (size_t i = 0; i < property->keys.size(); ++i) {
                if (CompareTimes(property->keys[i].time, compTime) == 0) {
                    *index = static_cast<AEGP_KeyframeIndex>(i);
                }
            }
            return A_Err_NONE;
        });
    };
    t.AEGP_SetKeyframeValue = [](AEGP_StreamRefH stream, AEGP_KeyframeIndex index,
                                 const AEGP_StreamValue2* value) -> A_Err {
        return Call("AEGP_SetKeyframeValue", [&](State& s) -> A_Err {
            StreamTarget* target = nullptr;
            Property* property = nullptr;
            if (A_Err err = ResolveStream(s, stream, target, property)) return err;
            if (value == nullptr) return s.Bad("null value");
            if (index < 0 || index >= static_cast<A_long>(property->keys.size())) {
                return s.Bad("key index out of range");
            }
            property->keys[static_cast<size_t>(index)].value = ValueOf(*value);
            return A_Err_NONE;
        });
    };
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
            key.valueSet = true;
            return A_Err_NONE;
        });
    };
    t.AEGP_EndAddKeyframes = [](A_Boolean add, AEGP_AddKeyframesInfoH batch) -> A_Err {
        return Call("AEGP_EndAddKeyframes", [&](State& s) -> A_Err {
            KeyBatchData* data = s.keyBatches.Find(batch);
            if (data == nullptr) return s.Bad("unknown or ended batch");
            const KeyBatchData ended = std::move(*data);
            s.keyBatches.Erase(batch);
            if (s.streams.Find(ended.stream) == nullptr) {
                return s.Bad("stream disposed before its batch ended");
            }
            if (add == 0) return A_Err_NONE;
            Property* property = s.Resolve(ended.target);
            if (property == nullptr) return s.Bad("batch of a deleted stream");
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

void AddStreamSuites(SuiteMap& suites) {
    suites[{kAEGPStreamSuite, kAEGPStreamSuiteVersion2}] = &kStreamSuite7;
    suites[{kAEGPStreamSuite, kAEGPStreamSuiteVersion4}] = &kStreamSuite9;
    suites[{kAEGPKeyframeSuite, kAEGPKeyframeSuiteVersion4}] = &kKeyframeSuite;
}

}  // namespace tfx::sim
