#include <gtest/gtest.h>

#include "platform/ui/message_queue.h"
#include "ui_test_support.h"

namespace plat::test {

TEST(WindowCore, SmokeCreateAndDestroy) {
    TestClass cls;
    WindowGuard w(makePopup(cls, Rect{10, 10, 110, 60}));
    ASSERT_TRUE(isWindow(w));
    pumpUntilIdle();
}

}  // namespace plat::test
