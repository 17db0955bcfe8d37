// Path parts, share mappings, rounding, memory moves and the date texts that
// every subsystem builds on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/text_helpers.h"
#include "sync/stations.h"

namespace {

// Checks path, share, text, number, memory and date helpers against exact results, with tables
// where many inputs matter. A loop runs each table row, and the non-fatal EXPECT checks let later
// rows run after a failure. Several path helpers edit the caller's 260-byte buffer in place, so
// literals are first copied into a writable array, as is done here. The share mappings also read
// global station names, which their test must set before mapping and clear afterwards.
std::string strip(const char* in) {
    char path[260];
    std::strcpy(path, in);
    StripFileName(path);
    return path;
}

TEST(PathHelpers, PartsOfDrivePathsAndNetworkPaths) {
    struct Case {
        const char* path;
        const char* folder;  // StripFileName
        const char* name;    // GetFileNamePart
        const char* root;    // GetDriveRoot
        const char* rest;    // GetPathAfterRoot
    };
    // The root is the first three characters unless the path starts with a backslash, so
    // "C:take.wav" splits into "C:t" and "ake.wav". A network root needs both computer and share,
    // hence the empty root for "\\desk". A single leading backslash doesn't count as a folder
    // separator: "\lone" stays whole as the name.
    const Case cases[] = {
        {"", "C:\\", "", "", ""},
        {"C:\\Audio\\take.wav", "C:\\Audio\\", "take.wav", "C:\\", "Audio\\take.wav"},
        {"take.wav", "take.wav\\", "take.wav", "tak", "e.wav"},
        {"C:take.wav", "C:take.wav\\", "take.wav", "C:t", "ake.wav"},
        {"x", "x\\", "x", "x", ""},
        {"\\\\desk\\audio\\sessions\\a.edl", "\\\\desk\\audio\\sessions\\", "a.edl", "\\\\desk\\audio\\",
         "sessions\\a.edl"},
        {"\\\\desk", "\\\\", "desk", "", ""},
        {"\\lone", "\\lone\\", "\\lone", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(strip(c.path), c.folder);
        // The buffer is reused by three calls, so each must write its own terminator even when the
        // result is empty.
        char out[260];
        GetFileNamePart(c.path, out);
        EXPECT_STREQ(out, c.name);
        GetDriveRoot(c.path, out);
        EXPECT_STREQ(out, c.root);
        GetPathAfterRoot(c.path, out);
        EXPECT_STREQ(out, c.rest);
    }
}

TEST(PathHelpers, BackslashIsAddedOnlyWhereItFits) {
    char path[260] = "C:\\Mix";
    AppendBackslash(path);
    EXPECT_STREQ(path, "C:\\Mix\\");
    // A second call must change nothing, since the path already ends in a backslash.
    AppendBackslash(path);
    EXPECT_STREQ(path, "C:\\Mix\\");
    char empty[260] = "";
    AppendBackslash(empty);
    EXPECT_STREQ(empty, "");
    char full[260];
    // 259 characters and the zero fill all 260 bytes, leaving no room for another character.
    std::memset(full, 'a', 259);
    full[259] = '\0';
    AppendBackslash(full);
    EXPECT_EQ(std::strlen(full), 259u);
}

TEST(PathHelpers, SharesMapBothWays) {
    std::memset(stationShareNames, 0, sizeof stationShareNames);
    // The index is the drive letter counted from A, so entry 3 makes AUDIO the share of drive D.
    std::strcpy(stationShareNames[3], "AUDIO");
    std::strcpy(stationComputerName, "DESK");
    std::strcpy(hostDriveRoot, "\\\\HOST\\DATA\\");
    struct Case {
        void (*map)(char*);
        const char* in;
        const char* out;
    };
    // Mapping to a drive compares only the share name, ignoring case; the computer name "other"
    // need not match DESK. Paths already in the target form come back unchanged.
    const Case cases[] = {
        {MapNetworkPathToDrive, "\\\\other\\audio\\x.wav", "D:\\x.wav"},
        {MapNetworkPathToDrive, "\\\\other\\AUDIO", "D:\\"},
        {MapNetworkPathToDrive, "\\\\other\\video\\x.wav", "\\\\other\\video\\x.wav"},  // no such share
        {MapNetworkPathToDrive, "D:\\x.wav", "D:\\x.wav"},
        {MapDriveToNetworkPath, "d:\\Takes\\x.wav", "\\\\DESK\\AUDIO\\Takes\\x.wav"},
        {MapDriveToNetworkPath, "\\\\DESK\\AUDIO\\x.wav", "\\\\DESK\\AUDIO\\x.wav"},
        {MapRootToHostPath, "D:\\Takes\\x.wav", "\\\\HOST\\DATA\\Takes\\x.wav"},
        {MapRootToHostPath, "\\\\a\\b\\c", "\\\\a\\b\\c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        char path[260];
        std::strcpy(path, c.in);
        c.map(path);
        EXPECT_STREQ(path, c.out);
    }
    // A mapping that would overflow the buffer leaves the path alone.
    std::memset(stationComputerName, 'n', 63);
    stationComputerName[63] = '\0';
    std::memset(stationShareNames[3], 's', 63);
    char longPath[260] = "D:\\";
    // The mapped path would need 2 + 63 + 1 + 63 + 1 + 200 = 330 characters, well past the 259
    // that fit, while the input has only 203.
    std::memset(longPath + 3, 'p', 200);
    longPath[203] = '\0';
    const std::string before = longPath;
    MapDriveToNetworkPath(longPath);
    EXPECT_EQ(before, longPath);
    // These names are globals, so they are cleared to keep later tests from seeing this station's
    // shares.
    std::memset(stationShareNames, 0, sizeof stationShareNames);
    stationComputerName[0] = hostDriveRoot[0] = '\0';
}

TEST(TextHelpers, CharactersAndFileNames) {
    const char* text = "a.b.c";
    EXPECT_EQ(FindLastChar(text, '.'), text + 3);
    EXPECT_EQ(FindLastChar(text, 'x'), nullptr);
    EXPECT_EQ(FindLastChar("", '.'), nullptr);
    EXPECT_EQ(FindChar(text, '.'), text + 1);
    // A miss differs between the two searches: FindChar returns the terminator, which may be read,
    // while FindLastChar returns null.
    EXPECT_EQ(*FindChar(text, 'x'), '\0');

    char name[16] = "a:b/c?";
    SanitizeFileName(name);
    EXPECT_STREQ(name, "a-b-c-");
    char all[16] = "\"*/:<>?\\|ok";
    SanitizeFileName(all);
    EXPECT_STREQ(all, "---------ok");
    char longName[601];
    std::memset(longName, ':', 600);
    longName[600] = '\0';
    SanitizeFileName(longName);
    // Only the first 512 characters are replaced, so the first colon left is at index 512.
    EXPECT_EQ(std::string(longName).find(':'), 512u);
}

TEST(NumberHelpers, FloorAndRoundWithTolerance) {
    struct Case {
        double x;
        std::int32_t floor, round;
    };
    // The floor lifts values just below a whole number, so 2.9999999999 gives 3 but 2.99 gives 2.
    // Rounding sends halves upward (-2.5 to -2) without that tolerance: 0.49999999999 stays 0.
    // Results beyond 32 bits are clamped to the nearest limit.
    const Case cases[] = {
        {2.9999999999, 3, 3}, {3.5, 3, 4},   {-0.5, -1, 0},   {-1e-10, 0, 0}, {2.5, 2, 3},
        {-2.5, -3, -2},       {0.49999999999, 0, 0}, {2.99, 2, 3}, {7.0, 7, 7}, {4.5, 4, 5},
        {1e12, 2147483647, 2147483647}, {-1e12, -2147483647 - 1, -2147483647 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(FloorWithTolerance(c.x), c.floor);
        EXPECT_EQ(RoundToNearest(c.x), c.round);
    }
}

TEST(MemoryHelpers, FillsAndOverlappingMoves) {
    std::uint8_t bytes[12];
    std::memset(bytes, 0xEE, sizeof bytes);
    // The count is in bytes and only whole words are written: 7 covers one word, leaving bytes 4
    // to 6 alone.
    FillDwords(bytes, 0x01020304u, 7);  // one whole word
    EXPECT_EQ(LoadDword(bytes), 0x01020304u);
    EXPECT_EQ(bytes[4], 0xEE);
    // Only the low byte of the value, 0xA5, is used. Byte 3 still holds 0x01, the high byte of the
    // little-endian word stored before.
    FillBytes(bytes, 0x1A5, 3);
    EXPECT_EQ(bytes[2], 0xA5);
    EXPECT_EQ(bytes[3], 0x01);
    StoreDword(bytes + 8, 7);
    EXPECT_EQ(LoadDword(bytes + 8), 7u);

    // Rows of a table moved down by one and up by one inside the same array.
    char down[] = "0123456789";
    CopyBytes(down, down + 1, 9);
    EXPECT_STREQ(down, "1234567899");
    char up[] = "0123456789";
    // The destination overlaps the source from above; a plain forward copy would spread the first
    // '0' through the whole array.
    CopyBytes(up + 1, up, 9);
    EXPECT_STREQ(up, "0012345678");
    char back[] = "0123456789";
    CopyBytesBackward(back + 2, back, 8);
    EXPECT_STREQ(back, "0101234567");
    char words[] = "abcdefghij";
    // Nine bytes round down to eight, so the final 'j' survives instead of becoming 'i'.
    CopyDwords(words + 1, words, 9);  // two whole words
    EXPECT_STREQ(words, "aabcdefghj");
}

TEST(DateHelpers, LongAndFileNameFormsInEnglish) {
    std::tm when{};
    // Years count from 1900 and months from 0, so 103 and 2 mean March 2003.
    when.tm_year = 103;
    when.tm_mon = 2;
    when.tm_mday = 4;
    when.tm_wday = 2;
    when.tm_hour = 21;
    when.tm_min = 15;
    struct Case {
        int hour, form;
        const char* text;
    };
    // Form 1 is month, day, year, then 24-hour time. In form 0, hours 0 and 12 both print as 12,
    // told apart by AM and PM.
    const Case cases[] = {
        {21, 0, "Tue-Mar 04 2003 - 09:15:00 PM"},
        {21, 1, "030403-211500"},
        {0, 0, "Tue-Mar 04 2003 - 12:15:00 AM"},
        {12, 0, "Tue-Mar 04 2003 - 12:15:00 PM"},
        {9, 1, "030403-091500"},
    };
    for (const Case& c : cases) {
        when.tm_hour = c.hour;
        char text[32];
        FormatDateTimeOf(text, c.form, when);
        EXPECT_STREQ(text, c.text);
    }
    char now[32];
    FormatDateTime(now, 1);
    // The current time varies, so only the length is checked: six digits, a dash and six digits.
    EXPECT_EQ(std::strlen(now), 13u);
}

}  // namespace

// A joined path either fits whole or is empty and reported, so a cut path
// never names another file; a copied path is cut to 259 characters.
TEST(PathJoin, FitsWholeOrComesBackEmpty) {
    const std::string folder200 = "C:\\" + std::string(196, 'f') + "\\";  // 200 characters
    struct Case {
        std::string folder, name;
        bool fits;
    } cases[] = {
        {"C:\\Program\\", "Audio", true},
        {"", "", true},
        {folder200, std::string(59, 'n'), true},   // 259 characters
        {folder200, std::string(60, 'n'), false},  // 260 need a 261st for the zero
        {std::string(300, 'x'), "a", false},
    };
    for (const Case& c : cases) {
        char out[260];
        // Filling with '#' leaves no zero in the buffer, so even a failed join must write the
        // terminator itself.
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(JoinPath(out, c.folder.c_str(), c.name.c_str()), c.fits) << c.folder.size() << "+" << c.name.size();
        EXPECT_EQ(std::string(out), c.fits ? c.folder + c.name : std::string());
    }
    char copy[260];
    const std::string longPath(400, 'p');
    CopyPath(copy, longPath.c_str());
    EXPECT_EQ(std::string(copy), longPath.substr(0, 259));
}
