// The File view in the started program: its lines and title, renames that
// are refused or skipped, deletes that need a Yes, and a move to another file
// system that takes the peak file along and saves the session on closing.
#include "tests/views/mt_fixture.h"
#include "tests/app/running_program.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/interface_kit.h"
#include "app/preferences.h"
#include "app/threads.h"
#include "platform/controls/control_messages.h"
#include "platform/dialogs/dialog_answers.h"
#include "platform/fs/paths.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "session/mt_edits.h"
#include "session/peak_files.h"
#include "session/session_file.h"
#include "session/sound_files.h"
#include "tests/support/prompt_typist.h"
#include "views/list_views.h"

namespace fs = std::filesystem;

namespace {

// Drives the File view through its own calls and reads the outcome from its list, its title, the
// recorded message boxes and the files on disk. A typical test makes two session files, opens the
// view, selects a line, queues the answer and then runs the command. The answer must be queued
// first, because the command asks for it while it runs. Message texts are taken out of a shared
// record, so a test clears what it does not want to count. The two folders lie on different file
// systems, which the move tests use.
class FileView : public MtFixture {
protected:
    void SetUp() override {
        MtFixture::SetUp();
        ASSERT_NE(fileView.hwnd, 0u);
        // Stays paused for the whole test, while the tests change the file and region tables
        // directly; TearDown resumes it.
        PauseRegionCacheThread();
        folder = fs::temp_directory_path() / ("zv_fileview_" + std::to_string(getpid()));
        // On Linux this is a memory file system with a mount of its own, so a file cannot get here
        // from the temporary folder by a plain rename: it has to be copied and then deleted.
        other = fs::path("/dev/shm") / ("zv_fileview_" + std::to_string(getpid()));
        for (const fs::path& p : {folder, other}) {
            // A leftover a.wav from an earlier run with the same process id would block the move,
            // so both folders start out empty.
            fs::remove_all(p);
            fs::create_directories(p);
        }
        // Throws away requests recorded before the test, so that messages() reports only its own.
        plat::takeDialogRequests();
    }
    void TearDown() override {
        // Most tests leave the view open; it is closed while its session and files still exist.
        if (plat::isWindowVisible(fileView.hwnd)) HideFileView();
        ResumeRegionCacheThread();
        MtFixture::TearDown();
        fs::remove_all(folder);
        fs::remove_all(other);
    }
    std::string programPath(const fs::path& p) const { return plat::programPathFromHostPath(p.string()); }
    static std::vector<std::string> lines() {
        std::vector<std::string> out;
        // The count includes the closing "[End Of List]" line, so it is one more than the number
        // of files.
        const auto n = plat::sendMessage(fileView.listHwnd, plat::kListGetCount, 0, 0);
        for (std::int32_t i = 0; i < n; ++i) {
            char text[600] = {};
            plat::sendMessage(fileView.listHwnd, plat::kListGetText, plat::WParam(i), plat::LParam(text));
            out.push_back(text);
        }
        return out;
    }
    static void selectLine(std::int32_t line) {
        // Line -1 addresses all lines, so the old selection is cleared before the one line is
        // selected.
        plat::sendMessage(fileView.listHwnd, plat::kListSetSel, 0, -1);
        plat::sendMessage(fileView.listHwnd, plat::kListSetSel, 1, line);
    }
    static std::vector<std::string> messages() {
        std::vector<std::string> texts;
        // Taking the requests empties the record: a second call returns only what came since, and
        // requests of other kinds are dropped along the way.
        for (const plat::DialogRequest& r : plat::takeDialogRequests())
            if (r.kind == plat::DialogKind::MessageBox) texts.push_back(r.text);
        return texts;
    }
    // a.wav (one second, a region on it) and b.wav (unused) as session files.
    void twoFiles() {
        running::writeWave(folder / "a.wav", 44100);
        running::writeWave(folder / "b.wav", 22050);
        a = programPath(folder / "a.wav");
        b = programPath(folder / "b.wav");
        std::int32_t region = -1;
        ASSERT_EQ(CreateRegion(a.c_str(), "A", 0, 1000, -1, &region), 0);
        // b.wav stays in the table without a region.
        ASSERT_EQ(CreateRegion(b.c_str(), "B", 0, 1000, -1, &region), 0);
        std::lock_guard<plat::Lock> hold(editDataLock);
        // The second CreateRegion overwrote the index, so this frees the region on b.wav and
        // leaves the one on a.wav.
        regionTable[region].state = kTableFree;
    }

