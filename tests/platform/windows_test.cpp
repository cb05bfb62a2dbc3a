// Without an installed window owner the portable build has no windows at all.

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace tfx::platform {
namespace {

#if !defined(_WIN32)
TEST(PortableWindows, NoneWithoutAWindowSystem) {
    WindowSystem* previous = SetWindowSystem(nullptr);
    int seen = 0;
    auto count = [](WindowHandle, void* context) {
        ++*static_cast<int*>(context);
        return true;
    };
    EXPECT_FALSE(EnumThreadWindows(CurrentThreadId(), count, &seen));
    EXPECT_EQ(seen, 0);
    int dummy = 0;
    EXPECT_FALSE(IsWindow(&dummy));
    EXPECT_FALSE(IsWindowVisible(&dummy));
    EXPECT_FALSE(EnableWindow(&dummy, false));
    SetWindowSystem(previous);
}
#endif

}  // namespace
}  // namespace tfx::platform
