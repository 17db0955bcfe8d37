/*
 * Checks the text handling of the file dialogs with no window and no files. A filter list is split
 * into types whose patterns select names, a typed name is resolved against the current folder and
 * may gain a default extension, and the final choice is packed into the caller's buffer. The tests
 * take these steps separately, so a failure points to one of them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dialogs/file_dialog.h"
#include "platform/fs/find.h"

namespace {

using namespace plat;

// The program's shared list, first, second and last entries.
const char kTypes[] =
    "All Files  *.*\0*.*\0"
    "Wave File  *.wav\0*.wav\0"
    "EditList Undo History  *.u??\0*.u??\0"
    "Audio Files (*.wav; *.aif; *.aiff)\0*.wav; *.aif; *.aiff\0";

// The list is pairs of NUL-terminated strings ended by an empty string; the literal's own final
// NUL supplies that end.
TEST(FileDialogLogic, FilterListAndWildcards) {
    auto types = parseFileTypeFilter(kTypes);
    ASSERT_EQ(types.size(), 4u);
    EXPECT_EQ(types[1].description, "Wave File  *.wav");
    EXPECT_EQ(types[3].patterns, (std::vector<std::string>{"*.wav", "*.aif", "*.aiff"}));
    EXPECT_TRUE(parseFileTypeFilter(nullptr).empty());

    struct Case {
        const char* name;
        int type;
        bool match;
    };
    const Case cases[] = {
        {"song.edl", 0, true},   {"noext", 0, true},     {"Take 1.WAV", 1, true},  {"take.wave", 1, false},
        {"a.u00", 2, true},      {"a.U17", 2, true},     {"a.u1", 2, false},       {"a.u123", 2, false},
        {"mix.aiff", 3, true},   {"mix.AIF", 3, true},   {"mix.mp3", 3, false},    {"wav", 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchesAnyPattern(c.name, types[std::size_t(c.type)].patterns), c.match) << c.name;
    // The star has to give up its first try: "ab?" fits "abc" at the start but leaves "abd" over,
    // so the star must stretch over "abc" and let "ab?" take "abd".
    EXPECT_TRUE(matchesNamePattern("abcabd", "*ab?"));
    EXPECT_FALSE(matchesNamePattern("abcabe", "*abd"));
}

TEST(FileDialogLogic, TypedNamesResolveAgainstTheFolder) {
    struct Case {
        const char* typed;
        const char* expect;
    };
    // Quotes and outer blanks are dropped and forward slashes turned round. Going up stops at the
    // root, so four ".." from a folder two deep give "Z:\". A trailing backslash is kept, which
    // marks the result as a folder.
    const Case cases[] = {
        {"song.edl", "Z:\\home\\ann\\song.edl"},
        {"  \"song 2.edl\" ", "Z:\\home\\ann\\song 2.edl"},
        {"..\\bob\\x.wav", "Z:\\home\\bob\\x.wav"},
        {"sub/deeper/x.wav", "Z:\\home\\ann\\sub\\deeper\\x.wav"},
        {"\\tmp\\x.wav", "Z:\\tmp\\x.wav"},
        {"C:\\Data\\.\\x.wav", "C:\\Data\\x.wav"},
        {"z:/tmp/x.wav", "z:\\tmp\\x.wav"},
        {"..\\..\\..\\..", "Z:\\"},
        {"/tmp/a/b.wav", "Z:\\tmp\\a\\b.wav"},  // a typed Linux path
        {"sub\\", "Z:\\home\\ann\\sub\\"},
    };
    for (const Case& c : cases) EXPECT_EQ(resolveTypedPath(c.typed, "Z:\\home\\ann\\"), c.expect) << c.typed;

    struct Ext {
        const char* path;
        const char* ext;
        const char* expect;
    };
    // An extension is added when the last part of the path has none, so the dot in the folder
    // "a.b" does not count. An extension with wildcards is not added, since it names no single
    // type.
    const Ext exts[] = {
        {"Z:\\a\\song", ".edl", "Z:\\a\\song.edl"}, {"Z:\\a\\song", "edl", "Z:\\a\\song.edl"},
        {"Z:\\a\\song.x", ".edl", "Z:\\a\\song.x"}, {"Z:\\a.b\\song", ".wav", "Z:\\a.b\\song.wav"},
        {"Z:\\a\\song", ".*", "Z:\\a\\song"},       {"Z:\\a\\song", ".u??", "Z:\\a\\song"},
        {"Z:\\a\\song", "", "Z:\\a\\song"},
    };
    for (const Ext& e : exts) EXPECT_EQ(withDefaultExtension(e.path, e.ext), e.expect) << e.path << e.ext;
}

TEST(FileDialogLogic, ResultBufferHoldsOnePathOrFolderThenNames) {
    char buffer[64];
    FileDialogRecord r;
    r.file = buffer;
    r.fileSize = sizeof buffer;

    ASSERT_TRUE(storeFileDialogResult(r, "Z:\\home\\ann\\", {"take.wav"}));
    EXPECT_STREQ(buffer, "Z:\\home\\ann\\take.wav");
    // The folder with its backslash is 12 characters, so the name starts at 12 and "wav" at 12 + 5
    // = 17.
    EXPECT_EQ(r.nFileOffset, 12);
    EXPECT_EQ(r.nFileExtension, 17);

    // With several names the folder loses its backslash and ends in a NUL, so the first name again
    // starts at 11 + 1 = 12.
    ASSERT_TRUE(storeFileDialogResult(r, "Z:\\home\\ann\\", {"a.wav", "b.wav"}));
    const char expect[] = "Z:\\home\\ann\0a.wav\0b.wav\0";  // and the array's own NUL: two at the end
    EXPECT_EQ(std::memcmp(buffer, expect, sizeof expect), 0);
    EXPECT_EQ(r.nFileOffset, 12);
    EXPECT_EQ(r.nFileExtension, 0);

    ASSERT_TRUE(storeFileDialogResult(r, "Z:\\", {"a", "b"}));
    // A root folder keeps its backslash, as "Z:" alone would not mean the root. The nine bytes
    // include the literal's own NUL, which closes the list.
    EXPECT_EQ(std::memcmp(buffer, "Z:\\\0a\0b\0", 9), 0);

    char tiny[8];
    r.file = tiny;
    r.fileSize = sizeof tiny;
    // The full path needs 16 characters and a NUL, more than the 8 bytes offered, so the call
    // fails and leaves the reason in dialogError.
    EXPECT_FALSE(storeFileDialogResult(r, "Z:\\home\\", {"long.wav"}));
    EXPECT_EQ(dialogError(), kDialogErrorBufferTooSmall);
}

}  // namespace
