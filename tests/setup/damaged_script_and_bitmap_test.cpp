// Damaged scripts and bitmaps, made from good ones by a table of targeted
// damages and by a seeded mutator: every read ends with each buffer cut to
// its size and ended, each cursor inside the script, and a bitmap either
// refused or of the size its headers give; never a sanitizer report.
#include <chrono>
#include <cstring>
#include <random>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/bmp.h"
#include "platform/gfx/dc.h"
#include "tests/setup/setup_fixture.h"
#include "tests/support/byte_mutator.h"

namespace setuptest {
namespace {

// Both mutation tests start their generator from this value, so they draw the same sequence in
// each run; only how far they get depends on the clock.
constexpr std::uint32_t kSeed = 0x5E7095u;
constexpr auto kBudget = std::chrono::milliseconds(1500);
// The loops run until both limits are met: a slow run that has done 100 rounds when the 1500 ms
// are over still goes on to 300.
constexpr std::uint64_t kLeastIterations = 300;

using test_support::mutateBytes;

Script fullScript() {
    Script s;
    s.titleBitmap = "TITLE.BMP";
    s.backgroundBitmap = "BACK.BMP";
    s.msgBackgroundBitmap = "MSG.BMP";
    s.installNewText = {"\"Welcome to the\"", "\" installation.\"", "\"\"", "\"Press Install.\""};
    s.programDirectory = "1,D:\\Audio\\JUX";
    s.subDirectories = {"S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9", "S10"};
    s.sourceFiles = {"1 ZUNVORK.EX_", "1 SKIN.DA_", "2 HELP.HL_"};
    s.destinationFiles = {"ZunVorkel.exe", "skin.dat", "help.hlp"};
    s.windowsFiles = {"1 JUX.IN_"};
    s.systemFiles = {"1 JUXFONTS.DL_"};
    s.fxIniUpdate = {"Ocellar=ZunVorkelFx_Ocellar.dll"};
    s.groupName = "ZunVorkel";
    s.groupIcons = {"ZunVorkel.exe,ZunVorkel", "help.hlp,Help"};
    return s;
}

class DamagedScript : public SetupTest {
protected:
    // The script pointers lead into buffer, which is destroyed with the fixture, so they are
    // cleared here before the base class tears down the rest.
    void TearDown() override {
        scriptBuffer = nullptr;
        scriptEnd = scriptCursor = nullptr;
        SetupTest::TearDown();
    }
    // The upper bound is included: a cursor that has read everything rests on the NUL at
    // scriptEnd.
    bool inScript(const char* p) const { return p >= buffer.data() && p <= scriptEnd; }
    // Reads the script as the program does, start to end, checking each buffer.
    void readAsTheProgramDoes(std::uint64_t iteration) {
        SCOPED_TRACE(iteration);
        std::memset(programDirectory, 0, sizeof programDirectory);
        std::strcpy(programDirectory, "C:\\JUX");
        mustExist = 0;
        // Filled with ones, not zeros, so the NUL expected at scriptEnd has to come from
        // LoadSetupIni. The pointer is taken after assign, which may move the storage.
        buffer.assign(kScriptBufferSize + 1, 1);
        scriptBuffer = buffer.data();
        ASSERT_EQ(LoadSetupIni(), 0);
        ASSERT_LE(std::size_t(scriptEnd - scriptBuffer), kScriptMaxRead);
        ASSERT_EQ(*scriptEnd, '\0');
        // The result is ignored because a damaged script may well lack sections; the call is here
        // for the reading it does.
        ScriptHasAllSections();
        auto ended = [](const char* b, std::size_t size) { return std::memchr(b, 0, size) != nullptr; };
        char value[kPathSize];
        for (const char* name : {"TITLE_BITMAP", "BACKGROUND_BITMAP", "MSG_BACKGROUND_BITMAP"}) {
            // Ones again, set before each name: a read that writes no terminator fails the ended
            // check instead of passing on the NUL of the name before.
            std::memset(value, 1, sizeof value);
            ReadIniValue(value, sizeof value, name);
            ASSERT_TRUE(ended(value, sizeof value));
            ASSERT_TRUE(inScript(scriptCursor));
        }
        char text[kSetupTextSize];
        for (const char* name : {"INSTALL_NEW_TEXT", "PATH_TEXT", "GROUP_TEXT", "COMPLETE_TEXT"}) {
            std::memset(text, 1, sizeof text);
            ReadIniText(text, sizeof text, name);
            ASSERT_TRUE(ended(text, sizeof text));
            ASSERT_TRUE(inScript(scriptCursor));
        }
        ReadProgramDirectories();
        ASSERT_TRUE(ended(programDirectory, sizeof programDirectory));
        ASSERT_TRUE(mustExist == 0 || mustExist == 1);
        for (const auto& sub : subDirectories) ASSERT_TRUE(ended(sub, sizeof sub));
        ASSERT_TRUE(inScript(scriptCursor));
        // Both lists start where the last read left the cursor, which may be anywhere in the
        // script, and then move on separately.
        sourceList = destinationList = ScriptList{scriptCursor};
        char source[kPathSize], destination[kPathSize];
        for (int pairs = 0; ReadNextFilePair(source, destination); ++pairs) {
            // A reader that no longer moves forward would loop for ever; the cap turns that into a
            // failure.
            ASSERT_LT(pairs, 40000);
            ASSERT_TRUE(ended(source, sizeof source) && ended(destination, sizeof destination));
            ASSERT_TRUE(inScript(sourceList.at) && inScript(destinationList.at));
        }
        for (const char* name : {"WINDOWS_DIR_FILES", "WINDOWS_SYSTEM_DIR_FILES", "FX_INI_UPDATE"}) {
            ScriptList list{scriptCursor};
            for (int lines = 0; ReadNextSectionLine(list, name, value, sizeof value) != 0; ++lines) {
                ASSERT_LT(lines, 40000);
                ASSERT_TRUE(ended(value, sizeof value) && inScript(list.at));
            }
        }
        ReadIniValue(value, sizeof value, "GROUP_NAME");
        ASSERT_TRUE(ended(value, sizeof value));
        ScriptList icons{scriptCursor};
        for (int lines = 0; ReadNextGroupIcon(icons, value) != 0; ++lines) {
            ASSERT_LT(lines, 40000);
            ASSERT_TRUE(ended(value, sizeof value) && inScript(icons.at));
        }
    }
    std::vector<char> buffer;
};

TEST_F(DamagedScript, TargetedDamagesReadInsideTheScript) {
    const std::string good = fullScript().text();
    // Gives the text up to and including the marker. The marker must occur in good: with npos from
    // find the sum would wrap to at.size() - 1 and leave a few characters, with no error.
    auto cutAt = [&](const std::string& at) { return good.substr(0, good.find(at) + at.size()); };
    // The case that is longer than is read adds kScriptMaxRead characters to a whole script, so
    // the file passes the read limit by the length of good and the loader has to stop short.
    struct Case {
        const char* name;
        std::string script;
    } cases[] = {
        {"ends inside a section name", cutAt("[PROGRAM_DIR")},
        {"ends after a section line with no line end", cutAt("[PATH_TEXT]")},
        {"ends on a lone CR", cutAt("[GROUP_NAME]\r")},
        {"ends on an opening quote", cutAt("[INSTALL_NEW_TEXT]\r\n\"")},
        {"a NUL in the middle", good.substr(0, 200) + std::string(1, '\0') + good.substr(200)},
        {"a line of one quote", cutAt("[COMPLETE_TEXT]\r\n") + "\"\r\n\"\"\"\r\n\r\n" + good.substr(good.find("[PROGRAM"))},
        {"a one-character program folder", cutAt("[PROGRAM_DIRECTORY]\r\n") + "1\r\n" + good.substr(good.find("[SUB_"))},
        {"a line longer than every buffer", cutAt("[TITLE_BITMAP]\r\n") + std::string(9000, 'T') + "\r\n" +
                                                good.substr(good.find("\r\n[BACKGROUND") + 2)},
        {"longer than is read", good + std::string(kScriptMaxRead, 'x')},
        {"only a bracket", "["},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(disk / "SETUP.INI", c.script);
        readAsTheProgramDoes(0);
        // A failed ASSERT leaves only readAsTheProgramDoes, so the loop has to look for it here to
        // stop.
        if (HasFatalFailure()) return;
    }
}

TEST_F(DamagedScript, MutatedScriptsReadInsideTheScript) {
    const std::string good = fullScript().text();
    const Bytes valid(good.begin(), good.end());
    std::mt19937 rng(kSeed);
    const auto until = std::chrono::steady_clock::now() + kBudget;
    std::uint64_t iteration = 0;
    for (; iteration < kLeastIterations || std::chrono::steady_clock::now() < until; ++iteration) {
        Bytes bytes = valid;
        mutateBytes(bytes, rng);
        writeBytes(disk / "SETUP.INI", bytes);
        readAsTheProgramDoes(iteration);
        if (HasFatalFailure()) return;
    }
    RecordProperty("iterations", std::to_string(iteration));
}

using DamagedBitmap = SetupTest;

// A loaded bitmap has the size its own headers give; a refused one is 0.
void expectSizeOfHeaders(const Bytes& file, plat::BitmapH b, std::uint64_t iteration) {
    if (b == 0) return;
    const plat::Size size = plat::bitmapSize(b);
    ASSERT_GT(size.cx, 0) << iteration;
    ASSERT_GT(size.cy, 0) << iteration;
    // The header's own length selects the layout: with 12 the width and height are 16-bit numbers
    // at 18 and 20, otherwise 32-bit ones at 18 and 22.
    const std::uint32_t header = LoadLe32(&file[14]);
    const std::int32_t width = header == 12 ? std::int32_t(LoadLe16(&file[18])) : std::int32_t(LoadLe32(&file[18]));
    const std::int32_t height = header == 12 ? std::int32_t(LoadLe16(&file[20])) : std::int32_t(LoadLe32(&file[22]));
    ASSERT_EQ(size.cx, width) << iteration;
    // A negative height means rows stored top down, and the bitmap reports its absolute value: -5
    // in the file gives 5. Widening to 64 bits first keeps the negation of the lowest 32-bit value
    // from overflowing.
    ASSERT_EQ(std::int64_t(size.cy), height < 0 ? -std::int64_t(height) : height) << iteration;
}

TEST_F(DamagedBitmap, MutatedBitmapsAreRefusedOrLoadAtTheirSize) {
    // The system's own writer makes the 24-bit one; the others carry tables.
    const Bytes drawn = bmp24(7, 5, 0x102030, 0xA0B0C0);
    const plat::BitmapH source = plat::readBmp(drawn.data(), drawn.size());
    ASSERT_NE(source, 0u);
    Bytes written;
    ASSERT_TRUE(plat::encodeBmp(source, written));
    plat::deleteObject(source);
    Bytes eightBit = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0, 40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 8, 0};
    eightBit.insert(eightBit.end(), 16, 0);
    eightBit.insert(eightBit.end(), {2, 0, 0, 0, 0, 0, 0, 0});
    eightBit.insert(eightBit.end(), {0, 0, 0, 0, 0, 255, 0, 0});
    eightBit.insert(eightBit.end(), {1, 0, 1, 0, 0, 1, 0, 0});
    Bytes core = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0, 12, 0, 0, 0, 2, 0, 2, 0, 1, 0, 1, 0,
                  0, 0, 255, 255, 0, 0, 0x80, 0, 0, 0, 0x40, 0, 0, 0};
    const Bytes valid[] = {written, eightBit, core};
    for (const Bytes& v : valid) {
        // Each undamaged file has to load first; if one were refused already, its share of the
        // rounds below would prove nothing.
        writeBytes(disk / "PIC.BMP", v);
        const plat::BitmapH b = LoadBmpFile(0, "PIC.BMP");
        ASSERT_NE(b, 0u) << "a good bitmap was refused";
        plat::deleteObject(b);
    }

    std::mt19937 rng(kSeed);
    const auto until = std::chrono::steady_clock::now() + kBudget;
    std::uint64_t iteration = 0, loaded = 0;
    for (; iteration < kLeastIterations || std::chrono::steady_clock::now() < until; ++iteration) {
        // The three files take turns: rounds 0, 3 and 6 damage written, so even the least 300
        // rounds give each kind 100.
        Bytes bytes = valid[iteration % std::size(valid)];
        mutateBytes(bytes, rng);
        writeBytes(disk / "PIC.BMP", bytes);
        const plat::BitmapH b = LoadBmpFile(0, "PIC.BMP");
        loaded += b != 0;
        // Compared with the damaged bytes, not the valid ones, since a changed width that still
        // loads has to show in the bitmap's size.
        expectSizeOfHeaders(bytes, b, iteration);
        if (b != 0) plat::deleteObject(b);
        if (HasFatalFailure()) return;
    }
    RecordProperty("iterations", std::to_string(iteration));
    // Both ends are needed: with none loaded the sizes were never compared, and with none refused
    // the damage never reached what the loader checks.
    EXPECT_GT(loaded, 0u);
    EXPECT_LT(loaded, iteration);
}

}  // namespace
}  // namespace setuptest
