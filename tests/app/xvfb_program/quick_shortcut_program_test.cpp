// The workstation's own executable on an Xvfb of the test's own, given Ctrl+S
// by the X server as fast as it comes (xdotool with no delay between the
// keys): Ctrl is up again before the program takes out the S, and the session
// is still saved.
#include "tests/app/app_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/fs/paths.h"
#include "session/session_file.h"
#include "session/sound_files.h"
#include "tests/app/running_program.h"
#include "tests/support/program_folder.h"
#include "tests/support/xvfb.h"

namespace {

constexpr plat::Size kScreen{1280, 1024};

std::int64_t modified(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec : -1;
}

// The X screen drawn and still: two reads a little apart alike, and not blank.
bool screenSettled(const std::string& display) {
    for (int a = 0; a < 200; ++a) {
        const std::optional<xvfb::Image> first = xvfb::readRoot(display);
        usleep(300000);
        const std::optional<xvfb::Image> second = xvfb::readRoot(display);
        if (!first || !second || first->width < kScreen.cx || second->width < kScreen.cx) continue;
        const plat::Rect all{0, 0, kScreen.cx, kScreen.cy};
        const bool drawn = std::any_of(first->pixels.begin(), first->pixels.end(),
                                       [&](std::uint32_t p) { return p != first->pixels[0]; });
        if (drawn && xvfb::differingPixels(*first, *second, all) == 0) return true;
    }
    return false;
}

using XvfbShortcut = running::RunningProgram;

TEST_F(XvfbShortcut, AQuickCtrlSFromTheXServerSavesTheSession) {
    if (!xvfb::toolsPresent() || !xvfb::onPath("xdotool")) {
        if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true") FAIL() << "needs Xvfb, xwd and xdotool";
        GTEST_SKIP() << "needs Xvfb, xwd and xdotool";
    }
    // A session of a file written by the program itself, made a while ago.
    const std::filesystem::path take = folder / "Take.wav", session = folder / "Quick.edl";
    running::writeWave(take, 20000);
    start();
    ownUndoFolder();
    AddSoundFileToMt(running::programPath(take).c_str());
    ASSERT_EQ(WriteSessionFile(running::programPath(session).c_str(), 1, 0, -1, -1), 0);
    ShutdownApplication();
    plat::pumpUntilIdle();
    std::filesystem::last_write_time(session, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    const std::int64_t before = modified(session.string());

    xvfb::Server server;
    ASSERT_TRUE(server.start(std::to_string(kScreen.cx) + "x" + std::to_string(kScreen.cy) + "x24"));
    const std::string display = server.display();
    xvfb::useDisplayForChild(display, kScreen.cx, kScreen.cy);
    xvfb::Child child;
    // Started from a program folder of its own, so what it saves stays there.
    const std::string program =
        test_support::makeProgramFolder(ZV_PROGRAM_FILE, folder / "program", test_support::kBuiltProgramFiles);
    child.pid = xvfb::spawn({program, session.string()}, nullptr);
    setenv("ZV_DISPLAY", "headless", 1);
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(screenSettled(display)) << "the program never finished drawing on the X screen";
    // The keyboard goes where the pointer is: over the program's strip.
    ASSERT_EQ(xvfb::xdotool({"mousemove", "--sync", std::to_string(kScreen.cx / 2), "8"}), 0);
    ASSERT_EQ(xvfb::xdotool({"key", "--delay", "0", "ctrl+s"}), 0);
    std::int64_t after = before;
    for (int a = 0; a < 100 && after == before; ++a) {
        usleep(100000);
        after = modified(session.string());
    }
    EXPECT_NE(after, before) << "the quick Ctrl+S did not save";
}

}  // namespace
