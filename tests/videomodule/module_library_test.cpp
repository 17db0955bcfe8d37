// The real module library, loaded from a program folder's Native_PlugIns
// through the platform's loader, answering through its four exports.
#include <fstream>
#include <set>

#include "session/byte_order.h"
#include "shared/video_queries.h"
#include "tests/videomodule/test_host.h"

namespace vmtest {
namespace {

// The shared libraries of the process whose file name contains name.
std::set<std::string> mappedLibraries(const std::string& name) {
    // Linux lists one line per mapped segment, so a library shows up several times; the set folds
    // these into one path.
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> found;
    for (std::string line; std::getline(maps, line);) {
        const std::size_t slash = line.find('/');
        // The search starts at the first slash, which passes over the address and permission
        // columns.
        if (slash != std::string::npos && line.find(name, slash) != std::string::npos) found.insert(line.substr(slash));
    }
    return found;
}

TEST(VideoModuleLibrary, LoadsFromNativePlugInsAndAnswersThroughItsExports) {
    TestHost host;
    for (int run = 0; run < 2; ++run) {  // a second load after unloading starts afresh
        const fs::path folder = freshFolder("library" + std::to_string(run));
        // Declared before the module and so destroyed after it: the library is unloaded first and
        // its folder removed then. It also runs when an ASSERT leaves the test early.
        struct Cleanup {
            fs::path path;
            ~Cleanup() {
                std::error_code ignored;
                fs::remove_all(path, ignored);
            }
        } cleanup{folder};
        LoadedModule module(folder);
        ASSERT_NE(module.library, plat::kNoHandle) << plat::libraryLoadError();
        ASSERT_NE(module.init, nullptr);
        ASSERT_NE(module.handler, nullptr);
        ASSERT_NE(module.process, nullptr);
        ASSERT_NE(module.position, nullptr);
        char* name = module.start(host.block);
        // The name comes back as a pointer into the host's own block, not as a copy.
        EXPECT_EQ(name, host.block.moduleName);
        EXPECT_STREQ(host.block.moduleName, "Vorkel Ocellar");
        // The module has to share the platform library already in the process. A second copy would
        // have its own globals, and the two would not see each other's state.
        EXPECT_EQ(mappedLibraries("libzvplatform").size(), 1u);

        // Drops the requests made at start-up, so the one message box counted below comes from the
        // refusal.
        host.clear();
        host.block.newInstance = 0;
        EXPECT_NE(module(kFxCreateInstance), 0);
        EXPECT_EQ(host.block.newInstance, -1);
        ASSERT_EQ(host.requestsOf(kRequestMessageBox).size(), 1u);
        EXPECT_EQ(host.requestsOf(kRequestMessageBox)[0].text0, "This Effect Has Reached Its Maximum Assignments!");
        EXPECT_EQ(host.requestsOf(kRequestMessageBox)[0].text1, "WARNING!");

        // Zeroed first, so the sum of 3 can only come from the module's answers.
        VideoEntryQuery q{};
        host.block.dataPtr = &q;
        module(kVideoEntryByIndex);
        EXPECT_EQ(host.block.cmdResult, 1);
        EXPECT_EQ(q.beforeStart + q.atStart + q.pastEnd, 3);

        host.block.cmdArg1 = 0;
        module(kFxNewSession);
        std::vector<std::uint8_t> bytes(4096);
        host.block.dataPtr = bytes.data();
        host.block.stateCapacity = static_cast<std::int32_t>(bytes.size());
        // The save reports its size both as the result and in cmdArg1. The last word of the 808
        // bytes is at 804 and must be -1.
        EXPECT_EQ(module(kFxSaveState), 808);
        EXPECT_EQ(host.block.cmdArg1, 808);
        EXPECT_EQ(static_cast<std::int32_t>(LoadLe32(bytes.data() + 804)), -1);
        host.block.cmdArg1 = 808;
        host.block.cmdArg3 = 0;
        // Set to 1 so the 0 expected afterwards shows that the load wrote it.
        host.block.cmdArg2 = 1;
        module(kFxLoadState);
        EXPECT_EQ(host.block.cmdArg2, 0);

        EXPECT_EQ(module(kFxShowEditor), 1);  // the viewer is shown
        EXPECT_EQ(module.process(0, bytes.data()), 0);
        host.block.positionFrames = 12;
        module.position();
        // A command the module does not know is answered with its own number, here after all the
        // others have run.
        EXPECT_EQ(module(218), 218);
    }
}

}  // namespace
}  // namespace vmtest
