// The setup program run as a user runs it: started in its disk folder, Enter
// pressed through its step windows, and the files, list and desktop entry it
// leaves behind.
#include "tests/setup/setup_fixture.h"

namespace setuptest {
namespace {

using InstallRun = SetupTest;

// A disk of compressed and plain files: the program, a read-me, a module on
// the second disk, the module list, and a file for the Windows folders.
struct Disk {
    Bytes program = content(30000, 1), readme = content(8192, 2), module = content(5000, 3),
          windowsFile = content(700, 4), systemFile = content(900, 5);
    Script script;
    explicit Disk(const fs::path& disk) {
        writeBytes(disk / "ZUNVORK.EX_", lztest::compress(program));
        writeBytes(disk / "README.TXT", readme);
        writeBytes(disk / "FXMOD.DL_", lztest::compress(module));
        writeText(disk / "FXLIST.INI", "Other.dll\r\n");
        // Packed although its name does not end in an underscore, while the system file next to it
        // is plain, so the name does not tell which is which.
        writeBytes(disk / "JUXWIN.DAT", lztest::compress(windowsFile));
        writeBytes(disk / "JUXSYS.DAT", systemFile);
        writeBytes(disk / "TITLE.BMP", bmp24(300, 60, 0xC04000, 0x0040C0));
        writeBytes(disk / "BACK.BMP", bmp24(64, 64, 0x203040, 0x304050));
        script.titleBitmap = "TITLE.BMP";
        script.backgroundBitmap = "BACK.BMP";
        script.subDirectories = {"Native_PlugIns"};
        // Source and destination pair up by position, and the number in front is the disk: "2
        // FXMOD.DL_" comes from disk 2 and becomes Native_PlugIns\FxMod.dll.
        script.sourceFiles = {"1 ZUNVORK.EX_", "1 README.TXT", "1 FXLIST.INI", "2 FXMOD.DL_"};
        script.destinationFiles = {"ZunVorkel.exe", "ReadMe.txt", "Native_PlugIns\\ZunVorkelFX_Native.ini",
                                   "Native_PlugIns\\FxMod.dll"};
        script.windowsFiles = {"1 JUXWIN.DAT"};
        script.systemFiles = {"1 JUXSYS.DAT"};
        // The list installed from FXLIST.INI already has Other.dll, so OTHER.DLL counts as present
        // and only FxMod.dll is appended.
        script.fxIniUpdate = {"FxMod.dll", "OTHER.DLL"};
        script.groupName = "JUX Test";
        // The quote inside ends the path and the comma starts the item's name, which becomes the
        // name of the .desktop file.
        script.groupIcons = {"ZunVorkel.exe\",ZunVorkel"};
    }
};

TEST_F(InstallRun, EnterThroughTheStepsInstallsIntoTheTypedFolderAndEndsByItself) {
    Disk d(disk);
    writeScript(d.script);
    const fs::path folder = target / "JUX";
    // The key presses are arranged first because runSetup comes back only when the program has
    // ended.
    pressEnterThroughSteps(programPath(folder));
    EXPECT_EQ(runSetup(), 0);

    EXPECT_EQ(seen().steps, (std::vector<std::string>{"welcome", "path", "group", "complete"}));
    // front() is evaluated only when the check fails, so an empty list is never asked for its
    // first box.
    EXPECT_TRUE(seen().boxes.empty()) << seen().boxes.front();
    // The module is on disk 2, but the disk folder is not reached as a floppy drive, so no prompt
    // is due.
    EXPECT_TRUE(seen().prompts.empty());
    EXPECT_EQ(readBytes(folder / "ZunVorkel.exe"), d.program);
    EXPECT_EQ(readBytes(folder / "ReadMe.txt"), d.readme);
    EXPECT_EQ(readBytes(folder / "Native_PlugIns" / "FxMod.dll"), d.module);
    EXPECT_EQ(readBytes(root / "windows" / "JUXWIN.DAT"), d.windowsFile);
    EXPECT_EQ(readBytes(root / "windows" / "System" / "JUXSYS.DAT"), d.systemFile);
    EXPECT_EQ(readText(folder / "Native_PlugIns" / "ZunVorkelFX_Native.ini"), "Other.dll\r\nFxMod.dll\r\n");
    EXPECT_EQ(readText(root / "data" / "applications" / "JUX Test" / "ZunVorkel.desktop"),
              plat::desktopEntryText("ZunVorkel", (folder / "ZunVorkel.exe").string()));
    for (const auto& e : fs::recursive_directory_iterator(root))
        EXPECT_EQ(e.path().string().find(".zvtmp"), std::string::npos) << e.path();
    EXPECT_EQ(setupMainWindow, 0u);
}

TEST_F(InstallRun, FloppyDisksPromptOnceBeforeTheirFirstFileAndOtherDrivesNever) {
    struct Case {
        char drive;  // the letter the disk folder is reached by
        std::vector<std::string> prompts;
    } cases[] = {
        {'A', {"Please Insert Disk #2\nPress Any Key When Ready"}},
        {'Z', {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drive);
        // Emptied for each case, or the second would find the FxMod.dll of the first and say
        // nothing about its own install.
        fs::remove_all(target);
        fs::create_directories(target);
        Disk d(disk);
        // With no path text and no group name those steps are left out, so only welcome and
        // complete are expected; the folder comes from the script.
        d.script.pathText = {};
        d.script.groupName = "";
        d.script.programDirectory = "0," + programPath(target / "JUX");
        writeScript(d.script);
        seen() = Seen{};
        if (c.drive == 'A') {
            plat::setDriveMapping('A', disk.string());
            ASSERT_TRUE(plat::setCurrentFolder("A:\\"));
        } else {
            plat::setCurrentFolder(programPath(disk));
        }
        // At the prompt the files of disk 1 are in and the one of disk 2 is not.
        static bool firstDiskIn, secondDiskIn;
        // The hook captures nothing, so what it reads and notes goes through statics. They are
        // initialised once only, which is why each case sets them again below.
        static fs::path folder;
        folder = target / "JUX";
        firstDiskIn = secondDiskIn = false;
        modalAnswer() = [](plat::WindowH box) {
            // A prompt for a disk arrives with box 0, a message box with its window.
            if (box == 0) {
                firstDiskIn = fs::exists(folder / "ReadMe.txt");
                secondDiskIn = fs::exists(folder / "Native_PlugIns" / "FxMod.dll");
            }
            // Clearing the hook makes it serve the first modal only; a later one cannot overwrite
            // what was noted.
            modalAnswer() = nullptr;
            answerModal(box);
            modalAnswer() = nullptr;
        };
        pressEnterThroughSteps("");
        EXPECT_EQ(runSetup(), 0);
        modalAnswer() = nullptr;
        EXPECT_EQ(seen().prompts, c.prompts);
        EXPECT_EQ(seen().steps, (std::vector<std::string>{"welcome", "complete"}));
        if (!c.prompts.empty()) {
            EXPECT_TRUE(firstDiskIn);
            EXPECT_FALSE(secondDiskIn);
        }
        EXPECT_EQ(readBytes(folder / "Native_PlugIns" / "FxMod.dll"), d.module);
        // The current folder leaves drive A before its mapping is taken away.
        plat::setCurrentFolder(programPath(disk));
        plat::setDriveMapping('A', "");
    }
}

TEST_F(InstallRun, SkipLinesKeepAnExistingFileAndBadInputAbortsWithItsNotFoundText) {
    const fs::path folder = target / "JUX";
    const Bytes good = content(3000, 9);
    const Bytes archive = lztest::compress(content(4000, 10));
    Bytes damaged = archive;
    damaged[10] ^= 1;  // the length no longer agrees with the data
    // After the disk number, '>' keeps a file that is already there and a blank replaces it. The
    // box of a refused destination shows the name joined to its folder: "Z:\tmp\escaped.exe" is
    // not taken as a path of its own but stands behind the program folder.
    struct Case {
        const char* name;
        std::vector<std::string> sources, destinations, windowsFiles;
        std::string box;  // "" when the install completes
        Bytes kept;       // what ZunVorkel.exe holds afterwards
    } cases[] = {
        {"a skip line keeps the file there", {"1>ARCHIVE.EX_"}, {"ZunVorkel.exe"}, {}, "", good},
        {"an overwrite line replaces it", {"1 ARCHIVE.EX_"}, {"ZunVorkel.exe"}, {}, "", content(4000, 10)},
        {"a missing source", {"1 NOPE.EX_"}, {"ZunVorkel.exe"}, {},
         "File " + programPath(disk) + "\\NOPE.EX_\nNot Found... Aborting Install!", good},
        {"a damaged archive", {"1 DAMAGED.EX_"}, {"ZunVorkel.exe"}, {},
         "File " + programPath(disk) + "\\DAMAGED.EX_\nNot Found... Aborting Install!", good},
        {"a destination above the folder", {"1 ARCHIVE.EX_"}, {"..\\escaped.exe"}, {},
         "File " + programPath(folder) + "\\..\\escaped.exe\nNot Found... Aborting Install!", good},
        {"a destination on a drive", {"1 ARCHIVE.EX_"}, {"Z:\\tmp\\escaped.exe"}, {},
         "File " + programPath(folder) + "\\Z:\\tmp\\escaped.exe\nNot Found... Aborting Install!", good},
        {"a Windows file above its folder", {}, {}, {"1 ..\\ARCHIVE.EX_"},
         "File " + programPath(root / "windows") + "\\..\\ARCHIVE.EX_\nNot Found... Aborting Install!", good},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root / "data");
        fs::remove_all(root / "windows");
        writeBytes(disk / "ARCHIVE.EX_", archive);
        writeBytes(disk / "DAMAGED.EX_", damaged);
        // Put back for each case, since the overwrite line changes ZunVorkel.exe and the next case
        // expects to find good there.
        writeBytes(folder / "ZunVorkel.exe", good);
        Script s;
        s.pathText = {};
        s.programDirectory = "0," + programPath(folder);
        s.sourceFiles = c.sources;
        s.destinationFiles = c.destinations;
        s.windowsFiles = c.windowsFiles;
        s.groupName = "";
        writeScript(s);
        seen() = Seen{};
        plat::setCurrentFolder(programPath(disk));  // the install leaves it in the program folder
        pressEnterThroughSteps("");
        // An aborted install ends with 0 as well, so the box and the steps seen tell the outcome.
        EXPECT_EQ(runSetup(), 0);
        if (c.box.empty()) {
            EXPECT_TRUE(seen().boxes.empty()) << seen().boxes.front();
            EXPECT_EQ(seen().steps, (std::vector<std::string>{"welcome", "complete"}));
        } else {
            EXPECT_EQ(seen().boxes, std::vector<std::string>{c.box});
            EXPECT_EQ(seen().steps, std::vector<std::string>{"welcome"});
        }
        // For the damaged archive this means that failed unpacking leaves the file that was there
        // whole.
        EXPECT_EQ(readBytes(folder / "ZunVorkel.exe"), c.kept);
        // These are the places where the names with ".." would land if they were followed: one
        // above the program folder, the other above the Windows folder.
        EXPECT_FALSE(fs::exists(target / "escaped.exe"));
        EXPECT_FALSE(fs::exists(root / "ARCHIVE.EX_"));
        for (const auto& e : fs::recursive_directory_iterator(root))
            EXPECT_EQ(e.path().string().find(".zvtmp"), std::string::npos) << e.path();
    }
}

}  // namespace
}  // namespace setuptest

