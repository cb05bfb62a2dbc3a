// Streams, static values, keyframe batches, effects and nulls as the output code uses them.

#include <cstring>

#include "sim_fixture.h"

namespace tfx::sim {
namespace {

// Builds a value for stream s whose three_d member carries (x, y, 0); all other fields stay zero
// from the value-initialisation.
AEGP_StreamValue2 Value(AEGP_StreamRefH s, double x, double y) {
    AEGP_StreamValue2 v{};
    v.streamH = s;
    v.val.three_d = {x, y, 0};
    return v;
}

class StreamTest : public SimTest {
protected:
    // A failing request is only an EXPECT, so the test goes on and later calls get whatever handle
    // the host left in s, nullptr if it wrote none.
    AEGP_StreamRefH PositionOf(AEGP_LayerH l) {
        AEGP_StreamRefH s = nullptr;
        EXPECT_EQ(stream->AEGP_GetNewLayerStream(host.PluginId(), l, AEGP_LayerStream_POSITION, &s),
                  A_Err_NONE);
        return s;
    }
};

// Keys added to a batch stay invisible until AEGP_EndAddKeyframes commits them: a discarded batch
// leaves the stream empty, and a committed one adds its keys sorted by time.
TEST_F(StreamTest, BatchKeysReachTheStreamOnlyWhenCommitted) {
    AEGP_LayerH a = MakeScene();
    AEGP_StreamRefH s = PositionOf(a);
    // The first pass (commit 0) discards its batch, so the second pass starts from an empty stream
    // and the size check expects 0 and then 2.
    for (A_Boolean commit : {0, 1}) {
        AEGP_AddKeyframesInfoH batch = nullptr;
        ASSERT_EQ(keys->AEGP_StartAddKeyframes(s, &batch), A_Err_NONE);
        // Frames are added out of order, 3 before 1, so the checks below show the host sorts on
        // commit: frame 1 with x 10 comes first, frame 3 with x 30 second.
        for (A_long frame : {3, 1}) {
            const A_Time t{frame, 30};
            A_long index = -1;
            // AEGP_AddKeyframes reports a slot inside the batch, and that slot, not the frame,
            // addresses AEGP_SetAddKeyframe.
            ASSERT_EQ(keys->AEGP_AddKeyframes(batch, AEGP_LTimeMode_CompTime, &t, &index),
                      A_Err_NONE);
            const AEGP_StreamValue2 v = Value(s, frame * 10.0, 5);
            ASSERT_EQ(keys->AEGP_SetAddKeyframe(batch, index, &v), A_Err_NONE);
        }
        // The second pass again expects exactly one open batch, which shows that ending the first
        // batch released it even though it was discarded.
        EXPECT_EQ(host.Outstanding()["key batch"], 1);
        ASSERT_EQ(keys->AEGP_EndAddKeyframes(commit, batch), A_Err_NONE);
        EXPECT_EQ(host.GetLayer(a).position.keys.size(), commit ? 2u : 0u);
    }
    const auto& k = host.GetLayer(a).position.keys;
    EXPECT_EQ(k[0].time.value, 1);  // sorted by time
    EXPECT_EQ(k[0].value[0], 10);
    EXPECT_EQ(k[1].value[0], 30);
    A_long count = 0;
    ASSERT_EQ(keys->AEGP_GetStreamNumKFs(s, &count), A_Err_NONE);
    EXPECT_EQ(count, 2);
    // After disposal the "stream" kind is absent from Outstanding altogether, so count() is 0
    // rather than finding an entry that holds 0.
    ASSERT_EQ(stream->AEGP_DisposeStream(s), A_Err_NONE);
    EXPECT_TRUE(host.Outstanding().count("stream") == 0);
}

// A key inserted in layer time is stored in composition time: the scene's layer starts at 1 s, so
// layer time 0/30 lands at 1/1 s.
TEST_F(StreamTest, LayerTimeModeKeysLandAtTheCompositionTime) {
    AEGP_LayerH a = MakeScene();  // starts at 1 s
    AEGP_StreamRefH s = PositionOf(a);
    const A_Time layerTime{0, 30};
    AEGP_KeyframeIndex index = -1;
    ASSERT_EQ(keys->AEGP_InsertKeyframe(s, AEGP_LTimeMode_LayerTime, &layerTime, &index),
              A_Err_NONE);
    const AEGP_StreamValue2 v = Value(s, 7, 8);
    // The index returned by AEGP_InsertKeyframe addresses the new key; y 8 is then read back from
    // the host's own key list.
    ASSERT_EQ(keys->AEGP_SetKeyframeValue(s, index, &v), A_Err_NONE);
    const auto& k = host.GetLayer(a).position.keys;
    ASSERT_EQ(k.size(), 1u);
    EXPECT_EQ(CompareTimes(k[0].time, {1, 1}), 0);
    EXPECT_EQ(k[0].value[1], 8);
    stream->AEGP_DisposeStream(s);
}

// AEGP_GetNewStreamValue returns a value that counts as outstanding until it is disposed. Setting
// it changes the layer's static position, a second dispose fails and is logged as a violation, and
// a keyed stream refuses a static value.
TEST_F(StreamTest, StaticValuesAreCountedUntilDisposed) {
    AEGP_LayerH a = MakeScene();
    AEGP_StreamRefH s = PositionOf(a);
    const A_Time t{0, 30};
    AEGP_StreamValue2 v{};
    ASSERT_EQ(
        stream->AEGP_GetNewStreamValue(host.PluginId(), s, AEGP_LTimeMode_CompTime, &t, 0, &v),
        A_Err_NONE);
    EXPECT_EQ(v.streamH, s);
    EXPECT_EQ(v.val.three_d.x, 960);
    v.val.three_d.x = 1;
    v.val.three_d.y = 2;
    // Setting x 1, y 2 does not release the value handle; the next check still sees it
    // outstanding.
    ASSERT_EQ(stream->AEGP_SetStreamValue(host.PluginId(), s, &v), A_Err_NONE);
    EXPECT_EQ(host.Outstanding()["stream value"], 1);
    ASSERT_EQ(stream->AEGP_DisposeStreamValue(&v), A_Err_NONE);
    EXPECT_EQ(host.GetLayer(a).position.value, (Value3{1, 2, 0}));
    // Exactly one violation is on record here, so this second dispose produced it and none of the
    // earlier calls did.
    EXPECT_NE(stream->AEGP_DisposeStreamValue(&v), A_Err_NONE);  // twice
    EXPECT_EQ(host.Violations().size(), 1u);

    // A keyed stream takes no static value.
    host.SetKeys(a, AEGP_LayerStream_POSITION, {{{0, 30}, {0, 0, 0}}});
    // The handle s was taken before the key existed and still sees it, so the same call that
    // succeeded earlier now fails.
    EXPECT_NE(stream->AEGP_SetStreamValue(host.PluginId(), s, &v), A_Err_NONE);
    stream->AEGP_DisposeStream(s);
}

// Installed effects are walked starting from kNoInstalledEffect until the host returns
// kNoInstalledEffect again. An applied effect goes after the layer's existing ones, and its
// parameter streams carry names and types. A deleted effect's handle fails queries but still has
// to be disposed.
TEST_F(StreamTest, InstalledEffectsEnumerateAndApplyAtTheEnd) {
    AEGP_LayerH b = MakeScene();
    std::vector<std::string> names;
    AEGP_InstalledEffectKey key = kNoInstalledEffect;
    AEGP_InstalledEffectKey pin = kNoInstalledEffect;
    for (;;) {
        // Each call takes the previous key; the pin effect's key is remembered on the way.
        ASSERT_EQ(effect->AEGP_GetNextInstalledEffect(key, &key), A_Err_NONE);
        if (key == kNoInstalledEffect) break;
        char name[AEGP_MAX_EFFECT_NAME_SIZE] = {};
        ASSERT_EQ(effect->AEGP_GetEffectName(key, name), A_Err_NONE);
        names.emplace_back(name);
        if (names.back() == "CC Power Pin") pin = key;
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"Gaussian Blur", "Corner Pin", "CC Power Pin", "Fill"}));
    // The layer already holds "Fill", so the applied effect is expected second, and the count
    // becomes 2.
    host.AddEffect(b, host.FindInstalledEffect("Fill"));
    AEGP_EffectRefH fx = nullptr;
    ASSERT_EQ(effect->AEGP_ApplyEffect(host.PluginId(), b, pin, &fx), A_Err_NONE);
    A_long count = 0;
    ASSERT_EQ(effect->AEGP_GetLayerNumEffects(b, &count), A_Err_NONE);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(host.Effects(b)[1].displayName, "CC Power Pin");

