// The stand-in declarations must keep the widths and values the host uses.

#include <gtest/gtest.h>

#include <cstddef>

#include "ae_sdk.h"

static_assert(sizeof(A_long) == 4 && sizeof(A_u_long) == 4);
static_assert(sizeof(A_UTF16Char) == 2 && sizeof(A_Boolean) == 1);
static_assert(sizeof(PF_Pixel8) == 4 && offsetof(PF_Pixel8, alpha) == 0);
static_assert(sizeof(A_Matrix4) == 16 * sizeof(double));
static_assert(offsetof(AEGP_StreamValue2, val) == sizeof(void*));
static_assert(offsetof(AEGP_TwoDVal, y) == offsetof(AEGP_ThreeDVal, y));
static_assert(PF_Err_BAD_CALLBACK_PARAM == 516 && PF_Interrupt_CANCEL == 517);
static_assert(AEGP_ItemType_COMP == 2 && AEGP_LTimeMode_CompTime == 1);
static_assert(AEGP_StreamType_TwoD_SPATIAL == 3 && AEGP_LayerStream_POSITION == 1);
static_assert(AEGP_CollectionItemType_LAYER == 1 && AEGP_CollectionItemType_EFFECT == 3);
static_assert(AEGP_Menu_LAYER == 5 && AEGP_MENU_INSERT_AT_BOTTOM == -1);
static_assert(AEGP_HP_BeforeAE == 1 && AEGP_Command_ALL == 0);

TEST(SdkLayout, SuiteNamesAndVersions) {
    EXPECT_STREQ(kAEGPItemSuite, "AEGP Item Suite");
    EXPECT_STREQ(kPFAppSuite, "PF AE App Suite");
    EXPECT_STREQ(kAEGPLayerRenderOptionsSuite, "AEGP Layer Render Options Suite");
    EXPECT_EQ(kAEGPCompSuiteVersion10, 21);
    EXPECT_EQ(kAEGPStreamSuiteVersion4, 9);
}
