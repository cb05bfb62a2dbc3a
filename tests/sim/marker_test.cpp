// Layer markers as the host keeps them: marker values of the Marker Suite, counted until disposed,
// copied into the keys of a layer's marker stream; what the host refuses; and undo.

#include <functional>
#include <string>

#include "sim/state.h"
#include "sim_fixture.h"

namespace tfx::sim {
namespace {

// Adds helpers, on top of the fixture's suites, that open a marker stream, build markers and build
// marker stream values.
class MarkerTest : public SimTest {
protected:
    // Opens a new stream reference on each call, which the caller must dispose; on failure the
    // EXPECT records it and null is returned.
    AEGP_StreamRefH MarkerStreamOf(AEGP_LayerH l) {
        AEGP_StreamRefH s = nullptr;
        EXPECT_EQ(stream->AEGP_GetNewLayerStream(host.PluginId(), l, AEGP_LayerStream_MARKER, &s),
                  A_Err_NONE);
        return s;
    }

    // A red point marker with the comment.
    AEGP_MarkerValP NewMarker(const std::u16string& comment) {
        AEGP_MarkerValP m = nullptr;
        EXPECT_EQ(markers->AEGP_NewMarker(&m), A_Err_NONE);
        // The UTF-16 text is passed as A_u_short units, with its length given in units and no
        // terminator.
        EXPECT_EQ(markers->AEGP_SetMarkerString(m, AEGP_MarkerString_COMMENT,
                                                reinterpret_cast<const A_u_short*>(comment.data()),
                                                static_cast<A_long>(comment.size())),
                  A_Err_NONE);
        EXPECT_EQ(markers->AEGP_SetMarkerLabel(m, 1), A_Err_NONE);
        // The marker counts as outstanding until AEGP_DisposeMarker is called on it.
        return m;
    }