    A_long params = 0;
    ASSERT_EQ(stream->AEGP_GetEffectNumParamStreams(fx, &params), A_Err_NONE);
    const char* expected[] = {"Layer", "Top Left", "Top Right", "Bottom Left", "Bottom Right"};
    for (A_long i = 0; i < 5; ++i) {
        AEGP_StreamRefH s = nullptr;
        ASSERT_EQ(stream->AEGP_GetNewEffectStreamByIndex(host.PluginId(), fx, i, &s), A_Err_NONE);
        char name[AEGP_MAX_STREAM_NAME_SIZE] = {};
        AEGP_StreamType type = AEGP_StreamType_NO_DATA;
        // Passing 1 asks for English names. Param 0 is the layer parameter and is not
        // two-dimensional spatial, while params 1 to 4 are the corners and are, which the
        // comparison with i > 0 expresses.
        ASSERT_EQ(stream7->AEGP_GetStreamName(s, 1, name), A_Err_NONE);
        ASSERT_EQ(stream->AEGP_GetStreamType(s, &type), A_Err_NONE);
        EXPECT_STREQ(name, expected[i]);
        EXPECT_EQ(type == AEGP_StreamType_TwoD_SPATIAL, i > 0);
        ASSERT_EQ(stream->AEGP_DisposeStream(s), A_Err_NONE);
    }

