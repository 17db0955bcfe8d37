/*
 * Checks making, removing and entering folders against a real temporary directory, then how an
 * argument list turns into one command line. Names go in as program paths with drive letters and
 * backslashes, and results are compared with the Linux paths behind them. The current folder,
 * executable folder, drive table and last error outlive a single call, so the tests that change
 * the first three put them back at their end.
 */
#include "platform/fs/folders.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <filesystem>

#include "platform/base/errors.h"
#include "platform/fs/command_line.h"
#include "platform/fs/paths.h"
#include "temp_folder.h"

namespace {

using namespace plat;

TEST(Folders, CreateAndRemoveNeedTheRightState) {
    zvtest::TempFolder dir;
    dir.write("file.txt", "");
    struct Case {
        bool create;  // else remove
        const char* name;
        bool ok;
        std::uint32_t error;
    };
    // The rows run in order and build on each other. Audio must exist for the second row to
    // collide with it, and Takes inside it must go before the last row can remove Audio.
    const Case cases[] = {
        {true, "Audio", true, kErrorSuccess},
        {true, "AUDIO", false, kErrorAlreadyExists},
        {true, "Missing\\Audio", false, kErrorPathNotFound},  // the parent must exist
        {true, "audio\\Takes\\", true, kErrorSuccess},
        {false, "Audio", false, kErrorDirNotEmpty},
        {false, "Nothing", false, kErrorFileNotFound},
        {false, "file.txt", false, kErrorDirectory},
        {false, "AUDIO\\takes", true, kErrorSuccess},
        {false, "audio", true, kErrorSuccess},
    };
    for (const Case& c : cases) {
        // Rows that succeed expect kErrorSuccess too, so the code left by the failing row before
        // them has to be cleared.
        setLastError(kErrorSuccess);
        const bool ok = c.create ? createFolder(dir.program(c.name)) : removeFolder(dir.program(c.name));
        EXPECT_EQ(ok, c.ok) << c.name;
        EXPECT_EQ(getLastError(), c.error) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.host("Audio")));
}

TEST(Folders, CurrentFolderIsKeptInProgramFormAndTheProcessFollows) {
    zvtest::TempFolder dir;
    dir.write("Mix/a.mxt", "");
    const std::string saved = currentFolder();
    ASSERT_TRUE(setCurrentFolder(dir.program("mix")));
    // The current folder keeps the letters as asked, "mix", and gains a closing backslash, while
    // the process itself enters the folder as spelled on disk, "Mix".
    EXPECT_EQ(currentFolder(), dir.program("mix") + "\\");
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(cwd), dir.host("Mix"));

    EXPECT_FALSE(setCurrentFolder(dir.program("mix\\a.mxt")));
    EXPECT_EQ(getLastError(), kErrorDirectory);
    EXPECT_FALSE(setCurrentFolder(dir.program("none")));
    EXPECT_EQ(getLastError(), kErrorFileNotFound);
    EXPECT_EQ(currentFolder(), dir.program("mix") + "\\");  // unchanged by the failures
    ASSERT_TRUE(setCurrentFolder(".."));
    EXPECT_EQ(currentFolder(), dir.program() + "\\");
    // Going back also takes the process out of the temporary folder before dir removes it.
    ASSERT_TRUE(setCurrentFolder(saved));
}

TEST(Folders, ExecutableFolderIsInProgramForm) {
    // The test process runs from a program folder of its own; without it the executable's own shows.
    const std::string own = executableFolder();
    setExecutableFolderForTest("");
    const std::string folder = executableFolder();
    // The old value returns before the first ASSERT, so a failed check cannot leave the change to
    // later tests.
    setExecutableFolderForTest(own);
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '\\');
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(folder, programPathFromHostPath(std::filesystem::path(exe).parent_path().string()) + "\\");
}

TEST(CommandLine, ArgumentsBecomeTheProgramsCommandLine) {
    struct Case {
        std::vector<const char*> argv;  // after the program name
        const char* line;
    };
    // An argument with a space or tab is quoted, inner quotes are dropped and an empty argument
    // vanishes. "/p" stays a switch, while "/take.wav" is turned into a path.
    const Case cases[] = {
        {{}, ""},
        {{"/home/ann/song.edl"}, "Z:\\home\\ann\\song.edl"},
        {{"/home/ann/My Songs/a.edl", "/p"}, "\"Z:\\home\\ann\\My Songs\\a.edl\" /p"},
        {{"mix.prf", "/P", "/take.wav"}, "mix.prf /P Z:\\take.wav"},
        {{"a.fky", "", "b.fky"}, "a.fky b.fky"},
        {{"say \"hi\"", "tab\there"}, "\"say hi\" \"tab\there\""},
        {{"C:\\Audio\\x.wav", "rel/dir/x.wav"}, "C:\\Audio\\x.wav rel/dir/x.wav"},
        {{"/tmp/../tmp/./x.wav"}, "Z:\\tmp\\x.wav"},
    };
    for (const Case& c : cases) {
        // The program name fills the first place of argv and must not show up in the resulting
        // line.
        std::vector<const char*> argv = {"/opt/zv/ZunVorkel"};
        argv.insert(argv.end(), c.argv.begin(), c.argv.end());
        setProcessArguments(int(argv.size()), argv.data());
        EXPECT_EQ(programCommandLine(), c.line);
    }
    // A path no drive covers is kept as it was given.
    ASSERT_TRUE(setDriveMapping('Z', ""));
    const char* argv[] = {"zv", "/home/ann/song.edl"};
    setProcessArguments(2, argv);
    EXPECT_EQ(programCommandLine(), "/home/ann/song.edl");
    ASSERT_TRUE(setDriveMapping('Z', "/"));
    setProcessArguments(0, nullptr);
}

}  // namespace