    // Pairs a stream with a marker pointer and leaves the rest of the value zeroed. The value does
    // not own the marker; the test below shows the host copies the marker when a key's value is
    // set.
    static AEGP_StreamValue2 MarkerValue(AEGP_StreamRefH s, AEGP_MarkerValP m) {
        AEGP_StreamValue2 v{};
        v.streamH = s;
        v.val.markerP = m;
        return v;
    }
};

TEST_F(MarkerTest, AKeyOfTheMarkerStreamHoldsACopyOfTheMarker) {
    AEGP_LayerH a = MakeScene();  // starts at 1 s
    // Changes the layer state directly, after the layer was made, so it plays at 200%.
    host.state().FindLayer(a)->stretch = {2, 1};
    AEGP_StreamRefH s = MarkerStreamOf(a);
    AEGP_StreamType type = AEGP_StreamType_NO_DATA;
    ASSERT_EQ(stream->AEGP_GetStreamType(s, &type), A_Err_NONE);
    EXPECT_EQ(type, AEGP_StreamType_MARKER);

    AEGP_MarkerValP m = NewMarker(u"Tetrafix: corner UL");
    const A_Time span{15, 30};
    ASSERT_EQ(markers->AEGP_SetMarkerDuration(m, &span), A_Err_NONE);
    EXPECT_EQ(host.Outstanding()["marker"], 1);
    // Layer time 1 s is composition time 3 s on a layer that starts at 1 s and plays at 200%.
    const A_Time layerTime{30, 30};
    AEGP_KeyframeIndex index = -1;
    // Inserted in layer time: 1 s × 2 plus the 1 s start puts the key at 3 s in the composition.
    ASSERT_EQ(keys->AEGP_InsertKeyframe(s, AEGP_LTimeMode_LayerTime, &layerTime, &index),
              A_Err_NONE);
    const AEGP_StreamValue2 value = MarkerValue(s, m);
    ASSERT_EQ(keys->AEGP_SetKeyframeValue(s, index, &value), A_Err_NONE);
    // Label 5 is set after the key took its value, so the key must still read label 1 below.
    ASSERT_EQ(markers->AEGP_SetMarkerLabel(m, 5), A_Err_NONE);  // the key keeps its own copy
    ASSERT_EQ(markers->AEGP_DisposeMarker(m), A_Err_NONE);
    // Disposing the marker ends its count, yet the key checked below still holds the marker's
    // data.
    EXPECT_EQ(host.Outstanding().count("marker"), 0u);

    // The layer state keeps marker keys in composition time, hence {3, 1}.
    const std::vector<MarkerKey>& placed = host.GetLayer(a).markers;
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(CompareTimes(placed[0].time, {3, 1}), 0);
    EXPECT_EQ(placed[0].marker.Comment(), u"Tetrafix: corner UL");
    EXPECT_EQ(placed[0].marker.label, 1);
    EXPECT_EQ(CompareTimes(placed[0].marker.duration, span), 0);

    // The same time in the other mode is the same key; the time reads back in either mode.
    const A_Time compTime{90, 30};
    // 90/30 is the same 3 s, so the insert finds the existing key at index 0 instead of adding a
    // new one.
    ASSERT_EQ(keys->AEGP_InsertKeyframe(s, AEGP_LTimeMode_CompTime, &compTime, &index), A_Err_NONE);
    EXPECT_EQ(index, 0);
    A_long count = 0;
    ASSERT_EQ(keys->AEGP_GetStreamNumKFs(s, &count), A_Err_NONE);
    EXPECT_EQ(count, 1);
    A_Time read{};
    ASSERT_EQ(keys->AEGP_GetKeyframeTime(s, 0, AEGP_LTimeMode_LayerTime, &read), A_Err_NONE);
    EXPECT_EQ(CompareTimes(read, layerTime), 0);
    ASSERT_EQ(keys->AEGP_GetKeyframeTime(s, 0, AEGP_LTimeMode_CompTime, &read), A_Err_NONE);
    EXPECT_EQ(CompareTimes(read, compTime), 0);
    ASSERT_EQ(keys->AEGP_DeleteKeyframe(s, 0), A_Err_NONE);
    EXPECT_TRUE(host.GetLayer(a).markers.empty());
    ASSERT_EQ(stream->AEGP_DisposeStream(s), A_Err_NONE);
    // Every call in this test was allowed, so nothing was recorded as misuse.
    EXPECT_TRUE(host.Violations().empty());
}

// What the host refuses is refused and recorded as misuse, and changes nothing.
TEST_F(MarkerTest, MisuseOfMarkersIsRefused) {
    // Each case gets a fresh marker stream, a position stream and a marker, and names the prefix
    // of the violation message it must cause.
    struct Case {
        const char* name;
        std::function<A_Err(AEGP_StreamRefH markerStream, AEGP_StreamRefH position,
                            AEGP_MarkerValP marker)>
            call;
        const char* violation;
    };
    // The lambdas capture by reference to reach the fixture's suites and host; they run only
    // inside the loop below, after the scene exists.
    const Case cases[] = {
        {"static value of a marker stream",
         [&](AEGP_StreamRefH s, AEGP_StreamRefH, AEGP_MarkerValP m) {
             AEGP_StreamValue2 v = MarkerValue(s, m);
             return stream->AEGP_SetStreamValue(host.PluginId(), s, &v);
         },
         "AEGP_SetStreamValue: not allowed for marker values"},
        {"a marker through the old stream value",
         [&](AEGP_StreamRefH s, AEGP_StreamRefH, AEGP_MarkerValP m) {
             AEGP_StreamValue2 v = MarkerValue(s, m);
             // stream7 is the version-2 Stream Suite, which takes the older value type.
             return stream7->AEGP_SetStreamValue(host.PluginId(), s, &v);
         },
         "AEGP_SetStreamValue: a marker value through the old AEGP_StreamValue"},
        {"a disposed marker as a key's value",
         [&](AEGP_StreamRefH s, AEGP_StreamRefH, AEGP_MarkerValP m) {
             // The marker is disposed first, so the value below names a dead marker; the key
             // inserted for it is deleted again before returning.
             markers->AEGP_DisposeMarker(m);
             const A_Time t{0, 30};
             AEGP_KeyframeIndex index = 0;
             keys->AEGP_InsertKeyframe(s, AEGP_LTimeMode_CompTime, &t, &index);
             const AEGP_StreamValue2 v = MarkerValue(s, m);
             const A_Err err = keys->AEGP_SetKeyframeValue(s, index, &v);
             keys->AEGP_DeleteKeyframe(s, index);
             return err;
         },
         "AEGP_SetKeyframeValue: not a live marker"},
        {"a marker value naming another stream",
         [&](AEGP_StreamRefH s, AEGP_StreamRefH other, AEGP_MarkerValP m) {
             const A_Time t{0, 30};
             AEGP_KeyframeIndex index = 0;
             keys->AEGP_InsertKeyframe(s, AEGP_LTimeMode_CompTime, &t, &index);
             // The value names the position stream, while the key belongs to the marker stream.
             const AEGP_StreamValue2 v = MarkerValue(other, m);
             const A_Err err = keys->AEGP_SetKeyframeValue(s, index, &v);
             keys->AEGP_DeleteKeyframe(s, index);
             return err;
         },
         "AEGP_SetKeyframeValue: a value of another stream"},
        {"markers in a key batch",
         [&](AEGP_StreamRefH s, AEGP_StreamRefH, AEGP_MarkerValP) {
             AEGP_AddKeyframesInfoH batch = nullptr;
             return keys->AEGP_StartAddKeyframes(s, &batch);
         },
         "AEGP_StartAddKeyframes: not modelled for a marker stream"},
        {"a label beyond the 16 colours",
         [&](AEGP_StreamRefH, AEGP_StreamRefH, AEGP_MarkerValP m) {
             return markers->AEGP_SetMarkerLabel(m, 17);
         },
         "AEGP_SetMarkerLabel: label outside 0 to 16"},
        {"a text of no type",
         [&](AEGP_StreamRefH, AEGP_StreamRefH, AEGP_MarkerValP m) {
             const A_u_short text[] = {'x'};
             return markers->AEGP_SetMarkerString(m, AEGP_MarkerString_NONE, text, 1);
         },
         "AEGP_SetMarkerString: unknown marker string type"},
    };
    AEGP_LayerH a = MakeScene();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Re-read on each pass, so each case is checked for exactly one new violation.
        const size_t before = host.Violations().size();
        AEGP_StreamRefH s = MarkerStreamOf(a);
        AEGP_StreamRefH position = nullptr;
        ASSERT_EQ(stream->AEGP_GetNewLayerStream(host.PluginId(), a, AEGP_LayerStream_POSITION,
                                                 &position),
                  A_Err_NONE);
        AEGP_MarkerValP m = NewMarker(u"x");
        EXPECT_NE(c.call(s, position, m), A_Err_NONE);
        ASSERT_EQ(host.Violations().size(), before + 1);
        // rfind from position 0 tests a prefix: the message must start with the expected text and
        // may carry detail after it. The full message is printed on failure.
        EXPECT_EQ(host.Violations().back().rfind(c.violation, 0), 0u) << host.Violations().back();
        // A refused call must leave the layer with no markers after every case.
        EXPECT_TRUE(host.GetLayer(a).markers.empty());
        markers->AEGP_DisposeMarker(m);
        stream->AEGP_DisposeStream(position);
        stream->AEGP_DisposeStream(s);
    }
}

// Undo takes the project back to where the last group found it: markers, keys, new layers and
// effects alike, and the layers' content stays.
TEST_F(MarkerTest, UndoRemovesWhatTheGroupMade) {
    AEGP_LayerH a = MakeScene();
    // Placed through the host before any undo group, so undo must keep it.
    host.SetMarkers(a, {{{15, 30}, Marker{}}});
    ASSERT_EQ(util->AEGP_StartUndoGroup("Tetrafix"), A_Err_NONE);
    // Groups nest: ending the inner group below does not close the outer one, and Undo refuses
    // while a group is still open.
    ASSERT_EQ(util->AEGP_StartUndoGroup("inner"), A_Err_NONE);
    AEGP_StreamRefH s = MarkerStreamOf(a);
    AEGP_MarkerValP m = NewMarker(u"new");
    const A_Time t{45, 30};
    AEGP_KeyframeIndex index = -1;
    ASSERT_EQ(keys->AEGP_InsertKeyframe(s, AEGP_LTimeMode_CompTime, &t, &index), A_Err_NONE);
    const AEGP_StreamValue2 v = MarkerValue(s, m);
    ASSERT_EQ(keys->AEGP_SetKeyframeValue(s, index, &v), A_Err_NONE);
    // The marker and stream are disposed inside the group; the key keeps its copy, and undo still
    // has to remove it.
    markers->AEGP_DisposeMarker(m);
    stream->AEGP_DisposeStream(s);
    AEGP_LayerH null = nullptr;
    const A_Time duration{30, 30};
    // Adds a second layer, a 1 s null named N, which the undo must also remove.
    ASSERT_EQ(comp->AEGP_CreateNullInComp(reinterpret_cast<const A_UTF16Char*>(u"N"),
                                          host.CompOf(compItem), &duration, &null),
              A_Err_NONE);
    ASSERT_EQ(util->AEGP_EndUndoGroup(), A_Err_NONE);
    EXPECT_FALSE(host.Undo()) << "the outer group is still open";
    ASSERT_EQ(util->AEGP_EndUndoGroup(), A_Err_NONE);
    // With both groups ended, the group has added one marker and one layer.
    ASSERT_EQ(host.GetLayer(a).markers.size(), 2u);
    ASSERT_EQ(host.Layers(compItem).size(), 2u);

    ASSERT_TRUE(host.Undo());
    ASSERT_EQ(host.GetLayer(a).markers.size(), 1u);
    EXPECT_EQ(CompareTimes(host.GetLayer(a).markers[0].time, {15, 30}), 0);
    // The null is gone and a is the only layer left.
    EXPECT_EQ(host.Layers(compItem), std::vector<AEGP_LayerH>{a});
    EXPECT_NE(std::get_if<SolidContent>(&host.GetLayer(a).content), nullptr);
    // Only the closed group was recorded, so a second undo has nothing to take back; the marker
    // placed before the group stays.
    EXPECT_FALSE(host.Undo());
    EXPECT_TRUE(host.Violations().empty());
}

}  // namespace
}  // namespace tfx::sim
