// Each test process runs the workstation from a program folder of its own.
// Test programs run side by side would otherwise save undo states, recent-file
// lists, snapshots and the registry into the one folder of the build, and one
// would read what another saved.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/fs/folders.h"
#include "platform/fs/paths.h"
#include "platform/fs/registry.h"
#include "tests/support/program_folder.h"

namespace {

namespace fs = std::filesystem;

class ProcessProgramFolder : public testing::Environment {
public:
    void SetUp() override {
        std::string bin;
        ASSERT_TRUE(plat::hostPathFromProgramPath(plat::executableFolder(), bin));
        std::error_code ec;
        const fs::path self = fs::read_symlink("/proc/self/exe", ec);
        folder_ = fs::temp_directory_path() / ("zv_" + self.filename().string() + "_" + std::to_string(getpid()));
        fs::remove_all(folder_, ec);
        test_support::linkProgramFiles(bin, folder_, test_support::kBuiltProgramFiles);
        plat::setExecutableFolderForTest(plat::programPathFromHostPath(folder_.string()));
        plat::setRegistryFile((folder_ / "Configuration" / "Registry.zvreg").string());
    }
    // The folder stays the program's after it is gone, so a save made as the
    // process ends fails rather than reach the build's folder.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

private:
    fs::path folder_;
};

[[maybe_unused]] testing::Environment* const registered = testing::AddGlobalTestEnvironment(new ProcessProgramFolder);

}  // namespace