    fs::path folder, other;
    std::string a, b;
};

TEST_F(FileView, AnEmptySessionShowsOnlyTheEndLine) {
    ShowFileView();
    EXPECT_EQ(lines(), std::vector<std::string>{"[End Of List]"});
    EXPECT_STREQ(fileViewTitleText, "File - 0");
    EXPECT_NE(modalActive, 0) << "the other views wait while it is open";
    HideFileView();
    EXPECT_EQ(modalActive, 0);
    EXPECT_TRUE(messages().empty()) << "nothing altered, nothing saved";
}

TEST_F(FileView, LinesShowNumberRateFormatLengthAndPathWithTheMissingAndUnusedMarks) {
    twoFiles();
    // b.wav goes missing: its record keeps the path with the missing handle.
    for (std::uint32_t i = 0; i < soundFileCapacity && soundFileTable[i].state != kTableEnd; ++i)
        if (plat::equalNoCase(std::string_view(soundFileTable[i].path, strnlen(soundFileTable[i].path, 256)), b))
            soundFileTable[i].streamHandle = kMissingFileHandle;
    ShowFileView();
    // The lengths follow from the frames written: 22050 at 44100 Hz is half a second. The second
    // file has lost its handle and has no region, so it carries both marks, yet its rate, format
    // and length are still listed.
    const std::vector<std::string> expected = {
        "001) Audio\t 44100 Hz\t16 Bit Stereo\t00:00:01.000\t" + a,
        "002) Audio*#\t 44100 Hz\t16 Bit Stereo\t00:00:00.500\t" + b,
        "[End Of List]",
    };
    EXPECT_EQ(lines(), expected);
    // The title counts files, not lines, so the end line is left out.
    EXPECT_STREQ(fileViewTitleText, "File - 2");
}

TEST_F(FileView, RenamesThatAreEmptyOrInvalidChangeNothing) {
    twoFiles();
    ShowFileView();
    struct Case {
        const char* typed;
        bool warned;
    };
    // An empty name is dropped silently, while a parent folder, either kind of slash or a drive
    // colon brings one message each.
    const Case cases[] = {{"", false}, {"..", true}, {"sub\\x.wav", true}, {"x/y.wav", true}, {"c:x.wav", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        selectLine(0);
        test_support::PromptTypist typist;
        // Has to stand before the rename, which waits for the typed name until it is done.
        typist.answerNext(c.typed);
        ReNameFileEntries(1);
        EXPECT_TRUE(fs::exists(folder / "a.wav"));
        // The path is the last column, so the end of the line is compared with it.
        EXPECT_EQ(lines()[0].substr(lines()[0].size() - a.size()), a);
        EXPECT_EQ(messages().size(), c.warned ? 1u : 0u);
    }
    EXPECT_EQ(fileViewCounts.filesAltered, 0);
}

TEST_F(FileView, DeletingAFileWithRegionsNeedsYesAndAnUnusedOneGoesAtOnce) {
    twoFiles();
    ShowFileView();
    struct Case {
        const char* what;
        std::int32_t line;
        std::int32_t button;  // -1 none queued
        std::size_t filesLeft;
    };
    // The cases run in order on one session and build on each other: two refusals leave both
    // files, the third removes b.wav and the last a.wav. Button 6 is Yes, 7 is No and 2 is Cancel,
    // as in Windows.
    const Case cases[] = {
        {"No keeps the used file", 0, 7, 2},
        {"a box closed otherwise keeps it", 0, 2, 2},
        {"the unused file goes without a question", 1, -1, 1},
        {"Yes removes the used file with its region", 0, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        selectLine(c.line);
        if (c.button >= 0) plat::queueMessageBoxButton(c.button);
        DeleteFileViewEntries();
        // One more than the files left, for the end line.
        EXPECT_EQ(lines().size(), c.filesLeft + 1);
        messages();
    }
    for (std::uint32_t i = 0; i < regionCapacity && regionTable[i].state != kTableEnd; ++i)
        EXPECT_NE(regionTable[i].state, kStateRegion);
}

TEST_F(FileView, AMoveToAnotherFileSystemTakesThePeakFileAndClosingSavesTheSession) {
    twoFiles();
    const std::string session = programPath(folder / "song.edl");
    ASSERT_EQ(WriteSessionFile(session.c_str(), 1, 0, -1, -1), 0);
    char peak[260];
    ASSERT_TRUE(MakePeakPath(a.c_str(), peak));
    std::string hostPeak;
    // The program's path form has to be turned into a host path before the file system calls can
    // use it.
    ASSERT_TRUE(plat::hostPathFromProgramPath(peak, hostPeak));
    // Without a peak file at the start, the later check that it has left the old folder would pass
    // for nothing.
    ASSERT_TRUE(fs::exists(hostPeak)) << "the region's file has its peak data";
    ShowFileView();
    selectLine(0);
    plat::queueDialogPath(programPath(other / "x.wav"));  // the folder picker answers with a name inside
    RePathFileEntries(1);
    EXPECT_FALSE(fs::exists(folder / "a.wav"));
    // Only the folder of the picked name counts: x.wav was answered, but the file keeps its own
    // name.
    EXPECT_TRUE(fs::exists(other / "a.wav"));
    EXPECT_FALSE(fs::exists(hostPeak));
    EXPECT_TRUE(fs::exists(other / fs::path(hostPeak).filename()));
    EXPECT_EQ(lines()[0].substr(lines()[0].size() - 5), "a.wav");
    EXPECT_NE(lines()[0].find(programPath(other)), std::string::npos);
    EXPECT_EQ(fileViewCounts.filesAltered, 1);
    // Discards whatever the move reported, so that the single message expected below is the one
    // from closing.
    messages();
    HideFileView();
    const auto shown = messages();
    ASSERT_EQ(shown.size(), 1u);
    // A search from the end limited to position 0 matches only at the start, so the rest of the
    // message is left open.
    EXPECT_EQ(shown[0].rfind("File Parameters Have Been Altered!", 0), 0u);
    EXPECT_EQ(sessionModified, 0);
}

TEST_F(FileView, AFailedMoveKeepsTheOldPathAndIsListed) {
    twoFiles();
    // A file of the same name waits in the target: the move never replaces it.
    std::ofstream(other / "a.wav") << "keep";
    ShowFileView();
    selectLine(0);
    plat::queueDialogPath(programPath(other / "x.wav"));
    RePathFileEntries(1);
    EXPECT_TRUE(fs::exists(folder / "a.wav"));
    // The four bytes of "keep" show that the waiting file was not overwritten.
    EXPECT_EQ(fs::file_size(other / "a.wav"), 4u);
    EXPECT_EQ(lines()[0].substr(lines()[0].size() - a.size()), a);
    const auto shown = messages();
    ASSERT_EQ(shown.size(), 1u);
    // The message must name the file by its old path, which is still the valid one.
    EXPECT_NE(shown[0].find(a), std::string::npos);
}

}  // namespace
