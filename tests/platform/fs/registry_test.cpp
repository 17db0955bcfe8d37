// The registry: keys found without regard to case, values of each type read
// back after the file is loaded again, the errors the program's lookups rely
// on, and a damaged file refused without losing a byte of it.
#include "platform/fs/registry.h"

#include "platform/base/errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace plat;

// Gives each test a registry file of its own. The folder name joins the process id and the test
// name, so tests running side by side don't share a file.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("zv-registry-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        file_ = (dir_ / "Configuration" / "Registry.zvreg").string();
        // The file does not exist yet at this point, so a missing file has to be accepted as an
        // empty registry.
        ASSERT_TRUE(setRegistryFile(file_));
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Reads the raw bytes; a file that cannot be opened comes back as an empty string.
    static std::string slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void spit(const std::string& path, const std::string& bytes) {
        // The temporary stream closes at the end of this statement, so the bytes are written out
        // before the caller loads the file.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

    fs::path dir_;
    std::string file_;
};

// A crafted file passes the checksum, so only the reader's own checks stand
// between it and the tree.
std::string sealed(std::string body) {
    // This is the 32-bit FNV-1a hash over the whole body, appended low byte first. It has to match
    // the registry's own checksum, or the crafted files would be refused before their contents
    // were read.
    std::uint32_t h = 2166136261u;
    for (unsigned char c : body) h = (h ^ c) * 16777619u;
    for (int i = 0; i < 4; ++i) body.push_back(char(h >> (8 * i)));
    return body;
}

// Low byte first, so 0x7FFFFFFF becomes FF FF FF 7F.
std::string le32(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(char(v >> (8 * i)));
    return s;
}

constexpr char kFilter[] = "CLSID\\{0D0C0B0A-1111-2222-3333-444455556666}";

