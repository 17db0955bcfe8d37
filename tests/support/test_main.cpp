// Main of every test program: the platform starts headless and with virtual
// audio unless the test's environment chose otherwise.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("ZV_DISPLAY", "headless", 0);
    setenv("ZV_AUDIO", "null", 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
