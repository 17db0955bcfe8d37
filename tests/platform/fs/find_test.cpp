/*
 * Checks the name pattern matcher by itself and then folder searches that use patterns on real
 * folders. A search runs from findFirstFile, which already delivers the first entry, through
 * findNextFile until it fails, to findClose; listAll wraps this sequence for the other tests. The
 * end of a listing and a failed start are both told through getLastError(), so the code tells them
 * apart.
 */
#include "platform/fs/find.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/handles.h"
#include "platform/fs/folders.h"
#include "temp_folder.h"

namespace {

using namespace plat;

// Every name a pattern lists, in order; empty with the error when it fails.
std::vector<std::string> listAll(const std::string& pattern, std::uint32_t* error = nullptr) {
    std::vector<std::string> names;
    FindData d;
    FindH h = findFirstFile(pattern, d);
    // Read right after the search starts, before a later call can replace it. It tells something
    // only when the returned list is empty.
    if (error) *error = getLastError();
    if (h == kInvalidFind) return names;
    // The first name is already in d when the loop begins, so it is stored before the first
    // findNextFile; a plain while loop would lose it.
    do names.push_back(d.name);
    while (findNextFile(h, d));
    EXPECT_EQ(getLastError(), kErrorNoMoreFiles);
    EXPECT_TRUE(findClose(h));
    return names;
}

using Names = std::vector<std::string>;

TEST(Find, WildcardsMatchWithoutRegardToCase) {
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    // The pattern has to cover the whole name, so "mix" does not match "Mix2", and ? stands for
    // exactly one character. A final ".*" also matches a name without a dot: "readme" fits both
    // "*.*" and "readme.*".
    const Case cases[] = {
        {"A.WAV", "*.wav", true},     {"take.wav.bak", "*.wav", false}, {"x.aiff", "*.ai*", true},
        {"x.aif", "*.AI*", true},     {"ab.wav", "?.wav", false},       {"a.wav", "?.WAV", true},
        {"readme", "*.*", true},      {"readme", "readme.*", true},     {"readme.txt", "readme.*", true},
        {"aXbXc", "a*b*c", true},     {"aXbXd", "a*b*c", false},        {"", "*", true},
        {"Mix", "mix", true},         {"Mix2", "mix", false},           {"a.b.wav", "*.b.*", true},
    };
    for (const Case& c : cases) EXPECT_EQ(matchesNamePattern(c.name, c.pattern), c.matches) << c.name << " " << c.pattern;
}

TEST(Find, ListsOneFolderByPattern) {
    zvtest::TempFolder dir;
    for (const char* name : {"A.WAV", "b.wav", "c.Wav2", "d.txt", "noext"}) dir.write(name, "1234");
    // A folder with a file-like name, to show that patterns list folders along with files.
    std::filesystem::create_directory(dir.host("Takes.wav"));
    struct Case {
        const char* pattern;
        Names names;
    };
    // The order is part of the check: "." and ".." first, then names sorted without regard to
    // case. Sorting by byte value would put "Takes.wav" before "b.wav".
    const Case cases[] = {
        {"*.wav", {"A.WAV", "b.wav", "Takes.wav"}},
        {"*.WAV*", {"A.WAV", "b.wav", "c.Wav2", "Takes.wav"}},
        {"?.txt", {"d.txt"}},
        {"*.*", {".", "..", "A.WAV", "b.wav", "c.Wav2", "d.txt", "noext", "Takes.wav"}},
        {"NOEXT", {"noext"}},
    };
    for (const Case& c : cases) EXPECT_EQ(listAll(dir.program(c.pattern)), c.names) << c.pattern;
    // Forward slashes as well, and a relative pattern against the current folder.
    EXPECT_EQ(listAll(dir.program() + "/?.WAV"), (Names{"A.WAV", "b.wav"}));
    // The current folder belongs to the whole process, so it is put back for the tests that run
    // later.
    const std::string saved = currentFolder();
    ASSERT_TRUE(setCurrentFolder(dir.program()));
    EXPECT_EQ(listAll("*.TXT"), (Names{"d.txt"}));
    ASSERT_TRUE(setCurrentFolder(saved));

    FindData d;
    FindH h = findFirstFile(dir.program("takes.*"), d);
    ASSERT_NE(h, kInvalidFind);
    EXPECT_EQ(d.info.attributes, kFileAttributeDirectory);
    EXPECT_TRUE(findClose(h));
    h = findFirstFile(dir.program("a.wav"), d);
    ASSERT_NE(h, kInvalidFind);
    EXPECT_EQ(d.info.attributes, kFileAttributeArchive);
    EXPECT_EQ(d.info.size, 4u);
    EXPECT_NE(d.info.lastWriteTime, 0u);
    EXPECT_TRUE(findClose(h));
    // A second close of the same handle must fail.
    EXPECT_FALSE(findClose(h));
    EXPECT_EQ(getLastError(), kErrorInvalidHandle);
}

TEST(Find, FailuresSayWhy) {
    zvtest::TempFolder dir;
    dir.write("a.wav", "");
    const std::size_t handles = liveHandleCount();
    struct Case {
        std::string pattern;
        std::uint32_t error;
    };
    // A folder that exists but holds no match gives kErrorFileNotFound, as does a path ending in a
    // backslash with no pattern. A missing folder, a file used as a folder and an unknown drive
    // give kErrorPathNotFound.
    const Case cases[] = {
        {dir.program("*.aif"), kErrorFileNotFound},
        {dir.program("missing\\*.wav"), kErrorPathNotFound},
        {dir.program("a.wav\\*"), kErrorPathNotFound},
        {dir.program() + "\\", kErrorFileNotFound},
        {"Q:\\*.wav", kErrorPathNotFound},
    };
    for (const Case& c : cases) {
        std::uint32_t error = 0;
        EXPECT_TRUE(listAll(c.pattern, &error).empty()) << c.pattern;
        EXPECT_EQ(error, c.error) << c.pattern;
    }
    // Searches that failed to start must not leave a handle behind, since the caller has nothing
    // to close.
    EXPECT_EQ(liveHandleCount(), handles);
    // A drive root lists no "." or "..".
    for (const std::string& name : listAll("Z:\\*")) EXPECT_TRUE(name != "." && name != "..");
}

}  // namespace
