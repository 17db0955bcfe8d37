// Main of every test program: the platform starts headless, with virtual
// audio and no installed LADSPA plug-ins unless the test's environment chose otherwise.
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

// The program pins its threads to the first and second processor it may use.
// Test programs run side by side would all crowd the same two, so each starts
// on a pair of its own, picked by its process id from the processors it has.
void takeAProcessorPairOfItsOwn() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return;
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) cpus.push_back(c);
    if (cpus.size() <= 2) return;
    const std::size_t first = static_cast<std::size_t>(getpid()) % cpus.size();
    cpu_set_t pair;
    CPU_ZERO(&pair);
    CPU_SET(cpus[first], &pair);
    CPU_SET(cpus[(first + 1) % cpus.size()], &pair);
    sched_setaffinity(0, sizeof pair, &pair);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("ZV_DISPLAY", "headless", 0);
    setenv("ZV_AUDIO", "null", 0);
    // The machine's own LADSPA plug-ins would join every module list; tests
    // that want plug-ins name a folder of their own.
    setenv("LADSPA_PATH", "/nonexistent/zv-tests-ladspa", 0);
    takeAProcessorPairOfItsOwn();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
