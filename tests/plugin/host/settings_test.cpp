// Settings come from the host's application preferences, one key at a time, each falling back to
// its default on its own.
#include "plugin/host/settings.h"

#include <gtest/gtest.h>

#include <string>

#include "host_fixture.h"
#include "plugin/host/suite_scope.h"

namespace tfx {
namespace {

using test::HostTest;

// Must match the preferences section LoadSettings and StampPluginVersion use, or every stored
// value here would go unseen.
constexpr char kSection[] = "Settings_Tetrafix";

struct StoredValue {
    const char* key;
    const char* text;
    int expected;  // the field's value, bools as 0 or 1
};

// Maps a key name to its field so one parameterised test can check any key; an unknown key fails
// the test and returns a number no row expects.
int FieldOf(const TrackSettings& s, const std::string& key) {
    if (key == "TargetShape") return s.TargetShape;
    if (key == "AlphaThreshold") return s.AlphaThreshold;
    if (key == "AnalyzeRange") return s.AnalyzeRange;
    if (key == "TrackingMode") return s.TrackingMode;
    if (key == "CreateCornerNulls") return s.CreateCornerNulls ? 1 : 0;
    if (key == "SwapAB") return s.SwapAB ? 1 : 0;
    if (key == "PowerPinOrientation") return s.PowerPinOrientation;
    if (key == "SubpixelCorners") return s.SubpixelCorners ? 1 : 0;
    if (key == "MarkSuspectFrames") return s.MarkSuspectFrames ? 1 : 0;
    ADD_FAILURE() << "unknown key " << key;
    return -12345;
}

// The threshold defaults to 16, and CreateCornerNulls and MarkSuspectFrames default to on; the
// other fields default to 0 or off.
void ExpectDefaults(const TrackSettings& s) {
    EXPECT_EQ(s.TargetShape, 0);
    EXPECT_EQ(s.AlphaThreshold, 16);
    EXPECT_EQ(s.AnalyzeRange, 0);
    EXPECT_EQ(s.TrackingMode, 0);
    EXPECT_TRUE(s.CreateCornerNulls);
    EXPECT_FALSE(s.SwapAB);
    EXPECT_EQ(s.PowerPinOrientation, 0);
    EXPECT_FALSE(s.SubpixelCorners);
    EXPECT_TRUE(s.MarkSuspectFrames);
}

class StoredValueTest : public HostTest, public ::testing::WithParamInterface<StoredValue> {};

TEST_P(StoredValueTest, ReadsClampsOrKeepsTheDefault) {
    const StoredValue& v = GetParam();
    host().SetPref(kSection, v.key, v.text);
    TrackSettings settings;
    // Set to 99 and later expected back at 16 (unless this row stores AlphaThreshold), proving
    // LoadSettings resets the record before reading.
    settings.AlphaThreshold = 99;  // the record is reset to defaults first
    LoadSettings(&settings);
    EXPECT_EQ(FieldOf(settings, v.key), v.expected);
    if (std::string(v.key) != "AlphaThreshold") {
        EXPECT_EQ(settings.AlphaThreshold, 16);
    }
}

// Threshold rows: values are held to 1 through 255 ("0" gives 1, "300" gives 255), leading digits
// count ("40px" gives 40), a space and sign are accepted (" -5" gives 1), no digits keeps 16, and
// overflow saturates. TargetShape outside 0 or 1 gives 0; AnalyzeRange 3 gives 2 and TrackingMode
// 9 gives 1. For bools, a positive number is on, zero or negative is off, and non-numeric text
// keeps the default. PowerPinOrientation is held to -90 through 180.
INSTANTIATE_TEST_SUITE_P(
    Values, StoredValueTest,
    ::testing::Values(
        StoredValue{"AlphaThreshold", "0", 1}, StoredValue{"AlphaThreshold", "300", 255},
        StoredValue{"AlphaThreshold", "abc", 16}, StoredValue{"AlphaThreshold", "40px", 40},
        StoredValue{"AlphaThreshold", " -5", 1}, StoredValue{"AlphaThreshold", "", 16},
        StoredValue{"AlphaThreshold", "+", 16},
        StoredValue{"AlphaThreshold", "99999999999999999999", 255},
        StoredValue{"AlphaThreshold", "-99999999999999999999", 1},
        StoredValue{"TargetShape", "1", 1}, StoredValue{"TargetShape", "2", 0},
        StoredValue{"TargetShape", "7", 0}, StoredValue{"TargetShape", "-1", 0},
        StoredValue{"AnalyzeRange", "2", 2}, StoredValue{"AnalyzeRange", "3", 2},
        StoredValue{"TrackingMode", "1", 1}, StoredValue{"TrackingMode", "9", 1},
        StoredValue{"CreateCornerNulls", "5", 1}, StoredValue{"CreateCornerNulls", "0", 0},
        StoredValue{"CreateCornerNulls", "x", 1}, StoredValue{"SwapAB", "1", 1},
        StoredValue{"SwapAB", "-3", 0}, StoredValue{"PowerPinOrientation", "45", 45},
        StoredValue{"PowerPinOrientation", "-200", -90},
        StoredValue{"PowerPinOrientation", "181", 180}, StoredValue{"SubpixelCorners", "1", 1},
        StoredValue{"SubpixelCorners", "2", 1}, StoredValue{"SubpixelCorners", "-1", 0},
        StoredValue{"SubpixelCorners", "on", 0}, StoredValue{"MarkSuspectFrames", "0", 0},
        StoredValue{"MarkSuspectFrames", "7", 1}, StoredValue{"MarkSuspectFrames", "off", 1}),
    [](const ::testing::TestParamInfo<StoredValue>& param) {
        // Keys repeat across rows, so the row index keeps each generated name unique, for example
        // AlphaThreshold_0.
        return std::string(param.param.key) + "_" + std::to_string(param.index);
    });

TEST_F(HostTest, NoPreferencesGiveTheDefaults) {
    TrackSettings settings;
    // Non-default values are set beforehand so the check shows LoadSettings overwrote them even
    // with no stored keys.
    settings.SwapAB = true;
    settings.TargetShape = 1;
    LoadSettings(&settings);
    ExpectDefaults(settings);
}

TEST_F(HostTest, EveryKeyIsReadAndNoneIsWritten) {
    host().SetPref(kSection, "TargetShape", "1");
    host().SetPref(kSection, "AlphaThreshold", "200");
    host().SetPref(kSection, "AnalyzeRange", "1");
    host().SetPref(kSection, "TrackingMode", "1");
    host().SetPref(kSection, "CreateCornerNulls", "0");
    host().SetPref(kSection, "SwapAB", "1");
    host().SetPref(kSection, "PowerPinOrientation", "180");
    host().SetPref(kSection, "SubpixelCorners", "1");
    host().SetPref(kSection, "MarkSuspectFrames", "0");
    // Taken after the SetPref calls, so the count can only change if LoadSettings itself writes.
    const size_t writesBefore = host().PrefWrites().size();
    TrackSettings settings;
    LoadSettings(&settings);
    EXPECT_EQ(settings.TargetShape, 1);
    EXPECT_EQ(settings.AlphaThreshold, 200);
    EXPECT_EQ(settings.AnalyzeRange, 1);
    EXPECT_EQ(settings.TrackingMode, 1);
    EXPECT_FALSE(settings.CreateCornerNulls);
    EXPECT_TRUE(settings.SwapAB);
    EXPECT_EQ(settings.PowerPinOrientation, 180);
    EXPECT_TRUE(settings.SubpixelCorners);
    EXPECT_FALSE(settings.MarkSuspectFrames);
    EXPECT_EQ(host().PrefWrites().size(), writesBefore);
}

TEST_F(HostTest, NullSettingsAskNothing) {
    // A null record returns before any host call.
    LoadSettings(nullptr);
    EXPECT_EQ(host().CallCount(), 0);
}

TEST_F(HostTest, ABlobFailureKeepsEveryDefault) {
    host().SetPref(kSection, "AlphaThreshold", "200");
    // With the blob unavailable, no key is read, so even the stored 200 is ignored.
    host().FailCall("AEGP_GetApplicationBlob", A_Err_GENERIC);
    TrackSettings settings;
    LoadSettings(&settings);
    ExpectDefaults(settings);
}

// A failed read of one key keeps that field's default and the others are still read.
TEST_F(HostTest, AFailedReadKeepsOnlyThatField) {
    host().SetPref(kSection, "TargetShape", "1");
    host().SetPref(kSection, "AlphaThreshold", "200");
    host().SetPref(kSection, "AnalyzeRange", "2");
    // Only the three stored keys are read (missing ones are skipped), so the second read is
    // AlphaThreshold; it keeps 16 while the keys on either side are still applied.
    host().FailCall("AEGP_GetString", A_Err_GENERIC, 2);  // the second key read
    TrackSettings settings;
    LoadSettings(&settings);
    EXPECT_EQ(settings.TargetShape, 1);
    EXPECT_EQ(settings.AlphaThreshold, 16);
    EXPECT_EQ(settings.AnalyzeRange, 2);
}

// Not knowing whether a key exists is no reason to ignore it.
TEST_F(HostTest, AFailedExistenceQueryStillReadsTheValue) {
    host().SetPref(kSection, "AlphaThreshold", "77");
    // The existence query fails, yet the value is still read and 77 is used.
    host().FailCall("AEGP_DoesKeyExist", A_Err_GENERIC, 1, -1);
    TrackSettings settings;
    LoadSettings(&settings);
    EXPECT_EQ(settings.AlphaThreshold, 77);
}

TEST_F(HostTest, AMissingKeyIsNotRead) {
    TrackSettings settings;
    LoadSettings(&settings);
    // Each of the kSettingCount keys is queried once; none exist, so none is read.
    EXPECT_EQ(host().CallCount("AEGP_DoesKeyExist"), static_cast<int>(kSettingCount));
    EXPECT_EQ(host().CallCount("AEGP_GetString"), 0);
}

TEST_F(HostTest, AWithheldPreferencesSuiteEscapes) {
    host().WithholdSuite(kAEGPPersistentDataSuite);
    TrackSettings settings;
    settings.AlphaThreshold = 99;
    try {
        LoadSettings(&settings);
        ADD_FAILURE() << "no exception";
    } catch (A_Err err) {
        EXPECT_EQ(err, kMissingSuiteError);
    }
    ExpectDefaults(settings);  // defaults were set before the host was asked
    // StampPluginVersion also throws on the missing suite rather than returning false.
    EXPECT_THROW(StampPluginVersion(), A_Err);
}

TEST_F(HostTest, StampWritesTheVersion) {
    // Exactly one preference write, the version under the same section.
    EXPECT_TRUE(StampPluginVersion());
    EXPECT_EQ(host().Pref(kSection, "PluginVersion"), std::optional<std::string>("1.0.0"));
    ASSERT_EQ(host().PrefWrites().size(), 1u);
    EXPECT_EQ(host().PrefWrites()[0].key, "PluginVersion");
}

class StampFailureTest : public HostTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(StampFailureTest, ReportsFalse) {
    // Either a failed blob lookup or a failed write makes the stamp report false and leaves no
    // version stored.
    host().FailCall(GetParam(), A_Err_GENERIC);
    EXPECT_FALSE(StampPluginVersion());
    EXPECT_FALSE(host().Pref(kSection, "PluginVersion").has_value());
}

INSTANTIATE_TEST_SUITE_P(HostCalls, StampFailureTest,
                         ::testing::Values("AEGP_GetApplicationBlob", "AEGP_SetString"));

}  // namespace
}  // namespace tfx
