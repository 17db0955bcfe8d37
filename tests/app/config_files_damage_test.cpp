// Damaged Fx group and custom-control files: hand-made head words that
// describe no body, and a seeded mutator of files the program wrote itself.
// Every read ends, taken or refused, with the groups and the custom list in
// their ranges, texts ending inside their fields, and never a sanitizer report.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "app/config_files.h"
#include "app/program_resources.h"
#include "platform/fs/paths.h"
#include "plugins/fx_modules.h"
#include "session/byte_order.h"
#include "session/session_tables.h"
#include "sync/control_track.h"
#include "tests/support/byte_mutator.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A fixed seed gives the same run of damaged files each time, so the iteration number in a failure
// message is enough to reproduce it. Both mutator tests start their own generator from it.
constexpr std::uint32_t kSeed = 0xC0F1D4A3u;
constexpr std::uint64_t kIterations = 1500;
// Each custom-list file is read, written back and read again.
constexpr std::uint64_t kCustomIterations = 500;

// Gives each test a temporary folder of its own as the program folder, so the program's own read
// and write routines work on files that the test can also reach through host_.
class ConfigFilesDamage : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/zv_config_damage_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        host_ = pattern;
        const std::string folder = plat::programPathFromHostPath(host_) + "\\";
        std::snprintf(programFolder, sizeof programFolder, "%s", folder.c_str());
    }
    void TearDown() override {
        // The module count, groups and custom table are globals that outlive the fixture, so they
        // are emptied here before the next test.
        fxModuleCount = 0;
        fxChoicesGroups = FxChoicesGroups{};
        FreeCustomCtrlTable();
        const std::string cmd = "rm -rf '" + host_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    Bytes read(const char* name) const {
        std::ifstream in(host_ + "/" + name, std::ios::binary);
        // Stream-buffer iterators copy the bytes unformatted, with no white space skipped. A file
        // that cannot be opened gives an empty vector.
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    void write(const char* name, const Bytes& bytes) const {
        std::ofstream out(host_ + "/" + name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::string host_;
};

// --- Fx group file ---------------------------------------------------------------

constexpr char kGroupFile[] = "ZunVorkelFx.grp";

// Sets three modules with group masks 2, 4 and 8 (1u shifted by i + 1), the middle one a VST, and
// a named default group. The tests call it once to write a valid file and again before each read,
// so no read starts from what the previous one left.
void setModules() {
    fxModuleCount = 3;
    const char* names[] = {"Reverb", "Chorus", "Delay"};
    for (std::int32_t i = 0; i < fxModuleCount; ++i) {
        std::snprintf(fxModules.displayName[i], sizeof fxModules.displayName[i], "%s", names[i]);
        fxModules.kind[i] = i == 1 ? kFxVst : kFxNative;
        fxModules.groupMask[i] = 1u << (i + 1);
    }
    fxChoicesGroups = FxChoicesGroups{};
    std::strcpy(fxChoicesGroups.names[2], "Guitars");
    fxChoicesGroups.defaultGroup = 2;
}

// Checks the ranges that a read must leave behind: both group numbers within 0 to 30 and a
// terminating zero inside each name field. A failed ASSERT leaves only this helper, so a looping
// caller has to test HasFatalFailure itself.
void expectSoundGroups(std::uint64_t iteration) {
    const FxChoicesGroups& g = fxChoicesGroups;
    ASSERT_TRUE(g.defaultGroup >= 0 && g.defaultGroup <= 30) << iteration;
    ASSERT_TRUE(g.shownGroup >= 0 && g.shownGroup <= 30) << iteration;
    for (const auto& name : g.names) ASSERT_NE(std::memchr(name, 0, sizeof name), nullptr) << iteration;
}

TEST_F(ConfigFilesDamage, FxGroupHeadsOfNoBodyAreRefusedKeepingTheGroups) {
    setModules();
    WriteFxGroupFile();
    const Bytes valid = read(kGroupFile);
    struct Case {
        const char* what;
        std::size_t size;  // the file cut to this length, 0 for whole
        std::size_t word;  // a head word set to value, 0 for none
        std::uint32_t value;
    } cases[] = {
        {"the head cut", 255, 0, 0},
        {"the names cut", 256 + 3 * 128 - 1, 0, 0},
        {"the group names cut", valid.size() - 1, 0, 0},
        {"more modules than the table", 0, 128, 501},
        {"the most modules", 0, 128, 0xFFFFFFFFu},
        {"more group names than rows", 0, 132, 32},
        {"more modules than the file", 0, 128, 4},
    };
    for (const Case& c : cases) {
        Bytes b = valid;
        if (c.size != 0) b.resize(c.size);
        if (c.word != 0) StoreLe32(b.data() + c.word, c.value);
        write(kGroupFile, b);
        setModules();
        // The file holds "Guitars" in this row, so "Kept" surviving the read shows that nothing
        // was copied from a refused file.
        std::strcpy(fxChoicesGroups.names[2], "Kept");
        ReadFxGroupFile();
        EXPECT_STREQ(fxChoicesGroups.names[2], "Kept") << c.what;
        // Module 1 still has the mask from setModules, 1u << 2.
        EXPECT_EQ(fxModules.groupMask[1], 0x4u) << c.what;
        expectSoundGroups(0);
    }
}

TEST_F(ConfigFilesDamage, DamagedFxGroupFilesAreTakenSoundOrRefused) {
    setModules();
    WriteFxGroupFile();
    const Bytes valid = read(kGroupFile);
    std::mt19937 rng(kSeed);
    std::uint64_t taken = 0;
    for (std::uint64_t iteration = 0; iteration < kIterations; ++iteration) {
        Bytes b = valid;
        test_support::mutateBytes(b, rng);
        write(kGroupFile, b);
        setModules();
        std::strcpy(fxChoicesGroups.names[2], "Kept");
        ReadFxGroupFile();
        // A changed marker means that the file was accepted; a mutation that leaves the name as
        // "Guitars" still counts, since the marker was set after writing.
        taken += std::strcmp(fxChoicesGroups.names[2], "Kept") != 0;
        expectSoundGroups(iteration);
        if (HasFatalFailure()) return;
    }
    // Without one accepted file the loop would have tried nothing but refusals.
    EXPECT_GT(taken, 0u);
}

// --- custom-control file ---------------------------------------------------------

constexpr char kCustomFile[] = "ZunVorkelCustomCtrl.dat";

// Builds n entries in a newly allocated table, at positions 1000, 2000 and so on. The entry at
// index n is left as the allocation made it, and n has to stay below the capacity to leave room
// for it.
void setCustomList(std::int32_t n) {
    FreeCustomCtrlTable();
    ASSERT_EQ(AllocCustomCtrlTable(), 0);
    for (std::int32_t i = 0; i < n; ++i) {
        CtrlTrackEntry& e = customCtrlTable[i];
        e = CtrlTrackEntry{};
        e.kind = kCtrlEntryKind;
        std::snprintf(e.name, sizeof e.name, "Cue %d", int(i));
        e.position = 1000u * std::uint32_t(i + 1);
        e.paramLength = 3;
        e.triggerNote = -1;
    }
    customCtrlCount = n;
}

// The start-up reads into a fresh table.
void readIntoFreshTable() {
    FreeCustomCtrlTable();
    ASSERT_EQ(AllocCustomCtrlTable(), 0);
    ReadCustomCtrlFile();
}

// The list ends with an entry of kind -1 at index customCtrlCount, and no earlier entry may have
// that kind. That is why the count must be strictly below the capacity: the end entry needs a
// place too.
void expectSoundCustomList(std::uint64_t iteration) {
    ASSERT_NE(customCtrlTable, nullptr) << iteration;
    ASSERT_GE(customCtrlCount, 0) << iteration;
    ASSERT_LT(std::uint32_t(customCtrlCount), customCtrlCapacity) << iteration;
    for (std::int32_t i = 0; i < customCtrlCount; ++i) ASSERT_NE(customCtrlTable[i].kind, -1) << iteration;
    ASSERT_EQ(customCtrlTable[customCtrlCount].kind, -1) << iteration;
}

TEST_F(ConfigFilesDamage, CustomControlHeadsOfNoBodyKeepOnlyWholeEntries) {
    setCustomList(4);
    WriteCustomCtrlFile();
    const Bytes valid = read(kCustomFile);
    // Four entries make five records of 248 bytes, because the end entry is written as well; with
    // the 256-byte head that is 1496 bytes.
    ASSERT_EQ(valid.size(), 256u + 5 * 248);
    struct Case {
        const char* what;
        std::size_t size;  // the file cut to this length, 0 for whole
        std::uint32_t m;   // the record count of the head
        std::int32_t count;
    } cases[] = {
        {"the head cut", 200, 5, 0},
        {"no records", 256, 5, 0},
        {"more records than the file", 0, 100000, 4},
        {"the most records", 0, 0xFFFFFFFFu, 4},
        {"a negative count", 0, 0x80000000u, 4},
        {"fewer records than the file", 0, 2, 1},
    };
    for (const Case& c : cases) {
        Bytes b = valid;
        if (c.size != 0) b.resize(c.size);
        // The count fills bytes 128 to 131, so it is stored only where the cut file still has
        // them; the 200-byte case does.
        if (b.size() >= 132) StoreLe32(b.data() + 128, c.m);
        write(kCustomFile, b);
        readIntoFreshTable();
        EXPECT_EQ(customCtrlCount, c.count) << c.what;
        expectSoundCustomList(0);
    }
}

TEST_F(ConfigFilesDamage, DamagedCustomControlFilesKeepASoundList) {
    setCustomList(6);
    WriteCustomCtrlFile();
    const Bytes valid = read(kCustomFile);
    std::mt19937 rng(kSeed);
    std::uint64_t taken = 0;
    for (std::uint64_t iteration = 0; iteration < kCustomIterations; ++iteration) {
        Bytes b = valid;
        test_support::mutateBytes(b, rng);
        write(kCustomFile, b);
        readIntoFreshTable();
        taken += customCtrlCount > 0;
        expectSoundCustomList(iteration);
        // The ASSERTs in the helper do not stop this loop; without the return it would go on with
        // a list already known to be broken.
        if (HasFatalFailure()) return;
        // What was read is written back whole and reads again as it was.
        const std::int32_t count = customCtrlCount;
        // Replaces the damaged file with the program's own output, so the second read tests the
        // writer on whatever list the damage produced. Only the count is compared, not the
        // entries.
        WriteCustomCtrlFile();
        readIntoFreshTable();
        ASSERT_EQ(customCtrlCount, count) << iteration;
    }
    EXPECT_GT(taken, 0u);
}

}  // namespace
