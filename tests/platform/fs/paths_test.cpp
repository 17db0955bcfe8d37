/*
 * Checks the translation between program paths, with drive letters or network shares, and Linux
 * paths. Program paths are made full against the current folder, mapped through the drive or share
 * table and matched to names on disk without regard to case; the way back picks a drive for a
 * Linux path. Both tables and the current folder are shared by the whole process, so tests that
 * alter them undo it, and the other tests count on Z: standing for the root.
 */
#include "platform/fs/paths.h"

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/fs/folders.h"
#include "temp_folder.h"

namespace {

using namespace plat;

TEST(Paths, ProgramAndHostFormsMapBothWays) {
    struct Case {
        const char* program;
        const char* host;
        const char* back;  // programPathFromHostPath(host)
    };
    // The way back gives one normal form: a capital drive letter, backslashes, and no doubled
    // separators or dots. In the sixth row ".." cancels x, leaving /tmp/a/b.wav. A closing
    // separator survives both ways.
    const Case cases[] = {
        {"Z:\\tmp\\a\\b.wav", "/tmp/a/b.wav", "Z:\\tmp\\a\\b.wav"},
        {"z:/tmp/a/b.wav", "/tmp/a/b.wav", "Z:\\tmp\\a\\b.wav"},
        {"Z:\\", "/", "Z:\\"},
        {"Z:\\tmp\\a\\", "/tmp/a/", "Z:\\tmp\\a\\"},
        {"Z:\\tmp\\\\a\\.\\b.wav", "/tmp/a/b.wav", "Z:\\tmp\\a\\b.wav"},
        {"Z:\\tmp\\x\\..\\a\\b.wav", "/tmp/a/b.wav", "Z:\\tmp\\a\\b.wav"},
        {"Z:\\..\\..\\tmp\\a", "/tmp/a", "Z:\\tmp\\a"},  // never above the drive root
    };
    for (const Case& c : cases) {
        std::string host;
        ASSERT_TRUE(hostPathFromProgramPath(c.program, host)) << c.program;
        EXPECT_EQ(host, c.host) << c.program;
        EXPECT_EQ(programPathFromHostPath(c.host), c.back) << c.host;
    }
}

TEST(Paths, BadProgramPathsFailWithAClearError) {
    struct Case {
        std::string path;
        std::uint32_t error;
    };
    const Case cases[] = {
        {"Q:\\tmp\\a.wav", kErrorPathNotFound},  // no mapping for Q:
        {"", kErrorPathNotFound},
        {"\\\\server\\share\\a.wav", kErrorBadNetPath},
        {"Z:\\tmp\\a?.wav", kErrorInvalidName},
        {"Z:\\tmp\\a:b", kErrorInvalidName},
        {"1:\\tmp", kErrorInvalidName},
        {"Z:\\" + std::string(257, 'a'), kErrorFilenameTooLong},  // 260 characters; 259 fit
    };
    for (const Case& c : cases) {
        // The marker shows that a failed call leaves the caller's string as it was.
        std::string host = "untouched";
        setLastError(0);
        EXPECT_FALSE(hostPathFromProgramPath(c.path, host)) << c.path;
        EXPECT_EQ(getLastError(), c.error) << c.path;
        EXPECT_EQ(host, "untouched") << c.path;
    }
    std::string host;
    // Three characters of "Z:\" and 256 letters make 259, the longest path accepted; one more
    // letter gives the failing row above.
    EXPECT_TRUE(hostPathFromProgramPath("Z:\\" + std::string(256, 'a'), host));
}

TEST(Paths, ExistingNamesAreFoundWithoutRegardToCase) {
    zvtest::TempFolder dir;
    dir.write("Plugins/ZunVorkelFx_Native.ini", "x");
    struct Case {
        const char* asked;    // under the folder
        const char* resolved;
    };
    // Parts that exist take their spelling from disk, so PLUGINS becomes Plugins. Parts that don't
    // exist keep the letters asked for, and a missing parent is no error here, which lets callers
    // name files they are about to create.
    const Case cases[] = {
        {"Plugins\\ZunVorkelFx_Native.ini", "Plugins/ZunVorkelFx_Native.ini"},
        {"PLUGINS\\ZunVorkelFX_Native.ini", "Plugins/ZunVorkelFx_Native.ini"},
        {"plugins\\New Name.INI", "Plugins/New Name.INI"},  // a new leaf keeps its letters
        {"Missing\\Sub\\x.ini", "Missing/Sub/x.ini"},
        {"plugins\\", "Plugins/"},
    };
    for (const Case& c : cases) {
        std::string host;
        ASSERT_TRUE(hostPathFromProgramPath(dir.program(c.asked), host)) << c.asked;
        EXPECT_EQ(host, dir.host(c.resolved)) << c.asked;
    }
}

TEST(Paths, DriveTableMapsLettersAndPrefersTheLongestRoot) {
    zvtest::TempFolder dir;
    dir.write("song.edl", "x");
    // The letter may be in either case and the root's closing slash is trimmed, as the next check
    // shows.
    ASSERT_TRUE(setDriveMapping('c', dir.host() + "/"));
    EXPECT_EQ(driveMapping('C'), dir.host());
    std::string host;
    ASSERT_TRUE(hostPathFromProgramPath("C:\\SONG.EDL", host));
    EXPECT_EQ(host, dir.host("song.edl"));
    // Both C: and Z: cover this file. C: wins because its root is longer than "/", while /tmp
    // itself lies outside that root and stays on Z:.
    EXPECT_EQ(programPathFromHostPath(dir.host("song.edl")), "C:\\song.edl");
    EXPECT_EQ(programPathFromHostPath("/tmp"), "Z:\\tmp");

    // A root must be an absolute Linux path and a drive must be a letter; a refused call reports
    // an invalid parameter.
    EXPECT_FALSE(setDriveMapping('C', "relative/root"));
    EXPECT_EQ(getLastError(), kErrorInvalidParameter);
    EXPECT_FALSE(setDriveMapping('1', "/"));
    ASSERT_TRUE(setDriveMapping('C', ""));
    EXPECT_FALSE(hostPathFromProgramPath("C:\\song.edl", host));
    EXPECT_EQ(getLastError(), kErrorPathNotFound);

    // Entries are taken one by one. D is stored with its closing slash trimmed, the other three
    // are bad, and the call returns false because of them without undoing D.
    EXPECT_FALSE(setDriveMappings("D=/mnt/d/;bad;E=relative;F"));
    EXPECT_EQ(getLastError(), kErrorInvalidParameter);
    EXPECT_EQ(driveMapping('d'), "/mnt/d");  // the good entry is taken
    EXPECT_EQ(driveMapping('E'), "");
    EXPECT_TRUE(setDriveMappings("D=;Y=/srv/y"));
    EXPECT_EQ(driveMapping('D'), "");
    EXPECT_EQ(driveMapping('Y'), "/srv/y");
    EXPECT_EQ(programPathFromHostPath("/srv/y/a.wav"), "Y:\\a.wav");
    EXPECT_EQ(programPathFromHostPath("/srv/yy"), "Z:\\srv\\yy");  // a root matches whole names only
    ASSERT_TRUE(setDriveMappings("Y=;Z="));
    EXPECT_EQ(programPathFromHostPath("/tmp"), "");  // nothing covers it now
    // With Z: covering the root again, the two empty results below come from the paths themselves:
    // one is relative, and the other has a backslash inside a name, which would read as a
    // separator in program form.
    ASSERT_TRUE(setDriveMapping('Z', "/"));
    EXPECT_EQ(programPathFromHostPath("relative/x"), "");
    EXPECT_EQ(programPathFromHostPath("/tmp/back\\slash"), "");
}

// A station's host's shares are served from where they are mounted: the
// share's folder, names found without regard to case, ".." kept inside the
// share; unmapped shares and damaged entries stay refused.
TEST(Paths, NetworkPathsAreServedFromTheirSharesFolder) {
    zvtest::TempFolder dir;
    dir.write("Audio/Song.edl", "x");
    // Only the first entry is usable, and it is kept although the call fails. The others lack a
    // share name, have a relative root, or lack the leading backslashes.
    EXPECT_FALSE(setNetPathMappings("\\\\Host\\Media=" + dir.host() + ";\\\\nohost=/;\\\\h\\s=relative;x=/"));
    EXPECT_EQ(getLastError(), kErrorInvalidParameter);
    struct Case {
        std::string program, host, full;
    };
    // In the second row the first two ".." cancel x and Audio, and the third has nothing left to
    // climb, so new.wav lands in the share's own folder. The full form keeps the server and share
    // as typed, while the Linux path takes its letters from disk.
    const Case cases[] = {
        {"\\\\host\\MEDIA\\audio\\song.edl", dir.host("Audio/Song.edl"), "\\\\host\\MEDIA\\audio\\song.edl"},
        {"\\\\HOST\\media\\Audio\\x\\..\\..\\..\\new.wav", dir.host("new.wav"), "\\\\HOST\\media\\new.wav"},
        {"\\\\host\\media\\Audio\\", dir.host("Audio") + "/", "\\\\host\\media\\Audio\\"},
    };
    for (const Case& c : cases) {
        std::string host, full;
        ASSERT_TRUE(hostPathFromProgramPath(c.program, host)) << c.program;
        EXPECT_EQ(host, c.host) << c.program;
        ASSERT_TRUE(fullProgramPath(c.program, full)) << c.program;
        EXPECT_EQ(full, c.full) << c.program;
    }
    // These are a share nobody mapped, a server whose entry was refused above, a server with no
    // share name in two spellings, and an empty server name.
    for (const std::string bad : {"\\\\host\\other\\a.wav", "\\\\nohost\\media\\a.wav", "\\\\host", "\\\\host\\",
                                  "\\\\\\media\\a.wav"}) {
        std::string host;
        setLastError(0);
        EXPECT_FALSE(hostPathFromProgramPath(bad, host)) << bad;
        EXPECT_EQ(getLastError(), kErrorBadNetPath) << bad;
    }
    // The share was added as Host\Media, so removing it ignores case as well.
    ASSERT_TRUE(setNetPathMappings("\\\\HOST\\MEDIA="));
    std::string host;
    EXPECT_FALSE(hostPathFromProgramPath("\\\\host\\media\\Audio\\Song.edl", host)) << "the share is gone";
}

TEST(Paths, RelativePathsJoinTheCurrentFolder) {
    zvtest::TempFolder dir;
    dir.write("Sub/Take.wav", "x");
    const std::string saved = currentFolder();
    ASSERT_TRUE(setCurrentFolder(dir.program("sub")));
    EXPECT_EQ(currentFolder(), dir.program("sub") + "\\");
    struct Case {
        const char* asked;
        std::string full;
    };
    // Making a path full works on the text alone: "take.wav" keeps its small t although the file
    // is Take.wav. "Z:take.wav" has no backslash after the colon, so it starts from the folder
    // current on Z:, which is Sub here.
    const Case cases[] = {
        {"take.wav", dir.program("sub\\take.wav")},
        {".\\take.wav", dir.program("sub\\take.wav")},
        {"..\\x", dir.program("x")},
        {"Z:take.wav", dir.program("sub\\take.wav")},  // the drive's own current folder
        {"\\tmp\\y", "Z:\\tmp\\y"},                    // rooted on the current drive
    };
    for (const Case& c : cases) {
        std::string full;
        ASSERT_TRUE(fullProgramPath(c.asked, full)) << c.asked;
        EXPECT_EQ(full, c.full) << c.asked;
    }
    std::string host;
    // Only the step to a Linux path looks at the disk, which is where the capital T comes back.
    ASSERT_TRUE(hostPathFromProgramPath("TAKE.WAV", host));
    EXPECT_EQ(host, dir.host("Sub/Take.wav"));
    // The current folder must move away before dir deletes the one it points to.
    ASSERT_TRUE(setCurrentFolder(saved));
}

TEST(Paths, LibraryNamesLoadTheirSharedObject) {
    struct Case {
        const char* program;
        const char* host;
    };
    // Only a real .dll extension is swapped, in either case. A file called just "dll" has no
    // extension and is left alone, and so is a name that already ends in .so.
    const Case cases[] = {
        {"Z:\\opt\\zv\\Native_PlugIns\\Fx.dll", "/opt/zv/Native_PlugIns/Fx.so"},
        {"Z:\\opt\\zv\\Fx.DLL", "/opt/zv/Fx.so"},
        {"Z:\\opt\\zv\\Fx.so", "/opt/zv/Fx.so"},
        {"Z:\\opt\\zv\\dll", "/opt/zv/dll"},
    };
    for (const Case& c : cases) {
        std::string host;
        ASSERT_TRUE(hostLibraryPath(c.program, host)) << c.program;
        EXPECT_EQ(host, c.host) << c.program;
    }
}

}  // namespace