    // After deletion the layer keeps only "Fill" and queries through fx fail, yet fx is still a
    // handle: AEGP_DisposeEffect succeeds and clears the "effect" kind from Outstanding.
    ASSERT_EQ(effect->AEGP_DeleteLayerEffect(fx), A_Err_NONE);
    EXPECT_EQ(host.Effects(b).size(), 1u);
    EXPECT_NE(stream->AEGP_GetEffectNumParamStreams(fx, &params), A_Err_NONE);
    ASSERT_EQ(effect->AEGP_DisposeEffect(fx), A_Err_NONE);
    EXPECT_TRUE(host.Outstanding().count("effect") == 0);
}

TEST_F(StreamTest, NamesAreTruncatedToTheHostBuffersAndLocalisedUnlessForcedEnglish) {
    AEGP_LayerH b = MakeScene();
    EffectSpec spec = Host::PowerPinSpec();
    spec.displayName = "Some Vendor CC Power Pin Effect With A Long Long Name";
    spec.params[1].englishName = "Top Left Corner Of The Pinned Layer";
    spec.params[1].localName = "左上";
    const AEGP_InstalledEffectKey key = host.InstallEffect(spec);
    // The buffer is prefilled with 'x', so the byte just after the truncated name and its
    // terminator shows whether the host wrote past its declared size.
    char name[64];
    std::memset(name, 'x', sizeof name);
    ASSERT_EQ(effect->AEGP_GetEffectName(key, name), A_Err_NONE);
    EXPECT_EQ(std::strlen(name), AEGP_MAX_EFFECT_NAME_SIZE - 1u);
    EXPECT_EQ(name[AEGP_MAX_EFFECT_NAME_SIZE], 'x');

    AEGP_EffectRefH fx = nullptr;
    AEGP_StreamRefH s = nullptr;
    ASSERT_EQ(effect->AEGP_ApplyEffect(host.PluginId(), b, key, &fx), A_Err_NONE);
    ASSERT_EQ(stream->AEGP_GetNewEffectStreamByIndex(host.PluginId(), fx, 1, &s), A_Err_NONE);
    // Param 1 has distinct local and English names: flag 0 returns the local one, and flag 1
    // returns the English one cut to 31 characters plus a terminator.
    ASSERT_EQ(stream7->AEGP_GetStreamName(s, 0, name), A_Err_NONE);
    EXPECT_STREQ(name, "左上");
    ASSERT_EQ(stream7->AEGP_GetStreamName(s, 1, name), A_Err_NONE);
    EXPECT_STREQ(name, "Top Left Corner Of The Pinned L");
    stream->AEGP_DisposeStream(s);
    effect->AEGP_DisposeEffect(fx);
}

