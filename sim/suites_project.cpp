// Item, composition, collection, layer and effect suites.

#include <algorithm>

#include "sim/state.h"
#include "sim/unimplemented.h"

namespace tfx::sim {

namespace {

// Shared null check for output pointers. Callers run it after their handle lookups, so an unknown
// handle is reported before a null output.
template <class T>
A_Err Out(State& s, T* out) {
    return out == nullptr ? s.Bad("null out argument") : A_Err_NONE;
}

const AEGP_ItemSuite8 kItemSuite = [] {
    AEGP_ItemSuite8 t{};
    t.AEGP_GetActiveItem = [](AEGP_ItemH* item) -> A_Err {
        return Call("AEGP_GetActiveItem", [&](State& s) -> A_Err {
            if (A_Err err = Out(s, item)) return err;
            *item = s.activeItem;
            return A_Err_NONE;
        });
    };
    t.AEGP_GetItemType = [](AEGP_ItemH item, AEGP_ItemType* type) -> A_Err {
        return Call("AEGP_GetItemType", [&](State& s) -> A_Err {
            Item* found = s.FindItem(item);
            if (found == nullptr) return s.Bad("unknown item");
            if (A_Err err = Out(s, type)) return err;
            *type = found->type;
            return A_Err_NONE;
        });
    };
    t.AEGP_GetItemDuration = [](AEGP_ItemH item, A_Time* duration) -> A_Err {
        return Call("AEGP_GetItemDuration", [&](State& s) -> A_Err {
            Item* found = s.FindItem(item);
            if (found == nullptr) return s.Bad("unknown item");
            if (A_Err err = Out(s, duration)) return err;
            *duration = found->duration;
            return A_Err_NONE;
        });
    };
    t.AEGP_GetItemCurrentTime = [](AEGP_ItemH item, A_Time* time) -> A_Err {
        return Call("AEGP_GetItemCurrentTime", [&](State& s) -> A_Err {
            Item* found = s.FindItem(item);
            if (found == nullptr) return s.Bad("unknown item");
            if (A_Err err = Out(s, time)) return err;
            *time = found->currentTime;
            return A_Err_NONE;
        });
    };
    FillUnimplemented(t);
    return t;
}();

// Backs the three composition time getters. The pointer-to-member picks which `Item` field to
// return, such as `&Item::frameDuration`.
A_Err CompTime(const char* name, AEGP_CompH comp, A_Time* out, A_Time Item::*field) {
    return Call(name, [&](State& s) -> A_Err {
        Item* item = s.FindComp(comp);
        if (item == nullptr) return s.Bad("unknown composition");
        if (A_Err err = Out(s, out)) return err;
        *out = item->*field;
        return A_Err_NONE;
    });
}

// Selection and collection items must name layers (and effects) that exist.
A_Err CheckCollectionItem(State& s, const AEGP_CollectionItemV2& item, AEGP_ItemH comp) {
    // The layer handle is read from the union member that matches the type. Any other type is
    // rejected as not modelled.
    AEGP_LayerH layerH = nullptr;
    if (item.type == AEGP_CollectionItemType_LAYER) {
        layerH = item.u.layer.layerH;
    } else if (item.type == AEGP_CollectionItemType_EFFECT) {
        layerH = item.u.effect.layerH;
    } else {
        return s.Bad("collection item type not modelled: " + std::to_string(item.type));
    }
    const Layer* layer = s.FindLayer(layerH);
    if (layer == nullptr) return s.Bad("collection item names an unknown layer");
    // A null `comp` skips the composition check, which `AEGP_CollectionPushBack` relies on;
    // `AEGP_SetSelection` passes its composition.
    if (comp != nullptr && layer->comp != comp) return s.Bad("layer of another composition");
    // The effect index must fall within the layer's current effects. With 2 effects, only indices
    // 0 and 1 pass.
    if (item.type == AEGP_CollectionItemType_EFFECT &&
        (item.u.effect.index < 0 ||
         item.u.effect.index >= static_cast<A_long>(layer->effects.size()))) {
        return s.Bad("collection item names an effect index the layer does not have");
    }
    return A_Err_NONE;
}

const AEGP_CompSuite10 kCompSuite = [] {
    AEGP_CompSuite10 t{};
    t.AEGP_GetCompFromItem = [](AEGP_ItemH item, AEGP_CompH* comp) -> A_Err {
        return Call("AEGP_GetCompFromItem", [&](State& s) -> A_Err {
            Item* found = s.FindItem(item);
            if (found == nullptr) return s.Bad("unknown item");
            if (A_Err err = Out(s, comp)) return err;
            *comp = found->type == AEGP_ItemType_COMP ? found->comp : nullptr;
            return A_Err_NONE;
        });
    };
    t.AEGP_GetNewCollectionFromCompSelection = [](AEGP_PluginID plugin, AEGP_CompH comp,
                                                  AEGP_Collection2H* collection) -> A_Err {
        return Call("AEGP_GetNewCollectionFromCompSelection", [&](State& s) -> A_Err {
            if (A_Err err = s.CheckPlugin(plugin)) return err;
            Item* item = s.FindComp(comp);
            if (item == nullptr) return s.Bad("unknown composition");
            if (A_Err err = Out(s, collection)) return err;
            *collection = s.collections.Add(s.NextKey(), {item->selection});
            return A_Err_NONE;
        });
    };
    t.AEGP_SetSelection = [](AEGP_CompH comp, AEGP_Collection2H collection) -> A_Err {
        return Call("AEGP_SetSelection", [&](State& s) -> A_Err {
            Item* item = s.FindComp(comp);
            if (item == nullptr) return s.Bad("unknown composition");
            CollectionData* data = s.collections.Find(collection);
            if (data == nullptr) return s.Bad("unknown collection");
            // Every entry is validated before anything is assigned, so one bad entry leaves the
            // selection unchanged.
            for (const AEGP_CollectionItemV2& entry : data->items) {
                if (A_Err err = CheckCollectionItem(s, entry, item->handle)) return err;
            }
            // The selection becomes the collection's entries; later edits to the collection do not
            // touch it.
            item->selection = data->items;
            return A_Err_NONE;
        });
    };
    t.AEGP_GetCompFrameDuration = [](AEGP_CompH comp, A_Time* time) -> A_Err {
        return CompTime("AEGP_GetCompFrameDuration", comp, time, &Item::frameDuration);
    };
    t.AEGP_GetCompWorkAreaStart = [](AEGP_CompH comp, A_Time* time) -> A_Err {
        return CompTime("AEGP_GetCompWorkAreaStart", comp, time, &Item::workAreaStart);
    };
    t.AEGP_GetCompWorkAreaDuration = [](AEGP_CompH comp, A_Time* time) -> A_Err {
        return CompTime("AEGP_GetCompWorkAreaDuration", comp, time, &Item::workAreaDuration);
    };
    t.AEGP_CreateNullInComp = [](const A_UTF16Char* name, AEGP_CompH comp, const A_Time* duration,
                                 AEGP_LayerH* layer) -> A_Err {
        return Call("AEGP_CreateNullInComp", [&](State& s) -> A_Err {
            Item* item = s.FindComp(comp);
            if (item == nullptr) return s.Bad("unknown composition");
            if (duration == nullptr) return s.Bad("null duration");
            if (A_Err err = Out(s, layer)) return err;
            std::u16string name16;
            // The name is read before the layer is created, so a bad name creates no layer.
            if (!ReadUtf16(name, 4096, name16)) return s.Bad("null or unterminated name");
            LayerSpec spec;
            spec.name = ToUtf8(name16);
            spec.duration = *duration;
            *layer = s.host->AddLayer(item->handle, spec);
            Layer* made = s.FindLayer(*layer);
            made->kind = LayerKind::Null;
            made->name16 = name16;
            made->duration = *duration;
            return A_Err_NONE;
        });
    };
    FillUnimplemented(t);
    return t;
}();

const AEGP_CollectionSuite2 kCollectionSuite = [] {
    AEGP_CollectionSuite2 t{};
    t.AEGP_NewCollection = [](AEGP_PluginID plugin, AEGP_Collection2H* collection) -> A_Err {
        return Call("AEGP_NewCollection", [&](State& s) -> A_Err {
            if (A_Err err = s.CheckPlugin(plugin)) return err;
            if (A_Err err = Out(s, collection)) return err;
            *collection = s.collections.Add(s.NextKey(), {});
            return A_Err_NONE;
        });
    };
    t.AEGP_DisposeCollection = [](AEGP_Collection2H collection) -> A_Err {
        return Call("AEGP_DisposeCollection", [&](State& s) -> A_Err {
            // `Erase` fails for unknown or already disposed collections, so a double dispose is
            // reported.
            if (!s.collections.Erase(collection)) return s.Bad("unknown or disposed collection");
            return A_Err_NONE;
        });
    };
    t.AEGP_GetCollectionNumItems = [](AEGP_Collection2H collection, A_u_long* count) -> A_Err {
        return Call("AEGP_GetCollectionNumItems", [&](State& s) -> A_Err {
            CollectionData* data = s.collections.Find(collection);
            if (data == nullptr) return s.Bad("unknown collection");
            if (A_Err err = Out(s, count)) return err;
            *count = static_cast<A_u_long>(data->items.size());
            return A_Err_NONE;
        });
    };
    t.AEGP_GetCollectionItemByIndex = [](AEGP_Collection2H collection, A_u_long index,
                                         AEGP_CollectionItemV2* item) -> A_Err {
        return Call("AEGP_GetCollectionItemByIndex", [&](State& s) -> A_Err {
            CollectionData* data = s.collections.Find(collection);
            if (data == nullptr) return s.Bad("unknown collection");
            if (A_Err err = Out(s, item)) return err;
            // Indices run from 0 to count minus 1; a collection of 3 accepts 0, 1 and 2.
            if (index >= data->items.size()) return s.Bad("index past the end");
            *item = data->items[index];
            return A_Err_NONE;
        });
    };
    t.AEGP_CollectionPushBack = [](AEGP_Collection2H collection,
                                   const AEGP_CollectionItemV2* item) -> A_Err {
        return Call("AEGP_CollectionPushBack", [&](State& s) -> A_Err {
            CollectionData* data = s.collections.Find(collection);
            if (data == nullptr) return s.Bad("unknown collection");
            if (item == nullptr) return s.Bad("null item");
            // Validated with no composition, so layers from different compositions can be mixed
            // here. `AEGP_SetSelection` would later reject such a collection.
            if (A_Err err = CheckCollectionItem(s, *item, nullptr)) return err;
            data->items.push_back(*item);
            return A_Err_NONE;
        });
    };
    FillUnimplemented(t);
    return t;
}();

const AEGP_LayerSuite8 kLayerSuite = [] {
    AEGP_LayerSuite8 t{};
    t.AEGP_ConvertCompToLayerTime = [](AEGP_LayerH layer, const A_Time* compTime,
                                       A_Time* layerTime) -> A_Err {
        return Call("AEGP_ConvertCompToLayerTime", [&](State& s) -> A_Err {
            Layer* found = s.FindLayer(layer);
            if (found == nullptr) return s.Bad("unknown layer");
            if (compTime == nullptr) return s.Bad("null time");
            if (A_Err err = Out(s, layerTime)) return err;
            // Scale 0 is rejected before conversion.
            if (compTime->scale == 0) return s.Bad("time with scale 0");
            *layerTime = s.CompToLayer(*found, *compTime);
            return A_Err_NONE;
        });
    };
    t.AEGP_GetLayerInPoint = [](AEGP_LayerH layer, AEGP_LTimeMode mode, A_Time* inPoint) -> A_Err {
        return Call("AEGP_GetLayerInPoint", [&](State& s) -> A_Err {
            Layer* found = s.FindLayer(layer);
            if (found == nullptr) return s.Bad("unknown layer");
            if (A_Err err = Out(s, inPoint)) return err;
            // `LayerInPoint` returns false for a time mode it does not handle.
            if (!s.LayerInPoint(*found, mode, *inPoint)) return s.Bad("unknown time mode");
            return A_Err_NONE;
        });
    };
    t.AEGP_GetLayerDuration = [](AEGP_LayerH layer, AEGP_LTimeMode mode,
                                 A_Time* duration) -> A_Err {
        return Call("AEGP_GetLayerDuration", [&](State& s) -> A_Err {
            Layer* found = s.FindLayer(layer);
            if (found == nullptr) return s.Bad("unknown layer");
            if (A_Err err = Out(s, duration)) return err;
            if (!s.LayerDuration(*found, mode, *duration)) return s.Bad("unknown time mode");
            return A_Err_NONE;
        });
    };
    t.AEGP_GetLayerToWorldXform = [](AEGP_LayerH layer, const A_Time* compTime,
                                     A_Matrix4* matrix) -> A_Err {
        return Call("AEGP_GetLayerToWorldXform", [&](State& s) -> A_Err {
            Layer* found = s.FindLayer(layer);
            if (found == nullptr) return s.Bad("unknown layer");
            if (compTime == nullptr) return s.Bad("null time");
            if (A_Err err = Out(s, matrix)) return err;
            *matrix = s.LayerMatrix(*found, Seconds(*compTime));
            return A_Err_NONE;
        });
    };
    FillUnimplemented(t);
    return t;
}();

// Linear search over `s.installed` that returns the first entry with this key.
const InstalledEffect* FindInstalled(State& s, AEGP_InstalledEffectKey key) {
    for (const InstalledEffect& e : s.installed) {
        if (e.key == key) return &e;
    }
    return nullptr;
}

const AEGP_EffectSuite4 kEffectSuite = [] {
    AEGP_EffectSuite4 t{};
    t.AEGP_GetLayerNumEffects = [](AEGP_LayerH layer, A_long* count) -> A_Err {
        return Call("AEGP_GetLayerNumEffects", [&](State& s) -> A_Err {
            Layer* found = s.FindLayer(layer);
            if (found == nullptr) return s.Bad("unknown layer");
            if (A_Err err = Out(s, count)) return err;
            *count = static_cast<A_long>(found->effects.size());
            return A_Err_NONE;
        });
    };
    t.AEGP_DisposeEffect = [](AEGP_EffectRefH effect) -> A_Err {
        return Call("AEGP_DisposeEffect", [&](State& s) -> A_Err {
            // Drops only the reference; the effect instance stays on its layer.
            // `AEGP_DeleteLayerEffect` is what removes it.
            if (!s.effects.Erase(effect)) return s.Bad("unknown or disposed effect");
            return A_Err_NONE;
        });
    };
    t.AEGP_GetNextInstalledEffect = [](AEGP_InstalledEffectKey key,
                                       AEGP_InstalledEffectKey* next) -> A_Err {
        return Call("AEGP_GetNextInstalledEffect", [&](State& s) -> A_Err {
            if (A_Err err = Out(s, next)) return err;
            // `kNoInstalledEffect` starts the walk and also marks its end. With keys a and b
            // installed: none gives a, a gives b, and b gives none.
            if (key == kNoInstalledEffect) {
                *next = s.installed.empty() ? kNoInstalledEffect : s.installed[0].key;
                return A_Err_NONE;
            }
            for (size_t i = 0; i < s.installed.size(); ++i) {
                if (s.installed[i].key != key) continue;
                *next = i + 1 < s.installed.size() ? s.installed[i + 1].key : kNoInstalledEffect;
                return A_Err_NONE;
            }
            return s.Bad("unknown installed effect key");
        });
    };
    t.AEGP_GetEffectName = [](AEGP_InstalledEffectKey key, A_char* name) -> A_Err {
        return Call("AEGP_GetEffectName", [&](State& s) -> A_Err {
            const InstalledEffect* e = FindInstalled(s, key);
            if (e == nullptr) return s.Bad("unknown installed effect key");
            if (A_Err err = Out(s, name)) return err;
            // The display name is copied with the `AEGP_MAX_EFFECT_NAME_SIZE` bound.
            CopyBounded(e->spec.displayName, name, AEGP_MAX_EFFECT_NAME_SIZE);
            return A_Err_NONE;
        });
    };
    t.AEGP_GetEffectMatchName = [](AEGP_InstalledEffectKey key, A_char* name) -> A_Err {
        return Call("AEGP_GetEffectMatchName", [&](State& s) -> A_Err {
            const InstalledEffect* e = FindInstalled(s, key);
            if (e == nullptr) return s.Bad("unknown installed effect key");
            if (A_Err err = Out(s, name)) return err;
            CopyBounded(e->spec.matchName, name, AEGP_MAX_EFFECT_MATCH_NAME_SIZE);
            return A_Err_NONE;
        });
    };
    t.AEGP_ApplyEffect = [](AEGP_PluginID plugin, AEGP_LayerH layer, AEGP_InstalledEffectKey key,
                            AEGP_EffectRefH* effect) -> A_Err {
        return Call("AEGP_ApplyEffect", [&](State& s) -> A_Err {
            if (A_Err err = s.CheckPlugin(plugin)) return err;
            Layer* found = s.FindLayer(layer);
            if (found == nullptr) return s.Bad("unknown layer");
            if (A_Err err = Out(s, effect)) return err;
            // `ApplyInstalledEffect` returns 0 for an unknown key; otherwise it returns the new
            // instance ID, which the reference stores alongside the layer.
            const int id = ApplyInstalledEffect(s, *found, key);
            if (id == 0) return s.Bad("unknown installed effect key");
            *effect = s.effects.Add(s.NextKey(), {layer, id});
            return A_Err_NONE;
        });
    };
    t.AEGP_DeleteLayerEffect = [](AEGP_EffectRefH effect) -> A_Err {
        return Call("AEGP_DeleteLayerEffect", [&](State& s) -> A_Err {
            EffectRefData* ref = s.effects.Find(effect);
            if (ref == nullptr) return s.Bad("unknown or disposed effect");
            Layer* layer = s.FindLayer(ref->layer);
            if (layer == nullptr) return s.Bad("effect of an unknown layer");
            // The instance is found by ID rather than by position, so a reference stays correct
            // after other effects on the layer are removed.
            auto it =
                std::find_if(layer->effects.begin(), layer->effects.end(),
                             [&](const EffectInstance& e) { return e.id == ref->instanceId; });
            // The reference outlives the deletion, so a second delete through it finds no instance
            // and fails.
            if (it == layer->effects.end()) return s.Bad("effect already deleted");
            layer->effects.erase(it);
            return A_Err_NONE;
        });
    };
    FillUnimplemented(t);
    return t;
}();

}  // namespace

// Same keying as `AddAppSuites`: each suite is stored under its name and version.
void AddProjectSuites(SuiteMap& suites) {
    suites[{kAEGPItemSuite, kAEGPItemSuiteVersion8}] = &kItemSuite;
    suites[{kAEGPCompSuite, kAEGPCompSuiteVersion10}] = &kCompSuite;
    suites[{kAEGPCollectionSuite, kAEGPCollectionSuiteVersion2}] = &kCollectionSuite;
    suites[{kAEGPLayerSuite, kAEGPLayerSuiteVersion8}] = &kLayerSuite;
    suites[{kAEGPEffectSuite, kAEGPEffectSuiteVersion4}] = &kEffectSuite;
}

}  // namespace tfx::sim
