// A disk folder, a target and a data home made per test, the script written
// from its sections, and runs of the setup program in-process with the test
// driving its step windows from a timer and answering its modal loops.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/dialogs/dialog_answers.h"
#include "platform/fs/folders.h"
#include "platform/fs/paths.h"
#include "platform/install/program_group.h"
#include "platform/testing/testing.h"
#include "platform/ui/messages.h"
#include "platform/ui/timers.h"
#include "setup/setup.h"
#include "tests/platform/install/lz_compressor.h"

namespace setuptest {

namespace fs = std::filesystem;
using lztest::Bytes;

// A file that cannot be opened gives an empty result and no error, so a comparison with expected
// bytes is what reveals a missing file.
inline Bytes readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline std::string readText(const fs::path& p) {
    const Bytes b = readBytes(p);
    return std::string(b.begin(), b.end());
}
// Parent folders are made as needed and an existing file is replaced. The stream is a temporary,
// so the file is closed before the function returns.
inline void writeBytes(const fs::path& p, const Bytes& b) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
// Going through the binary writer keeps CR LF and bare LF exactly as the test gave them.
inline void writeText(const fs::path& p, const std::string& s) { writeBytes(p, Bytes(s.begin(), s.end())); }
inline std::string programPath(const fs::path& p) { return plat::programPathFromHostPath(p.string()); }

// Bytes that compress well in places and not at all in others.
inline Bytes content(std::size_t size, std::uint32_t seed) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) {
        // The 32-bit product wraps by design, so the same seed gives the same bytes in each run.
        // The seed also advances over the bytes that do not use it.
        seed = seed * 1664525u + 1013904223u;
        // Runs of 64 bytes alternate: 0 to 63 are noise from the seed's top byte, 64 to 127 repeat
        // the letters of "setup", and so on.
        b[i] = (i / 64) % 2 ? std::uint8_t("setup"[i % 5]) : std::uint8_t(seed >> 24);
    }
    return b;
}

// A 24-bit bitmap of one colour per row band.
inline Bytes bmp24(std::int32_t w, std::int32_t h, std::uint32_t top, std::uint32_t bottom) {
    // Rows are padded to a multiple of four bytes: 2 pixels take 6 bytes and become 8, while 300
    // pixels take 900 and need no padding.
    const std::uint32_t stride = (std::uint32_t(w) * 3 + 3) & ~3u;
    Bytes b(54 + stride * std::uint32_t(h), 0);
    // Writes the value low byte first, whatever the byte order of the host.
    auto p32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    p32(2, std::uint32_t(b.size()));
    // Pixels start right after the 14-byte file header and the 40-byte info header. Fields not set
    // here, compression among them, stay zero.
    p32(10, 54);
    p32(14, 40);
    p32(18, std::uint32_t(w));
    p32(22, std::uint32_t(h));
    b[26] = 1, b[28] = 24;
    for (std::int32_t y = 0; y < h; ++y)  // bottom-up
        for (std::int32_t x = 0; x < w; ++x) {
            // Row 0 is the lowest on screen. With an odd height the middle row takes the top
            // colour: for h = 3, only y = 0 is bottom.
            const std::uint32_t c = y < h / 2 ? bottom : top;
            std::uint8_t* px = &b[54 + std::size_t(y) * stride + std::size_t(x) * 3];
            // The file stores blue, green, red, so 0xC04000 is written as 00 40 C0.
            px[0] = std::uint8_t(c), px[1] = std::uint8_t(c >> 8), px[2] = std::uint8_t(c >> 16);
        }
    return b;
}

// The script, section by section, in reading order.
struct Script {
    std::string titleBitmap, backgroundBitmap, msgBackgroundBitmap;
    // Text lines carry their own quotes, because the script reader expects them in the file.
    std::vector<std::string> installNewText{"\"Welcome to the installation.\""};
    std::vector<std::string> pathText{"\"Type the program folder.\""};
    std::vector<std::string> groupText{"\"Name the program group.\""};
    std::vector<std::string> completeText{"\"Setup is complete.\""};
    // The number before the comma ends up in mustExist, the rest in programDirectory.
    std::string programDirectory = "0,C:\\JUX";
    std::vector<std::string> subDirectories, sourceFiles, destinationFiles, windowsFiles, systemFiles, fxIniUpdate;
    std::string groupName;
    std::vector<std::string> groupIcons;
    std::vector<std::string> leaveOut;  // sections not written at all

    std::string text() const {
        std::string s;
        auto section = [&](const char* name, const std::vector<std::string>& lines) {
            // A section left out loses its header too, unlike an empty one, which keeps its header
            // and a blank line.
            for (const std::string& l : leaveOut)
                if (l == name) return;
            s += std::string("[") + name + "]\r\n";
            for (const std::string& l : lines) s += l + "\r\n";
            s += "\r\n";
        };
        // An empty value gives "[TITLE_BITMAP]" and a blank line, and "TITLE.BMP" adds one line
        // between them. Passing {v} alone would write an extra empty line.
        auto value = [&](const char* name, const std::string& v) { section(name, v.empty() ? std::vector<std::string>{} : std::vector<std::string>{v}); };
        value("TITLE_BITMAP", titleBitmap);
        value("BACKGROUND_BITMAP", backgroundBitmap);
        value("MSG_BACKGROUND_BITMAP", msgBackgroundBitmap);
        section("INSTALL_NEW_TEXT", installNewText);
        section("PATH_TEXT", pathText);
        section("GROUP_TEXT", groupText);
        section("COMPLETE_TEXT", completeText);
        value("PROGRAM_DIRECTORY", programDirectory);
        section("SUB_DIRECTORIES", subDirectories);
        section("SOURCE_FILES", sourceFiles);
        section("DESTINATION_FILES", destinationFiles);
        section("WINDOWS_DIR_FILES", windowsFiles);
        section("WINDOWS_SYSTEM_DIR_FILES", systemFiles);
        section("FX_INI_UPDATE", fxIniUpdate);
        value("GROUP_NAME", groupName);
        section("GROUP_ICONS", groupIcons);
        return s;
    }
};

