// The started program's File menu for session files: an older product's edit
// list imported, saved over itself in the current format with Ctrl-S, then
// trimmed and extracted into new sessions, each question answered as a user
// answers it.
#include "tests/app/app_fixture.h"
#include "tests/app/running_program.h"
#include "tests/session/legacy_list_builder.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/interface_kit.h"
#include "app/main_window.h"
#include "platform/dialogs/dialog_answers.h"
#include "platform/testing/testing.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "session/session_file.h"
#include "session/session_file_layout.h"
#include "session/session_tables.h"

namespace fs = std::filesystem;
using namespace running;

namespace {

void command(std::uint32_t id) {
    plat::postMessage(mainHwnd, plat::kMsgCommand, id, 0);
    plat::testing::pumpUntilIdle();
}

bool isCurrentSession(const fs::path& p) {
    const Bytes b = readAll(p);
    return b.size() > kSessionHeadBytes && std::memcmp(b.data(), kSessionMagic, sizeof kSessionMagic - 1) == 0;
}

// The region table's record count as saved, its end record included.
std::int32_t savedRegionRecords(const fs::path& session) {
    const Bytes bytes = readAll(session);
    const std::string tag = "REGION DATA    ";
    const auto at = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
    if (at == bytes.end()) return -1;
    const std::size_t o = std::size_t(at - bytes.begin()) + 16;
    return std::int32_t(bytes[o] | bytes[o + 1] << 8 | bytes[o + 2] << 16 | std::uint32_t(bytes[o + 3]) << 24);
}

}  // namespace

TEST_F(RunningProgram, ImportTrimAndExtractThroughTheFileMenu) {
    const fs::path take = folder / "Take.wav";
    const fs::path older = folder / "Old.edl";
    writeWave(take, 44100);
    LegacyList list;
    list.files = {programPath(take)};
    list.regions = {{"Verse", 10000, 12000, 0}, {"Spare", 0, 100, 0}};
    list.inputs = 2;
    list.entries = {{{{0, 5000}}}, {{{0, 20000}}}};
    const Bytes listBytes = list.bytes();
    {
        std::ofstream out(older, std::ios::binary);
        out.write(reinterpret_cast<const char*>(listBytes.data()), std::streamsize(listBytes.size()));
    }
    start();
    ownUndoFolder();

    plat::queueDialogPath(older.string());
    command(40063);
    EXPECT_EQ(regionCount, 2);
    EXPECT_EQ(mtEntryCount[0][1], 1);
    EXPECT_EQ(readAll(older), listBytes) << "the import only reads";
    pressCtrlS();
    EXPECT_TRUE(isCurrentSession(older)) << "Save writes the current format over the older list";
    EXPECT_EQ(savedRegionRecords(older), 3);

    // 1 sec handles, all layers: the unused region goes, the used one is copied once.
    plat::queueMessageBoxButton(kAnswerYes);
    plat::queueDialogPath((folder / "Old_Trim.edl").string());
    command(40152);
    EXPECT_EQ(std::string(sessionPath), programPath(folder / "Old_Trim.edl"));
    EXPECT_TRUE(isCurrentSession(folder / "Old_Trim.edl"));
    EXPECT_EQ(regionCount, 1) << "as read back from the saved file";
    ASSERT_TRUE(fs::exists(folder / "Take_Trim.wav"));
    // The handles reach both ends of the one-second source: all of it, with 200 ms of silence either side.
    EXPECT_EQ(fs::file_size(folder / "Take_Trim.wav"), 44u + 4u * (8820 + 44100 + 8820));

    plat::queueMessageBoxButton(kAnswerYes);
    plat::queueMessageBoxButton(kAnswerNo);
    plat::queueDialogPath((folder / "Old_Extract.edl").string());
    command(40312);
    EXPECT_EQ(std::string(sessionPath), programPath(folder / "Old_Extract.edl"));
    EXPECT_TRUE(isCurrentSession(folder / "Old_Extract.edl"));
    EXPECT_TRUE(fs::exists(folder / "Old_Extract_Track_01.wav"));
    EXPECT_FALSE(fs::exists(folder / "Old_Extract_Track_02.wav")) << "the shared region is copied once";
    EXPECT_EQ(mtEntryCount[0][0], 1);
    EXPECT_EQ(mtEntryCount[0][1], 1);
    EXPECT_EQ(plat::queuedDialogAnswers(), 0u);
}
