// Memory cells store and recall channel sections; channel templates carry a
// cell through a file, refusing damaged ones whole.
#include "mixer/channel_memory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/program_folders.h"
#include "app/program_resources.h"
#include "platform/dialogs/dialog_answers.h"
#include "platform/fs/paths.h"
#include "plugins/fx_modules.h"
#include "session/byte_order.h"
#include "tests/mixer/mixer_fixture.h"

namespace {

// Gives each test its own template folder on disk, the cell buffers and three named modules. Cells
// and module names are globals, so a test sets the ones it relies on.
class ChannelMemoryTest : public MixerFixture {
protected:
    void SetUp() override {
        MixerFixture::SetUp();
        ASSERT_EQ(AllocChannelMemoryBuffers(), 0);
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/zv_cht_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        host_ = pattern;
        // The closing backslash makes this a folder; templates are then written into it under a
        // name taken from the channel.
        std::snprintf(lastTemplatePath, sizeof lastTemplatePath, "%s\\",
                      plat::programPathFromHostPath(host_).c_str());
        // Drops requests left by earlier work, so that Messages reports only what this test
        // causes.
        plat::takeDialogRequests();
        fxModuleCount = 3;
        for (std::int32_t m = 0; m < 3; ++m) std::snprintf(fxModules.displayName[m], 128, "Fx Module %c", 'A' + m);
    }
    void TearDown() override {
        fxModuleCount = 0;
        lastTemplatePath[0] = '\0';
        FreeChannelMemoryBuffers();
        std::system(("rm -rf '" + host_ + "'").c_str());
        MixerFixture::TearDown();
    }
    // Taking the requests empties the queue, so each call returns the message boxes since the one
    // before. Other kinds of dialog are dropped with them.
    static std::vector<std::string> Messages() {
        std::vector<std::string> texts;
        for (const plat::DialogRequest& r : plat::takeDialogRequests())
            if (r.kind == plat::DialogKind::MessageBox) texts.push_back(r.text);
        return texts;
    }
    std::string FilePath(const char* name) const { return host_ + "/" + name; }
    std::vector<std::uint8_t> Read(const char* name) const {
        std::ifstream in(FilePath(name), std::ios::binary);
        // A file that cannot be opened gives an empty vector, which the size checks in the tests
        // then catch.
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void Write(const char* name, const std::vector<std::uint8_t>& bytes) const {
        // The stream is a temporary: it closes at the end of this statement, so the bytes are on
        // file before a template is read.
        std::ofstream(FilePath(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::string host_;
};

TEST_F(ChannelMemoryTest, RefusedSectionsAndKindMismatchChangeNothing) {
    const ChannelMemoryCell before = channelMemoryCells[1];
    // Channel 50 takes neither the equaliser nor the dynamics section, and output 60 has no aux
    // section. All three stores must leave the cell's values and its kind alone.
    StoreChannelToCell(50, 1, kSectionEq);
    StoreChannelToCell(50, 1, kSectionDyn);
    StoreChannelToCell(60, 1, kSectionAux);
    EXPECT_EQ(std::memcmp(&before.values, &channelMemoryCells[1].values, sizeof before.values), 0);
    EXPECT_EQ(channelMemoryCells[1].kind, kChannelInput);

    SetBoth(60, kOutParamFader, 111);
    StoreChannelToCell(60, 2, kSectionAll);
    EXPECT_EQ(RecallChannelFromCell(61, 2, kSectionAux, 0), 1) << "outputs have no aux section";
    // The cell holds an output and channel 3 is an input. This refusal shows a message while the
    // one for the aux section shows none, which is why exactly one is expected below.
    EXPECT_EQ(RecallChannelFromCell(3, 2, kSectionAll, 0), 1);
    EXPECT_EQ(mixerParams[3][kInParamFader], 320);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Channel Type Mismatch!\nCurrent Cell Is An Output Chan"});
    EXPECT_EQ(RecallChannelFromCell(61, 2, kSectionAll, 0), 0);
    EXPECT_EQ(mixerStaticParams[61][kOutParamFader], 111);
}

TEST_F(ChannelMemoryTest, SectionsCarryTheirWordsAndRunningRecallKeepsRouting) {
    SetBoth(0, 7, 44);    // eq band 5 gain
    SetBoth(0, 109, 1);   // gate reverse belongs to the dynamics
    SetBoth(0, 33, 200);  // gate threshold
    SetBoth(0, 0, 5);     // source
    SetBoth(0, 26, 9);    // key source
    SetBoth(0, 80, 1);    // out assign 7
    SetBoth(0, kInParamFader, 250);
    StoreChannelToCell(0, 0, kSectionAll);
    StoreChannelToCell(0, 1, kSectionDyn);
    // Recalling into a running engine leaves the routing alone. The cell holds source 5, key
    // source 9 and assign 1 in word 80, yet channel 4 keeps its own 0 in each of them, while the
    // gain, threshold and fader come across.
    engineRunning = 1;
    ASSERT_EQ(RecallChannelFromCell(4, 0, kSectionAll, 0), 0);
    engineRunning = 0;
    struct Case {
        std::int32_t param, value;
    } all[] = {{7, 44}, {109, 1}, {33, 200}, {kInParamFader, 250}, {0, 0}, {26, 0}, {80, 0}, {74, 1}};
    for (const Case& c : all) EXPECT_EQ(mixerParams[4][c.param], c.value) << c.param;
    // The same key source is taken over here because the engine is stopped. The equaliser gain
    // stays at 30 although the stored channel had 44.
    ASSERT_EQ(RecallChannelFromCell(5, 1, kSectionDyn, 0), 0);
    EXPECT_EQ(mixerParams[5][109], 1);
    EXPECT_EQ(mixerParams[5][33], 200);
    EXPECT_EQ(mixerParams[5][26], 9) << "stopped: the key source comes too";
    EXPECT_EQ(mixerParams[5][7], 30) << "the equaliser is not part of dynamics";
}

TEST_F(ChannelMemoryTest, ClearResetsTheChannelAndItsGang) {
    for (std::int32_t c : {1, 2}) {
        SetBoth(c, kInParamFader, 10);
        // Word 48 is the last word of aux 1, 44 + 4. It is set to 0 because a clear must bring it
        // to 1.
        SetBoth(c, 48, 0);
        mixerSelection[c] = 1;
    }
    selectedChannelCount = 2;
    SetBoth(3, kInParamFader, 10);
    // Channel 2 is cleared along with channel 1 because both are selected. Channel 3 is not, so
    // its 10 has to survive.
    ClearMixerChannelAt(1);
    for (std::int32_t c : {1, 2}) {
        EXPECT_EQ(mixerStaticParams[c][kInParamFader], 320) << c;
        EXPECT_EQ(mixerStaticParams[c][48], 1) << "reset value, not the info default";
    }
    EXPECT_EQ(mixerStaticParams[3][kInParamFader], 10);
}

TEST_F(ChannelMemoryTest, TemplateRoundTripsAndMatchesModulesByName) {
    // A slash cannot stand in a file name, so the label yields "Kick-Snare.cht".
    std::snprintf(channelLabels[2], 24, "Kick/Snare");
    ChannelMemoryCell& cell = channelMemoryCells[3];
    cell.values.params[106] = 299;
    cell.kind = kChannelInput;
    cell.fx[0] = {1, 0, -1, 0};
    cell.fx[1] = {2, 1, -1, 0};
    // A module of -1 ends the chain, so two records are written.
    cell.fx[2].module = -1;
    ASSERT_EQ(WriteChannelTemplate(2, 3, 0), kTemplateDone);
    const std::vector<std::uint8_t> bytes = Read("Kick-Snare.cht");
    // The fixed part takes 768 bytes and the end word 4, which makes 772. Each module adds 140:
    // two words, a name of 128 bytes and the size of its state, which is 0 here.
    ASSERT_EQ(bytes.size(), 772u + 2 * 140u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "ZUNVORKEL - VIRTUAL - CHAN TEMPLATE");
    EXPECT_EQ(LoadLe32(bytes.data() + 128), 10u);
    // The parameter words start at byte 272, which puts word 106 at byte 696.
    EXPECT_EQ(LoadLe32(bytes.data() + 272 + 4 * 106), 299u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 768 + 8)), "Fx Module B");

    // The modules moved in the list, and one is gone: the rest load in order without a gap.
    std::snprintf(fxModules.displayName[0], 128, "Fx Module C");
    std::snprintf(fxModules.displayName[2], 128, "Something Else");
    // Names match without regard to case. The file holds B then C, which now sit at indexes 1 and
    // 0, so the indexes in the file would pick the wrong modules.
    std::snprintf(fxModules.displayName[1], 128, "fx module b");
    // Clears the values at the start of the cell, so the 299 below can only come from the file.
    std::memset(&channelMemoryCells[0], 0, sizeof(MixerChannelRecord));
    ASSERT_EQ(ReadChannelTemplate(2, 0, 0), kTemplateDone);
    EXPECT_EQ(channelMemoryCells[0].values.params[106], 299);
    EXPECT_EQ(channelMemoryCells[0].fx[0].module, 1);
    EXPECT_EQ(channelMemoryCells[0].fx[1].module, 0);
    EXPECT_EQ(channelMemoryCells[0].fx[1].patchPoint, 1);
    EXPECT_EQ(channelMemoryCells[0].fx[2].module, -1);

    std::snprintf(fxModules.displayName[0], 128, "None Of These");
    ASSERT_EQ(ReadChannelTemplate(2, 0, 0), kTemplateDone);
    EXPECT_EQ(channelMemoryCells[0].fx[0].module, 1);
    EXPECT_EQ(channelMemoryCells[0].fx[1].module, -1) << "the unknown one leaves no gap";
    // The label names the template file, so it is emptied again for the tests that rely on the
    // default name.
    channelLabels[2][0] = '\0';
}

TEST_F(ChannelMemoryTest, DamagedTemplatesLeaveTheCellAsItWas) {
    channelMemoryCells[1].values.params[106] = 123;
    channelMemoryCells[1].kind = kChannelInput;
    channelMemoryCells[1].fx[0].module = -1;
    // Channel 7 has no label, so the file is named after its kind and its number counted from 1,
    // "Input 08".
    ASSERT_EQ(WriteChannelTemplate(7, 1, 0), kTemplateDone);
    const std::vector<std::uint8_t> good = Read("Input 08.cht");
    ASSERT_EQ(good.size(), 772u);
    // Each case edits a fresh copy of the good file, so it carries a single kind of damage.
    auto with = [&](auto edit) {
        std::vector<std::uint8_t> b = good;
        edit(b);
        return b;
    };
    auto record = [](std::int32_t module, std::int32_t stateSize, bool terminated) {
        std::vector<std::uint8_t> r(140, 0);
        StoreLe32(r.data(), static_cast<std::uint32_t>(module));
        std::memcpy(r.data() + 8, "Fx Module A", 11);
        // Fills the whole name field, which leaves no zero byte to end the string.
        if (!terminated) std::memset(r.data() + 8, 'x', 128);
        StoreLe32(r.data() + 136, static_cast<std::uint32_t>(stateSize));
        return r;
    };
    const std::string format = "Incorrect File Format!\nPossibly A Newer EDL Version.";
    const std::string shortRead = "Trouble Reading File!";
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::string message;
    } cases[] = {
        {"version 12", with([](auto& b) { StoreLe32(b.data() + 128, 12); }), format},
        {"bad magic", with([](auto& b) { b[3] = 'Q'; }), format},
        {"121 words", with([](auto& b) { StoreLe32(b.data() + 132, 121); }), format},
        {"484 bytes", with([](auto& b) { StoreLe32(b.data() + 136, 484); }), format},
        {"kind 3", with([](auto& b) { StoreLe32(b.data() + 140, 3); }), format},
        {"bad tag", with([](auto& b) { b[256] = 'X'; }), format},
        {"short", with([](auto& b) { b.resize(600); }), shortRead},
        {"no end word", with([](auto& b) { b.resize(768); }), shortRead},
        {"65 records", with([&](auto& b) {
             // Cuts off the end word, so that records can follow the fixed part directly.
             b.resize(768);
             // Every record is well formed and the end word follows, so it is their number that
             // gets the file refused.
             for (int i = 0; i < 65; ++i) {
                 const auto r = record(0, 0, true);
                 b.insert(b.end(), r.begin(), r.end());
             }
             b.insert(b.end(), {0xFF, 0xFF, 0xFF, 0xFF});
         }),
         format},
        {"state past the end", with([&](auto& b) {
             b.resize(768);
             // The record announces 5000 bytes of state and the file stops right behind it, which
             // counts as a failed read.
             const auto r = record(0, 5000, true);
             b.insert(b.end(), r.begin(), r.end());
         }),
         shortRead},
        {"state beyond a cell", with([&](auto& b) {
             b.resize(768);
             // One byte more than 2 MiB. The size is refused as a format error although the bytes
             // are absent as well, so the limit is tested before the state is read.
             const auto r = record(0, 2097153, true);
             b.insert(b.end(), r.begin(), r.end());
         }),
         format},
        {"unterminated name", with([&](auto& b) {
             b.resize(768);
             const auto r = record(0, 0, false);
             b.insert(b.end(), r.begin(), r.end());
             b.insert(b.end(), {0xFF, 0xFF, 0xFF, 0xFF});
         }),
         format},
    };
    channelMemoryCells[2].kind = kChannelInput;
    // Recognisable contents: module 2 and the value 77 must still be there after each failed read,
    // which shows that nothing is stored before the whole file has passed.
    channelMemoryCells[2].fx[0] = {2, 1, -1, 0};
    channelMemoryCells[2].fx[1].module = -1;
    channelMemoryCells[2].values.params[106] = 77;
    // Empties the message queue, so the first case sees its own message only.
    Messages();
    for (const Case& c : cases) {
        // The damaged bytes go under the name channel 7 leads to, replacing the file of the case
        // before.
        Write("Input 08.cht", c.bytes);
        EXPECT_EQ(ReadChannelTemplate(7, 2, 0), kTemplateFailed) << c.what;
        EXPECT_EQ(channelMemoryCells[2].values.params[106], 77) << c.what;
        EXPECT_EQ(channelMemoryCells[2].fx[0].module, 2) << c.what;
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message}) << c.what;
    }
    Write("Input 08.cht", with([](auto& b) { StoreLe32(b.data() + 128, 11); }));
    EXPECT_EQ(ReadChannelTemplate(7, 2, 0), kTemplateDone) << "version 11 is read";
    // The 123 comes from cell 1 by way of the file, in place of the 77 that outlasted the
    // failures.
    EXPECT_EQ(channelMemoryCells[2].values.params[106], 123);
}

}  // namespace
