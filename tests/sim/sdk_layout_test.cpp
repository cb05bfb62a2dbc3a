// The layout facts of tests/layout/sdk_layout_facts.h hold for our declarations (checked when this
// file compiles), and the suite names are the host's.

#include <gtest/gtest.h>

#include "../layout/sdk_layout_facts.h"

// AcquireSuite looks suites up by these names, and the host's outstanding-suite entries embed
// them, as in "suite AEGP Item Suite 13". Each constant must therefore match the host's spelling
// character for character.
TEST(SdkLayout, SuiteNames) {
    EXPECT_STREQ(kSPBasicSuite, "SP Basic Suite");
    EXPECT_STREQ(kAEGPCommandSuite, "AEGP Command Suite");
    EXPECT_STREQ(kAEGPRegisterSuite, "AEGP Register Suite");
    EXPECT_STREQ(kAEGPPersistentDataSuite, "AEGP Persistent Data Suite");
    EXPECT_STREQ(kAEGPUtilitySuite, "AEGP Utility Suite");
    EXPECT_STREQ(kAEGPMemorySuite, "AEGP Memory Suite");
    EXPECT_STREQ(kPFAppSuite, "PF AE App Suite");
    EXPECT_STREQ(kAEGPItemSuite, "AEGP Item Suite");
    EXPECT_STREQ(kAEGPCompSuite, "AEGP Comp Suite");
    EXPECT_STREQ(kAEGPCollectionSuite, "AEGP Collection Suite");
    EXPECT_STREQ(kAEGPLayerSuite, "AEGP Layer Suite");
    EXPECT_STREQ(kAEGPLayerRenderOptionsSuite, "AEGP Layer Render Options Suite");
    EXPECT_STREQ(kAEGPRenderSuite, "AEGP Render Suite");
    EXPECT_STREQ(kAEGPWorldSuite, "AEGP World Suite");
    EXPECT_STREQ(kAEGPStreamSuite, "AEGP Stream Suite");
    EXPECT_STREQ(kAEGPKeyframeSuite, "AEGP Keyframe Suite");
    EXPECT_STREQ(kAEGPEffectSuite, "AEGP Effect Suite");
    EXPECT_STREQ(kAEGPMarkerSuite, "AEGP Marker Suite");
}