TEST_F(RegistryTest, ValuesSurviveReloadAndKeysIgnoreCase) {
    KeyH key = 0;
    bool created = false;
    ASSERT_EQ(regCreateKey(kKeyClassesRoot, kFilter, key, &created), 0u);
    EXPECT_TRUE(created);
    const std::uint8_t blob[] = {0, 1, 2, 0xFF};
    ASSERT_EQ(regSetString(key, "", "Echo Filter"), 0u);
    ASSERT_EQ(regSetNumber(key, "Merit", 0x200001), 0u);
    ASSERT_EQ(regSetValue(key, "Pins", kRegBinary, blob, sizeof blob), 0u);
    ASSERT_EQ(regCloseKey(key), 0u);
    KeyH other = 0;
    // Made out of order on purpose. The listing below must come back sorted without regard to
    // case; a plain byte comparison would put Mid and Zeta before alpha.
    for (const char* name : {"Filter\\Zeta", "Filter\\alpha", "Filter\\Mid"}) {
        ASSERT_EQ(regCreateKey(kKeyClassesRoot, name, other), 0u);
        regCloseKey(other);
    }

    // Loading the file again drops everything held in memory.
    ASSERT_TRUE(setRegistryFile(file_));

    ASSERT_EQ(regOpenKey(kKeyClassesRoot, "clsid\\{0d0c0b0a-1111-2222-3333-444455556666}", key), 0u);
    struct Case {
        const char* name;
        std::uint32_t type;
        std::vector<std::uint8_t> bytes;
    };
    // A string is stored with its closing zero, so the 11 letters of "Echo Filter" read back as 12
    // bytes. A number is four bytes, low byte first: 0x200001 gives 01 00 20 00.
    const Case cases[] = {
        {"", kRegString, {'E', 'c', 'h', 'o', ' ', 'F', 'i', 'l', 't', 'e', 'r', 0}},
        {"MERIT", kRegNumber, {0x01, 0x00, 0x20, 0x00}},
        {"pins", kRegBinary, {0, 1, 2, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t type = 0;
        std::uint8_t buf[31] = {};
        // Goes in as the room in the buffer and comes out as the number of bytes the value takes.
        std::uint32_t size = sizeof buf;
        ASSERT_EQ(regQueryValue(key, c.name, &type, buf, &size), 0u);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(std::vector<std::uint8_t>(buf, buf + size), c.bytes);
    }
    regCloseKey(key);

    KeyH filters = 0;
    ASSERT_EQ(regOpenKey(kKeyClassesRoot, "FILTER", filters), 0u);
    // The 9 makes sure that the zero expected below was really written by the call.
    std::uint32_t subkeys = 0, values = 9;
    ASSERT_EQ(regQueryInfoKey(filters, &subkeys, &values), 0u);
    EXPECT_EQ(subkeys, 3u);
    EXPECT_EQ(values, 0u);
    std::vector<std::string> names;
    std::string name;
    for (std::uint32_t i = 0; regEnumKey(filters, i, name) == 0; ++i) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Mid", "Zeta"}));
    regCloseKey(filters);
}

TEST_F(RegistryTest, LookupsFailWithTheirCodes) {
    KeyH key = 0, child = 0;
    ASSERT_EQ(regCreateKey(kKeyLocalMachine, "Shares", key), 0u);
    ASSERT_EQ(regSetString(key, "Music", "Path=D:\\"), 0u);
    ASSERT_EQ(regCreateKey(key, "Inner", child), 0u);
    // Inner is deleted while child is still open. That handle then answers with the deleted-key
    // error, and key is left without subkeys, so listing index 0 is already past the end.
    ASSERT_EQ(regDeleteKey(kKeyLocalMachine, "shares\\inner"), 0u);

    // Four bytes of room are too few for "Path=D:\", which needs eight characters and a closing
    // zero; that is the 9 checked at the end.
    std::uint32_t type = 0, size = 4;
    std::uint8_t small[4];
    std::string name;
    struct Case {
        const char* what;
        std::uint32_t result;
        std::uint32_t expected;
    };
    // Starts as something other than zero to show that a failed open clears the caller's handle.
    KeyH missing = 123;
    // The calls run while the table is being built, from top to bottom, so they share type, size
    // and missing. Results are compared only afterwards.
    const Case cases[] = {
        {"open a key nobody made", regOpenKey(kKeyLocalMachine, "System\\Nothing", missing), kErrorFileNotFound},
        {"query a missing value", regQueryValue(key, "Video", &type, small, &size), kErrorFileNotFound},
        {"enumerate past the end", regEnumKey(key, 0, name), kRegErrorNoMoreItems},
        {"enumerate values past the end", regEnumValue(key, 1, name, &type, nullptr), kRegErrorNoMoreItems},
        {"read into a short buffer", regQueryValue(key, "Music", &type, small, &size), kRegErrorMoreData},
        {"use a deleted key", regSetNumber(child, "x", 1), kRegErrorKeyDeleted},
        {"use a handle that is no key", regQueryInfoKey(0x00123456, nullptr, nullptr), kErrorInvalidHandle},
        {"delete a root", regDeleteKey(kKeyUsers, ""), kErrorAccessDenied},
        {"a name longer than a key name may be", regOpenKey(key, std::string(256, 'k'), missing),
         kErrorInvalidParameter},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
    EXPECT_EQ(missing, 0u);
    EXPECT_EQ(size, 9u) << "a short read reports the size needed";
    regCloseKey(child);
    regCloseKey(key);
}

TEST_F(RegistryTest, DamagedFileIsRefusedAndKeptAside) {
    KeyH key = 0;
    ASSERT_EQ(regCreateKey(kKeyCurrentUser, "Software\\Sub", key), 0u);
    ASSERT_EQ(regSetNumber(key, "Count", 7), 0u);
    regCloseKey(key);
    const std::string good = slurp(file_);
    ASSERT_GT(good.size(), 40u);

    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string flipped = good;
    // One bit changes and the length does not, so the checksum has to notice. It must, as each
    // step of the hash maps different values to different values.
    flipped[good.size() / 2] ^= 0x20;
    // The last four bytes are the checksum; without them the body can be altered and sealed again.
    const std::string body = good.substr(0, good.size() - 4);
    std::string huge = body;  // the last root claims two billion subkeys
    huge.replace(body.size() - 4, 4, le32(0x7FFFFFFF));
    // The body opens with 12 bytes of header. A key record then holds a name length, the name, and
    // two counts, the last being its subkeys; a root's name length is zero, so an empty root also
    // takes 12 bytes.
    std::string nested = body.substr(0, 12) + le32(0) + le32(0) + le32(1);
    // Each level is 13 bytes and promises one more key inside it, down to the last, where the data
    // ends.
    for (int i = 0; i < 1000; ++i) nested += le32(1) + "k" + le32(0) + le32(1);
    // The order of the rows matters at the end: the file moved aside is compared with the last
    // one.
    const Case cases[] = {
        {"cut short", good.substr(0, good.size() - 5)},
        {"one byte flipped", flipped},
        {"a byte added", good + "x"},
        {"not a registry file", "[Settings]\r\nA=1\r\n"},
        {"counts beyond the data", sealed(huge)},
        {"keys nested without end", sealed(nested)},
        {"keys out of order", sealed(body.substr(0, 12) + le32(0) + le32(0) + le32(2) + le32(1) + "b" + le32(0) +
                                     le32(0) + le32(1) + "a" + le32(0) + le32(0) + body.substr(12 + 12))},
        {"empty", ""},
    };
    // A refused file must leave nothing behind in memory, so the key stored earlier is not found,
    // and must stay on disk byte for byte.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        spit(file_, c.bytes);
        setLastError(0);
        EXPECT_FALSE(setRegistryFile(file_));
        EXPECT_EQ(getLastError(), kRegErrorBadFile);
        EXPECT_NE(registryFileError().find("damaged"), std::string::npos) << registryFileError();
        EXPECT_EQ(regOpenKey(kKeyCurrentUser, "Software\\Sub", key), kErrorFileNotFound);
        EXPECT_EQ(slurp(file_), c.bytes) << "refusing leaves the file alone";
    }

    // The first change moves the damaged file aside before the new one is written.
    ASSERT_EQ(regCreateKey(kKeyCurrentUser, "Fresh", key), 0u);
    regCloseKey(key);
    EXPECT_EQ(slurp(file_ + ".bad"), cases[std::size(cases) - 1].bytes);
    // Loading once more proves that the new file is sound and that Fresh reached the disk.
    ASSERT_TRUE(setRegistryFile(file_));
    EXPECT_EQ(regOpenKey(kKeyCurrentUser, "fresh", key), 0u);
    regCloseKey(key);
}

}  // namespace