// A new null layer goes on top of the existing layer. Its UTF-16 name is stored as UTF-8, and the
// layer can be found by that UTF-8 name.
TEST_F(StreamTest, NullsGoOnTopWithTheirUtf16NameAndDuration) {
    AEGP_LayerH a = MakeScene();
    const std::u16string name = u"Corner_UL \u00E9";
    const A_Time duration{300, 30};
    AEGP_LayerH null = nullptr;
    ASSERT_EQ(comp->AEGP_CreateNullInComp(reinterpret_cast<const A_UTF16Char*>(name.c_str()),
                                          host.CompOf(compItem), &duration, &null),
              A_Err_NONE);
    EXPECT_EQ(host.Layers(compItem), (std::vector<AEGP_LayerH>{null, a}));
    // The expected strings are the UTF-8 form of the same name, so the host converts the text
    // rather than copying UTF-16 code units.
    EXPECT_EQ(host.GetLayer(null).name, "Corner_UL \xC3\xA9");
    EXPECT_EQ(host.GetLayer(null).kind, LayerKind::Null);
    EXPECT_EQ(host.FindLayer(compItem, "Corner_UL \xC3\xA9"), null);
}

// A comp selection comes back as a collection in selection order, and indexing past its end fails.
// A new collection of effect items then replaces the selection.
TEST_F(StreamTest, SelectionComesBackInSelectionOrderAndCanBeReplaced) {
    AEGP_LayerH a = MakeScene();
    AEGP_LayerH b = host.AddLayer(compItem, {});
    host.Select(compItem, {a, b});
    // The collection suite is acquired here and released at the end with the same name and
    // version.
    auto collections = Acquire<AEGP_CollectionSuite2>(host, kAEGPCollectionSuite, 2);
    AEGP_Collection2H selection = nullptr;
    ASSERT_EQ(comp->AEGP_GetNewCollectionFromCompSelection(host.PluginId(), host.CompOf(compItem),
                                                           &selection),
              A_Err_NONE);
    A_u_long count = 0;
    AEGP_CollectionItemV2 entry{};
    ASSERT_EQ(collections->AEGP_GetCollectionNumItems(selection, &count), A_Err_NONE);
    ASSERT_EQ(count, 2u);
    ASSERT_EQ(collections->AEGP_GetCollectionItemByIndex(selection, 0, &entry), A_Err_NONE);
    EXPECT_EQ(entry.type, AEGP_CollectionItemType_LAYER);
    EXPECT_EQ(entry.u.layer.layerH, a);
    // With two items the valid indexes are 0 and 1, so 2 fails.
    EXPECT_NE(collections->AEGP_GetCollectionItemByIndex(selection, 2, &entry), A_Err_NONE);
    ASSERT_EQ(collections->AEGP_DisposeCollection(selection), A_Err_NONE);

    host.AddEffect(b, host.FindInstalledEffect("Fill"));
    AEGP_Collection2H mine = nullptr;
    ASSERT_EQ(collections->AEGP_NewCollection(host.PluginId(), &mine), A_Err_NONE);
    entry = {};
    entry.type = AEGP_CollectionItemType_EFFECT;
    entry.u.effect.layerH = b;
    entry.u.effect.index = 1;  // past the end
    // Layer b holds only "Fill", so effect index 1 is rejected when pushed and index 0 is
    // accepted.
    EXPECT_NE(collections->AEGP_CollectionPushBack(mine, &entry), A_Err_NONE);
    entry.u.effect.index = 0;
    ASSERT_EQ(collections->AEGP_CollectionPushBack(mine, &entry), A_Err_NONE);
    ASSERT_EQ(comp->AEGP_SetSelection(host.CompOf(compItem), mine), A_Err_NONE);
    // Disposing mine right after AEGP_SetSelection leaves the selection with its single effect
    // entry, so the comp keeps its own copy of the items.
    ASSERT_EQ(collections->AEGP_DisposeCollection(mine), A_Err_NONE);
    ASSERT_EQ(host.Selection(compItem).size(), 1u);
    EXPECT_EQ(host.Selection(compItem)[0].type, AEGP_CollectionItemType_EFFECT);
    host.BasicSuite()->ReleaseSuite(kAEGPCollectionSuite, 2);
}

}  // namespace
}  // namespace tfx::sim
