// The program as built: started as its own process in a folder without a
// script, it says so through the system message box (which the headless
// display answers at once) and ends with result 0, leaving nothing behind.
#include <sys/wait.h>

#include <climits>

#include "tests/setup/setup_fixture.h"

namespace setuptest {
namespace {

using ProgramBinary = SetupTest;

TEST_F(ProgramBinary, WithoutItsScriptItEndsAtStartUp) {
    char self[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string program = (fs::path(self).parent_path() / "JuxSetup32").string();
    ASSERT_TRUE(fs::exists(program)) << program;
    setenv("ZV_DISPLAY", "headless", 1);  // the child takes the display the tests run with
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(disk.c_str()) != 0) _exit(101);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(102);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(fs::is_empty(disk));
    EXPECT_FALSE(fs::exists(root / "data"));
}

}  // namespace
}  // namespace setuptest