namespace setuptest {
namespace {

TEST_F(InstallRun, TheBarAdvancesForSkippedFilesAndStopsInsideItsFrame) {
    const fs::path folder = target / "JUX";
    // In both cases the last name is refused, so the message box opens with the bar still standing
    // and the hook can measure it.
    struct Case {
        const char* name;
        std::vector<std::string> sources, destinations, windowsFiles;
        std::int32_t drawn;  // bar pixels drawn when the refused name stops the install
        std::int32_t width;
    } cases[] = {
        // Four blocks on the disk, 125 pixels each: the skipped file's two are drawn.
        {"a skipped file moves the bar", {"1>KEEP.DAT", "1 MORE.DAT"}, {"Keep.dat", "..\\More.dat"}, {}, 250, 500},
        // The Windows files are not in the disk's total; the bar stops at the frame.
        {"the Windows files run past the plan", {"1 SMALL.DAT"}, {"Small.dat"}, {"1 BIG.DAT", "1 ..\\BIG.DAT"},
         501, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(disk / "KEEP.DAT", content(16384, 1));
        writeBytes(disk / "MORE.DAT", content(16384, 2));
        // SMALL.DAT is the whole plan of the second case, so it fills the 500 pixels alone; the
        // 100000 bytes of BIG.DAT then push against the end, which halts at 501.
        writeBytes(disk / "SMALL.DAT", content(100, 3));
        writeBytes(disk / "BIG.DAT", content(100000, 4));
        // A skip line needs a file to skip; its 10 bytes differ from the 16384 on the disk, so
        // replacing it would show.
        writeBytes(folder / "Keep.dat", content(10, 5));
        Script s;
        s.pathText = {};
        s.programDirectory = "0," + programPath(folder);
        s.sourceFiles = c.sources;
        s.destinationFiles = c.destinations;
        s.windowsFiles = c.windowsFiles;
        writeScript(s);
        plat::setCurrentFolder(programPath(disk));
        seen() = Seen{};
        static std::int32_t drawn, width;
        // No case expects -1, so a hook that never ran fails both checks.
        drawn = width = -1;
        modalAnswer() = [](plat::WindowH box) {
            drawn = progressBarEnd - progressBarLeft;
            width = progressBar.width;
            modalAnswer() = nullptr;
            answerModal(box);
        };
        pressEnterThroughSteps("");
        EXPECT_EQ(runSetup(), 0);
        modalAnswer() = nullptr;
        ASSERT_EQ(seen().boxes.size(), 1u);
        EXPECT_EQ(drawn, c.drawn);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(readBytes(folder / "Keep.dat"), content(10, 5));
    }
}

}  // namespace
}  // namespace setuptest
