// The message language: an override in the preferences decides alone; otherwise the host's own
// language does. The choice is recorded in "UILang".
#include <gtest/gtest.h>

#include <string>

#include "host_fixture.h"
#include "core/text/message_table.h"
#include "plugin/host/messages.h"
#include "plugin/host/suite_scope.h"

namespace tfx {
namespace {

using test::HostTest;

// The preferences section that holds both the UILangOverride key that is read and the UILang key
// that is written.
constexpr char kSection[] = "Settings_Tetrafix";

// hostTag is the language the host reports. hostAsked says whether PF_AppGetLanguage must be
// called exactly once.
struct LanguageCase {
    const char* override;  // nullptr: no key stored
    const char* hostTag;
    int expected;
    bool hostAsked;
};

class LanguageTest : public HostTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(LanguageTest, ChoosesAndRecords) {
    const LanguageCase& c = GetParam();
    if (c.override != nullptr) host().SetPref(kSection, "UILangOverride", c.override);
    host().SetLanguage(c.hostTag);
    // Starting from the other language proves the choice is stored either way.
    SetUiLanguage(c.expected == kLanguageJapanese ? kLanguageEnglish : kLanguageJapanese);

    // A true result means a language was chosen; the stored "ja" or "en" must match that choice.
    EXPECT_TRUE(ResolveUiLanguage());
    EXPECT_EQ(GetUiLanguage(), c.expected);
    EXPECT_EQ(host().Pref(kSection, "UILang"),
              std::optional<std::string>(c.expected == kLanguageJapanese ? "ja" : "en"));
    EXPECT_EQ(host().CallCount("PF_AppGetLanguage"), c.hostAsked ? 1 : 0);
}

// An override that starts with "ja", in any case, gives Japanese; any other non-empty override
// ("de", "x", "j") gives English without asking the host. An empty override counts as none. The
// host tag's case is ignored too, as "JA" shows.
INSTANTIATE_TEST_SUITE_P(Cases, LanguageTest,
                         ::testing::Values(LanguageCase{"ja", "en_US", kLanguageJapanese, false},
                                           LanguageCase{"JA", "en_US", kLanguageJapanese, false},
                                           LanguageCase{"jA", "en_US", kLanguageJapanese, false},
                                           LanguageCase{"ja_JP", "en_US", kLanguageJapanese, false},
                                           LanguageCase{"en", "ja_JP", kLanguageEnglish, false},
                                           LanguageCase{"de", "ja_JP", kLanguageEnglish, false},
                                           LanguageCase{"x", "ja_JP", kLanguageEnglish, false},
                                           LanguageCase{"j", "ja_JP", kLanguageEnglish, false},
                                           LanguageCase{"", "ja_JP", kLanguageJapanese, true},
                                           LanguageCase{"", "en_US", kLanguageEnglish, true},
                                           LanguageCase{nullptr, "ja_JP", kLanguageJapanese, true},
                                           LanguageCase{nullptr, "JA", kLanguageJapanese, true},
                                           LanguageCase{nullptr, "de_DE", kLanguageEnglish, true}));

// A refused override read counts as no override, so the host's ja_JP decides.
TEST_F(HostTest, AFailedOverrideReadAsksTheHost) {
    host().SetPref(kSection, "UILangOverride", "en");
    host().SetLanguage("ja_JP");
    host().FailCall("AEGP_GetString", A_Err_GENERIC);
    EXPECT_TRUE(ResolveUiLanguage());
    EXPECT_EQ(GetUiLanguage(), kLanguageJapanese);
}

class LanguageFailureTest : public HostTest, public ::testing::WithParamInterface<const char*> {};

// Nothing decided: the language and the recorded choice stay as they were.
TEST_P(LanguageFailureTest, ChangesNothing) {
    host().SetLanguage("ja_JP");
    host().FailCall(GetParam(), A_Err_GENERIC);
    EXPECT_FALSE(ResolveUiLanguage());
    EXPECT_EQ(GetUiLanguage(), kLanguageEnglish);
    EXPECT_FALSE(host().Pref(kSection, "UILang").has_value());
}

INSTANTIATE_TEST_SUITE_P(HostCalls, LanguageFailureTest,
                         ::testing::Values("AEGP_GetApplicationBlob", "PF_AppGetLanguage"));

// Failing to record the choice does not undo it: the result is still true and Japanese is used.
TEST_F(HostTest, AFailedRecordStillChoosesTheLanguage) {
    host().SetLanguage("ja_JP");
    host().FailCall("AEGP_SetString", A_Err_GENERIC);
    EXPECT_TRUE(ResolveUiLanguage());
    EXPECT_EQ(GetUiLanguage(), kLanguageJapanese);
}

// An override decides before the app suite is needed, so withholding that suite changes nothing.
TEST_F(HostTest, AnOverrideNeedsNoAppSuite) {
    host().SetPref(kSection, "UILangOverride", "ja");
    host().WithholdSuite(kPFAppSuite);
    EXPECT_TRUE(ResolveUiLanguage());
    EXPECT_EQ(GetUiLanguage(), kLanguageJapanese);
}

class LanguageSuiteTest : public HostTest, public ::testing::WithParamInterface<const char*> {};

// A missing suite is thrown as kMissingSuiteError rather than reported as false, and the language
// stays English.
TEST_P(LanguageSuiteTest, AWithheldSuiteEscapes) {
    host().WithholdSuite(GetParam());
    try {
        ResolveUiLanguage();
        ADD_FAILURE() << "no exception";
    } catch (A_Err err) {
        EXPECT_EQ(err, kMissingSuiteError);
    }
    EXPECT_EQ(GetUiLanguage(), kLanguageEnglish);
}

INSTANTIATE_TEST_SUITE_P(Suites, LanguageSuiteTest,
                         ::testing::Values(kAEGPPersistentDataSuite, kPFAppSuite));

}  // namespace
}  // namespace tfx