// What the modal loops showed; the default answers close them.
struct Seen {
    std::vector<std::string> boxes;
    std::vector<std::string> prompts;
    std::vector<std::string> steps;  // step windows in the order the driver met them
};

class SetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep test processes running side by side out of each
        // other's folders.
        root = fs::temp_directory_path() /
               ("zv_setup_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        disk = root / "disk";
        target = root / "target";
        fs::create_directories(disk);
        fs::create_directories(target);
        // Program groups are written below the data home, so both variables point into root and
        // the user's own folders stay untouched.
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("ZV_WINDOWS_FOLDER", (root / "windows").c_str(), 1);
        // Saved before the change to the disk folder, because TearDown has to return there before
        // it removes root.
        startFolder = plat::currentFolder();
        plat::setCurrentFolder(programPath(disk));
        // Requests left by an earlier test are drained, since some tests count exactly what was
        // shown.
        plat::takeDialogRequests();
        seen() = Seen{};
        setupModalIdleHook = answerModal;
    }
    void TearDown() override {
        // The hooks go first, so nothing calls back into the test while ShutdownSetup runs.
        setupModalIdleHook = nullptr;
        driver() = nullptr;
        ShutdownSetup();
        plat::setCurrentFolder(startFolder);
        plat::setDriveMapping('A', "");
        plat::setDriveMapping('C', "");
        unsetenv("XDG_DATA_HOME");
        unsetenv("ZV_WINDOWS_FOLDER");
        fs::remove_all(root);
    }

    void writeScript(const Script& s) { writeText(disk / "SETUP.INI", s.text()); }

    // Static, because the modal hook and the timer callback are plain functions with no fixture
    // object to reach. It outlives a test, hence the reset in SetUp.
    static Seen& seen() {
        static Seen s;
        return s;
    }
    // Called with the box (or 0 at a disk prompt) whenever its loop idles.
    static std::function<void(plat::WindowH)>& modalAnswer() {
        static std::function<void(plat::WindowH)> f;
        return f;
    }
    static void answerModal(plat::WindowH box) {
        // An answer set by a test replaces the default entirely: it must send its own keys, and it
        // records in seen() only what it chooses to.
        if (modalAnswer()) return modalAnswer()(box);
        if (box != 0) {
            seen().boxes.push_back(setupMessageBoxText);
            plat::testing::pressKey(plat::kVkReturn);
        } else {
            seen().prompts.push_back(progressText);
            plat::testing::pressKey(plat::kVkSpace);
        }
    }

    // The test's hand on the running program: called every 10 ms from its loop.
    static std::function<void()>& driver() {
        static std::function<void()> f;
        return f;
    }
    static void tick(plat::WindowH, std::uint32_t, std::uintptr_t, std::uint32_t) {
        // The first call fetches the stored function and the second runs it. An empty driver makes
        // the tick do nothing.
        if (driver()) driver()();
    }
    // Presses Enter once in each step window, typing `typed` into the folder
    // box first when given.
    static void pressEnterThroughSteps(const std::string& typed) {
        static std::vector<plat::WindowH> done;
        // The list is static, so handles from an earlier run are dropped; a new window with the
        // same number would otherwise be skipped.
        done.clear();
        // The text is captured by copy, because the driver runs after this function has returned.
        driver() = [typed] {
            // Built again on each tick, since the globals change as the program opens and closes
            // its windows.
            const struct {
                plat::WindowH window;
                const char* name;
            } steps[] = {{welcomeWindow, "welcome"},
                         {pathWindow, "path"},
                         {groupWindow, "group"},
                         {completeWindow, "complete"}};
            for (const auto& s : steps) {
                // Zero means the window is not open. A window may stay open for several ticks, and
                // the list keeps it to a single Enter.
                if (s.window == 0 || std::find(done.begin(), done.end(), s.window) != done.end()) continue;
                done.push_back(s.window);
                seen().steps.push_back(s.name);
                if (s.window == pathWindow && !typed.empty()) plat::testing::typeText(typed);
                plat::testing::pressKey(plat::kVkReturn);
            }
        };
    }
    int runSetup() {
        // SetupWinMain returns only when the program ends, so the timer has to exist beforehand:
        // its ticks are the driver's way in.
        const std::uintptr_t timer = plat::setTimer(0, 0, 10, tick);
        const int result = SetupWinMain(1, 0, "", plat::kShowNormal);
        plat::killTimer(0, timer);
        return result;
    }

    // disk holds the script and source files and is the current folder at the start; target is
    // where tests install to.
    fs::path root, disk, target;
    std::string startFolder;
};

}  // namespace setuptest
