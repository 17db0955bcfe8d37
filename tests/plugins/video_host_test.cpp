// The video module's host against the real module: loading from
// Native_PlugIns (the alternative viewer first), the wrappers' neutral
// answers without a module, the frame snap, and a session whose video chunk
// holds files, clips and layered entries written back byte for byte.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/app/app_fixture.h"
#include "tests/app/running_program.h"

#include "app/interface_kit.h"
#include "app/program_resources.h"
#include "platform/dialogs/dialog_answers.h"
#include "platform/fs/paths.h"
#include "platform/testing/testing.h"
#include "plugins/fx_modules.h"
#include "plugins/module_hosts.h"
#include "session/byte_order.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/undo.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"

namespace fs = std::filesystem;

namespace {

// A video block as the module writes it: two files, three clips, entries on
// layers 0 (three butted), 2 and 5, layer 2 current.
std::vector<std::uint8_t> layeredVideoBlock(const std::string& fileA, const std::string& fileB) {
    // Built in file order with no back-patching: heading, file table, clip table, layer 0's
    // entries, then the other layers. Each table states its count and record size up front, so
    // adding a field below means changing the size word and the closing filler record with it.
    std::vector<std::uint8_t> b;
    // Appends four bytes in little-endian order whatever the machine's own order, because the test
    // later compares the session's bytes with these one by one.
    auto word = [&b](std::int32_t v) {
        const std::size_t at = b.size();
        b.resize(at + 4);
        StoreLe32(b.data() + at, static_cast<std::uint32_t>(v));
    };
    // Fills a fixed field: the text is padded or cut to field - 1 characters and a NUL closes it.
    // "FILE DATA" with its six blanks is 15 characters, so a field of 16 takes it unchanged plus
    // the NUL.
    auto text = [&b](const std::string& t, std::size_t field, char pad) {
        std::string f = t;
        f.resize(field - 1, pad);
        b.insert(b.end(), f.begin(), f.end());
        b.push_back(0);
    };
    auto words = [&word](std::int32_t v, int n) {
        for (int i = 0; i < n; ++i) word(v);
    };
    text("OCELLAR PRESETS 002", 32, ' ');
    text("FILE DATA      ", 16, ' ');
    // The count includes the closing filler record, so two files give 3. The size of 392 bytes is
    // 4 + 256 for the first word and the path, 68 for the 17 media words, and 64 for the 16 words
    // after them.
    word(3);
    word(392);
    for (const std::string& path : {fileA, fileB}) {
        word(10);
        std::string p = path;
        p.resize(256, '\0');
        b.insert(b.end(), p.begin(), p.end());
        // Doubles are stored as two words with the low half first, so the 0 before 0x403DF851
        // belongs to the frame rate, and the 0 before 0x3FF00000 to the 1.0.
        for (std::int32_t w : {1, 0, 0, 0x30385056, 0, 0x403DF851, 0, 0x3FF00000, 30, 1, 64, 48, 0, 0, 0, 0, 0})
            word(w);  // media words: 29.97 frames, one second
        words(0, 4);  // objects
        word(64);
        word(48);
        words(0, 4);
        word(0);
        words(-1, 5);
    }
    // The closing record is as long as a real one: 98 words of -1 make 392 bytes.
    words(-1, 98);
    text("CLIP DATA      ", 16, ' ');
    // Three clips and the closing record. A clip record is 4 + 128 bytes for the first word and
    // the name, then 5 and 10 words, 192 in all, which the 48 words of -1 after the loop match.
    word(4);
    word(192);
    word(4);  // next clip number
    const char* names[] = {"[a.avi]", "[b.avi]", "Cut | #003"};
    const std::int32_t files[] = {0, 1, 0};
    for (int c = 0; c < 3; ++c) {
        word(11);
        std::string n = names[c];
        n.resize(128, '\0');
        b.insert(b.end(), n.begin(), n.end());
        // Ten frames with both ends counted: clip 1 runs from 5 to 14. The entries below are ten
        // frames long too, but store an end that is one past their last frame.
        word(c * 5);
        word(c * 5 + 9);
        word(files[c]);
        word(-1);
        word(-1);
        words(-1, 10);
    }
    words(-1, 48);
    // Writes one layer's entry list: the count with the closing record included, the record size,
    // the records, then the filler. An entry is 10 words and 8 of -1, thus 72 bytes, the same as
    // the 18 filler words.
    auto entries = [&](std::initializer_list<std::pair<std::int32_t, std::int32_t>> list) {
        word(static_cast<std::int32_t>(list.size()) + 1);
        word(72);
        for (auto [clip, start] : list) {
            word(12);
            word(clip);
            word(start);
            word(start + 10);
            word(0);
            word(-1);
            word(0);
            word(0);
            word(0);
            word(0x3FF00000);  // speed 1.0
            words(-1, 8);
        }
        words(-1, 18);
    };
    text("SEQ DATA       ", 16, ' ');
    // Layer 0: [0, 10), [10, 20) and [20, 30), with no gaps. Most of the tests below start from
    // these spans, so a change here changes their expected results.
    entries({{0, 0}, {1, 10}, {2, 20}});
    word(0);
    words(0, 4);
    text("LAYER DATA     ", 16, ' ');
    word(2);
    word(2);
    entries({{2, 30}});
    // A further layer is written as its number followed by its entry list, and a -1 in place of a
    // number ends the section.
    word(5);
    entries({{0, 5}, {2, 40}});
    word(-1);
    return b;
}

// The body of the session's video chunk: name, size and data.
std::vector<std::uint8_t> videoChunkData(const fs::path& session, std::string& name) {
    // Finds the chunk by scanning for its tag at any byte offset, so it needs no knowledge of the
    // chunks before it. Without a match the result is empty and name keeps what the caller put
    // there.
    std::ifstream in(session, std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    const std::string tag = "VUX PARAM DATA ";
    // The bound of 152 keeps the reads of the tag, the name and the size word at offset 144 inside
    // the file.
    for (std::size_t i = 0; i + 152 <= file.size(); ++i) {
        if (std::memcmp(file.data() + i, tag.data(), tag.size()) != 0) continue;
        name = reinterpret_cast<const char*>(file.data() + i + 16);
        const std::uint32_t size = LoadLe32(file.data() + i + 144);
        // A size that runs past the end of the file gives an empty result instead of a read out of
        // range.
        if (i + 148 + size > file.size()) return {};
        return {file.begin() + static_cast<std::ptrdiff_t>(i + 148), file.begin() + static_cast<std::ptrdiff_t>(i + 148 + size)};
    }
    return {};
}

// Runs the program with the real module and gives the test a folder of its own for media, sessions
// and undo files. The folder name holds the process id and the test's name, so runs side by side
// do not share files.
class VideoHost : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        start();
        folder = fs::temp_directory_path() /
                 ("zv_video_host_" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers of an earlier run that had the same process id would otherwise be taken for
        // this test's files.
        fs::remove_all(folder);
        fs::create_directories(folder);
        // Undo states of edits go to the test's own folder, not the shared program folder.
        std::snprintf(prefs.edlUndoPath, sizeof prefs.edlUndoPath, "%s\\", programPath(folder).c_str());
    }
    void TearDown() override {
        AppTest::TearDown();
        // A session read from the folder is not left as the next test's session.
        sessionPath[0] = '\0';
        fs::remove_all(folder);
    }
    // The host's functions take paths in the program's own form, so a path from std::filesystem
    // has to pass through here before it goes into a block, a preference or a call.
    std::string programPath(const fs::path& p) const { return plat::programPathFromHostPath(p.string()); }
    // The layered block loaded into the module, layer 0 current, at 48000 Hz.
    void loadLayeredSessionOnLayerZero() {
        // ASSERT macros return from the function they stand in, which is why this helper is void.
        // A failure here ends the helper, not the test that called it.
        ASSERT_NE(videoFxMainHandler, nullptr);
        // Empty files are enough: the block carries the media facts itself, and the tests look at
        // entries, not at pictures.
        for (const char* name : {"a.avi", "b.avi"}) std::ofstream(folder / name) << "";
        sessionSampleRate = 48000;
        std::vector<std::uint8_t> block = layeredVideoBlock(programPath(folder / "a.avi"), programPath(folder / "b.avi"));
        ASSERT_EQ(LoadVideoSessionData(block.data(), static_cast<std::int32_t>(block.size())), 0);
        trackLayer[66] = 2;  // as the session stores it beside the block
        // The block arrives with layer 2 current. Selecting layer 0 makes its three butted entries
        // the ones that queries and edits work on, and trackLayer[66] has to follow the module.
        SelectVideoLayer(0);
        EXPECT_EQ(trackLayer[66], 0u);
    }
    fs::path folder;
};

TEST_F(VideoHost, TheViewerLoadsFromNativePlugInsAndTheAlternativeGoesFirst) {
    EXPECT_NE(videoModule.library, 0u);
    EXPECT_NE(videoFxMainHandler, nullptr);
    EXPECT_STREQ(fxModules.videoModuleName, "Vorkel Ocellar");
    EXPECT_EQ(altVideoViewerLoaded, 0);

    // With the handler gone the wrappers still answer: "no entries" is 0, while a query or a
    // delete reports 1, the opposite of the 0 a successful delete returns.
    UnloadVideoModule();
    EXPECT_EQ(videoFxMainHandler, nullptr);
    EXPECT_EQ(HasVideoEntries(), 0);
    VideoFileQuery q{};
    EXPECT_EQ(GetVideoFileInfo(&q), 1);
    EXPECT_EQ(DeleteVideoEntry(100, 0), 1);

    const std::string saved = nativePlugInsFolder;
    // The same library is copied under both names, so both candidates can load and the flag
    // checked below tells which name was tried first.
    for (const char* name : {"ZunVorkelFx_Ocellar", "ZunVorkelFx_VideoKolvetraViewer"}) {
        fs::copy_file(fs::path(ZV_BIN_DIR) / "Native_PlugIns" / "ZunVorkelFx_Ocellar.so", folder / (std::string(name) + ".so"));
        fs::copy_file(fs::path(ZV_BIN_DIR) / "Native_PlugIns" / "ZunVorkelFx_Ocellar.res", folder / (std::string(name) + ".res"));
    }
    std::snprintf(nativePlugInsFolder, sizeof nativePlugInsFolder, "%s\\", programPath(folder).c_str());
    LoadVideoModule();
    EXPECT_EQ(altVideoViewerLoaded, 1);
    EXPECT_NE(videoFxMainHandler, nullptr);
    // The module is unloaded while its file still exists, since TearDown deletes the folder, and
    // the folder setting then goes back to its saved value.
    UnloadVideoModule();
    std::snprintf(nativePlugInsFolder, sizeof nativePlugInsFolder, "%s", saved.c_str());
}

TEST_F(VideoHost, FramesSnapByPercentOnTheVideoTrack) {
    sessionSampleRate = 48000;
    // A result of 68 or more from FindTrackRow means the track has no row. Row 0 is then used, and
    // the next line puts the video track, number 66, on it.
    hotTrack.hotRow = FindTrackRow(66) < 68 ? FindTrackRow(66) : 0;
    trackOrder[hotTrack.hotRow] = 66;
    struct Case {
        std::uint32_t position;
        std::int32_t percent;
        std::uint32_t snapped;
    } cases[] = {{16000 + 700, 50, 16000}, {16000 + 900, 50, 17600}, {16000 + 10, 0, 17600}, {16000 + 10, 100, 14400},
                 {10, 100, 0}};
    // At 48000 Hz a frame here is 1600 samples, so 16000 is frame 10. At 50 percent the turning
    // point is 800 samples in: 700 goes back to 16000, 900 goes on to 17600. At 0 percent even 10
    // samples go forward; at 100 percent they go back to frame 9, 14400, and near the start the
    // result stops at 0.
    for (const Case& c : cases) {
        std::uint32_t p = c.position;
        EXPECT_EQ(SnapToVideoFrame(&p, c.percent), 0);
        EXPECT_EQ(p, c.snapped) << c.position << " at " << c.percent;
    }
}

TEST_F(VideoHost, ASessionsVideoChunkComesBackByteForByte) {
    ASSERT_NE(videoFxMainHandler, nullptr);
    for (const char* name : {"a.avi", "b.avi"}) std::ofstream(folder / name) << "";
    const std::vector<std::uint8_t> block =
        layeredVideoBlock(programPath(folder / "a.avi"), programPath(folder / "b.avi"));
    ASSERT_EQ(LoadVideoSessionData(block.data(), static_cast<std::int32_t>(block.size())), 0);
    EXPECT_EQ(HasVideoEntries(), 1);
    // One bit per layer that holds entries: bits 0, 2 and 5.
    EXPECT_EQ(GetVideoLayersInUse(1), 0b100101);

    const fs::path session = folder / "video.edl";
    ASSERT_EQ(WriteSessionFile(programPath(session).c_str(), 1, 0, -1, -1), 0);
    std::string name;
    const std::vector<std::uint8_t> written = videoChunkData(session, name);
    // The sizes are compared first so that the loop can index both vectors, and the loop stops at
    // the first differing byte and names its offset.
    ASSERT_EQ(written.size(), block.size());
    for (std::size_t i = 0; i < block.size(); ++i) ASSERT_EQ(written[i], block[i]) << "at " << i;
    EXPECT_EQ(name, "Vorkel Ocellar");

    // The module is emptied before the read, so the layers found afterwards must come from the
    // file. The second write then shows that reading lost nothing.
    ResetVideoSession();
    EXPECT_EQ(GetVideoLayersInUse(1), 0);
    ASSERT_EQ(ReadSessionFile(programPath(session).c_str()), 0);
    EXPECT_EQ(GetVideoLayersInUse(1), 0b100101);
    ASSERT_EQ(WriteSessionFile(programPath(session).c_str(), 1, 0, -1, -1), 0);
    EXPECT_EQ(videoChunkData(session, name), block);
}

// The commands the host sends, with their first argument, passed on to the module.
std::vector<std::pair<std::int32_t, std::int32_t>> sentCommands;
// The handler is a plain function pointer with no room for context, so the recorder keeps the real
// one here. It must be set before recordingHandler is installed.
FxMainHandlerFn realHandler = nullptr;
std::int32_t recordingHandler(std::int32_t command) {
    // The argument is noted before the call is passed on, because the module answers through the
    // same fxCallBlock.
    sentCommands.emplace_back(command, fxCallBlock.cmdArg0);
    return realHandler(command);
}

TEST_F(VideoHost, DeletingSelectedEntriesSendsOneIndexPerEntry) {
    loadLayeredSessionOnLayerZero();
    fxCallBlock.frameRateCode = 1;
    videoFxMainHandler(kFxSmpteFormat);
    // Layer 0 holds [0, 10), [10, 20) and [20, 30), all selected.
    SelectVideoEntriesInRange(0, 0, 0, static_cast<std::int32_t>(FramesToSamples(25, 48000)));
    // The selection ran to frame 25, in the middle of [20, 30), and still takes that entry whole:
    // the range below ends at 30. Selecting works in samples, the range comes back in frames.
    EXPECT_EQ(HasSelectedVideoEntries(), 1);
    std::int32_t start = 0, end = 0;
    GetSelectedVideoRange(&start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 30);
    // The recorder goes in after loading and selecting, so the list holds just what the delete
    // sends.
    realHandler = videoFxMainHandler;
    videoFxMainHandler = recordingHandler;
    sentCommands.clear();
    selectMode = 1;
    EXPECT_EQ(DeleteVideoEntry(0, 0), 0);
    selectMode = 0;
    videoFxMainHandler = realHandler;
    std::vector<std::int32_t> deleted;
    for (auto [c, arg] : sentCommands)
        if (c == kVideoDeleteEntry) deleted.push_back(arg);
    // Each deletion moves the later entries down by one, so three entries are removed by sending
    // index 0 three times. Indexes 0, 1, 2 would miss the second one.
    EXPECT_EQ(deleted, (std::vector<std::int32_t>{0, 0, 0}));
    // Layers 2 and 5 were not touched, so this answer is about the current layer.
    EXPECT_EQ(HasVideoEntries(), 0);
    EXPECT_EQ(HasSelectedVideoEntries(), 0);
}

TEST_F(VideoHost, WithoutAModuleTheVideoChunkIsEmpty) {
    UnloadVideoModule();
    const fs::path session = folder / "empty.edl";
    ASSERT_EQ(WriteSessionFile(programPath(session).c_str(), 1, 0, -1, -1), 0);
    // The "x" tells a missing chunk from an empty one: it turns into "" only when the scan finds
    // the tag, so the session does contain a video chunk, with no name and no data.
    std::string name = "x";
    EXPECT_TRUE(videoChunkData(session, name).empty());
    EXPECT_EQ(name, "");
}

// The entries of the module's current layer as frame spans.
std::vector<std::pair<std::int32_t, std::int32_t>> videoSpans() {
    // Asks for index 0, 1, 2 and so on until the module reports an error or the end, so no count
    // is needed. The module must be loaded, and another layer has to be selected before its
    // entries can be read.
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    for (std::int32_t i = 0;; ++i) {
        VideoEntryQuery q{};
        q.index = i;
        fxCallBlock.dataPtr = &q;
        videoFxMainHandler(kVideoEntryByIndex);
        if (fxCallBlock.cmdResult != 0 || q.pastEnd != 0) return out;
        out.emplace_back(q.startFrame, q.endFrame);
    }
}

TEST_F(VideoHost, ATrimAtAButtedCutMovesBothEdgesOrOne) {
    struct Case {
        std::int32_t oneEdgeOnly;
        std::vector<std::pair<std::int32_t, std::int32_t>> after;
    } cases[] = {{0, {{0, 13}, {13, 20}, {20, 30}}}, {1, {{0, 10}, {13, 20}, {20, 30}}}};
    for (const Case& c : cases) {
        loadLayeredSessionOnLayerZero();
        entryAdjust = EntryAdjust{};
        // Frame 11 lies just inside the second entry, near the cut at 10. The edge lands on the
        // cursor's final frame, 13, and is not shifted by the two frames the cursor travelled,
        // which would give 12. With one edge only, the first entry keeps its end and a gap [10,
        // 13) opens.
        mtCursor.cursor = FramesToSamples(11, 48000);
        ASSERT_EQ(BeginVideoEntryAdjust(0, c.oneEdgeOnly, 0), 0);
        mtCursor.cursor = FramesToSamples(13, 48000);
        FinishVideoEntryAdjust();
        EXPECT_EQ(videoSpans(), c.after) << "one edge " << c.oneEdgeOnly;
    }
}

TEST_F(VideoHost, SelectedEntriesSnapToTheCursorByTheirKeyEntry) {
    loadLayeredSessionOnLayerZero();
    // Without a key row the snap has no reference point and must answer with a message. Taking the
    // requests beforehand drops older ones, so exactly one is expected.
    keyEntryRow = -1;
    plat::takeDialogRequests();
    SnapVideoEntriesToCursor(0, 0, 0);
    auto shown = plat::takeDialogRequests();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "No Key Entry Currently Selected!\nClick On An Entry To Use As The Key.");
    const std::int32_t row = FindTrackRow(66);
    ASSERT_LT(row, 68);
    SelectVideoEntryAt(row, FramesToSamples(25, 48000));  // [20, 30) is the key
    EXPECT_EQ(keyEntryStart, FramesToSamples(20, 48000));
    mtCursor.cursor = FramesToSamples(50, 48000);
    SnapVideoEntriesToCursor(0, 0, 0);
    // The key entry's start goes to the cursor and its length stays ten frames. The stored key
    // start moves along, so a further snap measures from the new place.
    EXPECT_EQ(videoSpans(), (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 10}, {10, 20}, {50, 60}}));
    EXPECT_EQ(keyEntryStart, FramesToSamples(50, 48000));
}

TEST_F(VideoHost, ADropAtTheGrabPointChangesNothingAndStoresNoUndo) {
    loadLayeredSessionOnLayerZero();
    SelectVideoEntryAt(FindTrackRow(66), FramesToSamples(25, 48000));
    struct Case {
        std::int32_t dropFrame;
        bool undo;
        std::vector<std::pair<std::int32_t, std::int32_t>> after;
    } cases[] = {{20, false, {{0, 10}, {10, 20}, {20, 30}}}, {40, true, {{0, 10}, {10, 20}, {40, 50}}}};
    // Both cases use the one load above: the first must leave the spans alone, so the second still
    // finds the entry at frame 20. The order of the cases matters.
    for (const Case& c : cases) {
        // Every undo state is asked for through the pending label.
        std::snprintf(pendingUndoLabel, sizeof pendingUndoLabel, "%s", "untouched");
        mtMove = MtEntryMove{};
        mtMove.active = 1;
        // The drag state is filled in by hand. The entry moves by target minus start, so a drop at
        // 40 shifts it by 20 frames and a drop at 20 by none.
        mtMove.startPosition = FramesToSamples(20, 48000);
        mtMove.targetPosition = FramesToSamples(static_cast<std::uint32_t>(c.dropFrame), 48000);
        FinishVideoEntryMove();
        EXPECT_EQ(mtMove.active, 0);
        EXPECT_EQ(std::string(pendingUndoLabel) != "untouched", c.undo) << c.dropFrame;
        EXPECT_EQ(videoSpans(), c.after) << c.dropFrame;
    }
}

// A right press during the drag makes it a copy; Alt held at the drop
// overwrites what lies in the way without asking, as an audio drop does.
TEST_F(VideoHost, ADragCopiesOrOverwritesAsItsOptionsSay) {
    using Spans = std::vector<std::pair<std::int32_t, std::int32_t>>;
    const auto at = [](std::uint32_t frame) { return FramesToSamples(frame, 48000); };
    struct Case {
        const char* what;
        bool copy, alt;
        std::uint32_t dropFrame;
        Spans after;
    };
    // The dragged entry is [20, 30). Dropped at 5 it covers [5, 15), which leaves [0, 5) of the
    // first entry and [15, 20) of the second. Dropped at 0 it covers the first entry exactly, so
    // nothing of that one remains.
    const Case cases[] = {
        {"a copy leaves the entry where it was", true, false, 40, {{0, 10}, {10, 20}, {20, 30}, {40, 50}}},
        {"an overwrite cuts what lies under the drop", false, true, 5, {{0, 5}, {5, 15}, {15, 20}}},
        {"an overwriting copy", true, true, 5, {{0, 5}, {5, 15}, {15, 20}, {20, 30}}},
        {"an overwrite onto the first entry replaces it", false, true, 0, {{0, 10}, {10, 20}}},
    };
    for (const Case& c : cases) {
        loadLayeredSessionOnLayerZero();
        const std::int32_t videoRow = FindTrackRow(66);
        ASSERT_LT(videoRow, 68);
        hotTrack.hotRow = videoRow;
        // Deselecting first makes the third entry the sole one selected on the layer, so the drop
        // moves no others.
        DeselectVideoEntries(0);
        SelectVideoEntryAt(videoRow, at(25));
        plat::takeDialogRequests();
        mtMove = MtEntryMove{};
        mtMove.active = 1;
        mtMove.copy = c.copy ? 1 : 0;
        mtMove.startPosition = at(20);
        mtMove.targetPosition = at(c.dropFrame);
        // Alt has to be down while the drop is finished, and is released right after so that the
        // next case does not see it held.
        if (c.alt) plat::testing::keyDown(plat::kVkMenu);
        FinishVideoEntryMove();
        if (c.alt) plat::testing::keyUp(plat::kVkMenu);
        EXPECT_TRUE(plat::takeDialogRequests().empty()) << c.what;
        EXPECT_EQ(videoSpans(), c.after) << c.what;
        EXPECT_EQ(mtMove.active, 0) << c.what;
    }
}

// The selected audio entries follow a dropped video entry on their own tracks.
TEST_F(VideoHost, ADroppedVideoEntryTakesTheSelectedAudioEntriesAlong) {
    const auto at = [](std::uint32_t frame) { return FramesToSamples(frame, 48000); };
    running::writeWave(folder / "a.wav", 100000);
    loadLayeredSessionOnLayerZero();
    const std::int32_t videoRow = FindTrackRow(66);
    ASSERT_LT(videoRow, 68);
    std::int32_t region = -1;
    // 14700 frames at 44.1 kHz are a third of a second, the length of ten video frames.
    ASSERT_EQ(CreateRegion(programPath(folder / "a.wav").c_str(), nullptr, 0, 14700, -1, &region), 0);
    ASSERT_EQ(AddMtEntry(0, FindTrackRow(3), at(20), region, 1, 0, 0, -1, -1, -1, -1, -1, 1), 0);
    hotTrack.hotRow = videoRow;
    SelectVideoEntryAt(videoRow, at(25));
    mtMove = MtEntryMove{};
    mtMove.active = 1;
    mtMove.startPosition = at(20);
    mtMove.targetPosition = at(40);
    FinishVideoEntryMove();
    EXPECT_EQ(videoSpans(), (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 10}, {10, 20}, {40, 50}}));
    ASSERT_EQ(mtEntryCount[0][3], 1);
    // The audio entry began at frame 20 like the video entry, and gets the same shift of 20
    // frames.
    EXPECT_EQ(mtEntryLists[0][3][0].start, at(40));
}

// The audio entries' move is checked before the video moves: an entry in the
// way nudges both past it, an overwrite the user declines moves neither.
TEST_F(VideoHost, TheAudioEntriesMoveIsCheckedBeforeTheVideoMoves) {
    using Spans = std::vector<std::pair<std::int32_t, std::int32_t>>;
    const auto at = [](std::uint32_t frame) { return FramesToSamples(frame, 48000); };
    struct Case {
        const char* what;
        std::uint32_t inTheWayFrames;  // the unselected entry at frame 42
        std::size_t messages;
        Spans video;
        std::uint32_t audioAfter;  // frame
    };
    // The drop at 45 would put the audio on [45, 55). An entry on [42, 52) is in the way and ends
    // at 52, so both go there. One on [42, 72) brings up the overwrite question instead, and the
    // answer No leaves both at 20.
    const Case cases[] = {
        {"a short entry in the way: both nudged past it", 10, 0, {{0, 10}, {10, 20}, {52, 62}}, 52},
        {"a long one: the overwrite declined, neither moves", 30, 1, {{0, 10}, {10, 20}, {20, 30}}, 20},
    };
    running::writeWave(folder / "a.wav", 100000);
    for (const Case& c : cases) {
        loadLayeredSessionOnLayerZero();
        // Loading the video block is not relied on to clear audio: the regions and entries of the
        // case before are removed here, or the count of 2 below would not hold.
        ResetEditTables();
        const std::int32_t videoRow = FindTrackRow(66), row = FindTrackRow(3);
        ASSERT_LT(videoRow, 68);
        std::int32_t moving = -1, inTheWay = -1;
        // Frames of the 44.1 kHz file at the session's 48 kHz: 1470 file frames each.
        ASSERT_EQ(CreateRegion(programPath(folder / "a.wav").c_str(), nullptr, 0, 14700, -1, &moving), 0);
        ASSERT_EQ(CreateRegion(programPath(folder / "a.wav").c_str(), nullptr, 0, 1470 * c.inTheWayFrames, -1, &inTheWay), 0);
        ASSERT_EQ(AddMtEntry(0, row, at(20), moving, 1, 0, 0, -1, -1, -1, -1, -1, 1), 0);
        ASSERT_EQ(AddMtEntry(0, row, at(42), inTheWay, 0, 0, 0, -1, -1, -1, -1, -1, 1), 0);
        hotTrack.hotRow = videoRow;
        SelectVideoEntryAt(videoRow, at(25));
        plat::takeDialogRequests();
        // The answer is queued for both cases, but the first one asks nothing. It is cleared after
        // the drop so that it cannot answer a later dialog.
        plat::queueMessageBoxButton(kAnswerNo);
        mtMove = MtEntryMove{};
        mtMove.active = 1;
        mtMove.startPosition = at(20);
        mtMove.targetPosition = at(45);
        FinishVideoEntryMove();
        EXPECT_EQ(plat::takeDialogRequests().size(), c.messages) << c.what;
        plat::clearDialogAnswers();
        EXPECT_EQ(videoSpans(), c.video) << c.what;
        ASSERT_EQ(mtEntryCount[0][3], 2) << c.what;
        // The order of the two entries in the track's list is left open; what counts is that one
        // start is the expected place and the other is still frame 42.
        std::vector<std::uint32_t> starts{mtEntryLists[0][3][0].start, mtEntryLists[0][3][1].start};
        EXPECT_NE(std::find(starts.begin(), starts.end(), at(c.audioAfter)), starts.end()) << c.what;
        EXPECT_NE(std::find(starts.begin(), starts.end(), at(42)), starts.end()) << c.what;
        EXPECT_EQ(mtMove.active, 0) << c.what;
    }
}

TEST_F(VideoHost, SlipsMoveTheVideoEntriesInWholeFramesWithTheAudioFollowing) {
    using Spans = std::vector<std::pair<std::int32_t, std::int32_t>>;
    const auto at = [](std::uint32_t frame) { return FramesToSamples(frame, 48000); };
    running::writeWave(folder / "a.wav", 100000);
    struct Case {
        const char* what;
        std::uint32_t markBegin, markEnd;  // frames
        std::uint32_t cursor;              // samples
        bool allLayers, withAudio;
        Spans layer0, layer2;
        std::uint32_t markAfter;  // samples
        std::size_t messages;
    };
    const Spans layer0 = {{0, 10}, {10, 20}, {20, 30}}, layer2 = {{30, 40}};
    // A slip moves what lies between the marks by cursor minus mark begin, cut to whole frames: 5
    // frames and 700 samples are 8700 samples, of which 8000 are used. The mark begin moves by the
    // same amount, and stays put when the slip is refused.
    const Case cases[] = {
        {"later by 5 frames and 700 samples: 5 whole frames", 20, 30, at(25) + 700, false, false,
         {{0, 10}, {10, 20}, {25, 35}}, layer2, at(25), 0},
        {"earlier with the mark begin inside an entry: refused", 15, 30, at(13), false, false, layer0, layer2, at(15),
         1},
        {"all layers: layer 2 moves with the module back on layer 0", 30, 40, at(35), true, false, layer0,
         {{35, 45}}, at(35), 0},
        {"an audio track beside it moves by the same whole frames", 20, 30, at(25) + 700, false, true,
         {{0, 10}, {10, 20}, {25, 35}}, layer2, at(25), 0},
    };
    const std::int32_t videoRow = FindTrackRow(66);
    ASSERT_LT(videoRow, 68);
    for (const Case& c : cases) {
        loadLayeredSessionOnLayerZero();
        ResetEditTables();
        trackSelection = TrackSelection{};
        hotTrack.hotRow = videoRow;
        mtMarks.markBegin = at(c.markBegin);
        mtMarks.markEnd = at(c.markEnd);
        mtCursor.cursor = c.cursor;
        if (c.withAudio) {
            std::int32_t region = -1;
            // 10 frames of the 44.1 kHz file at the session's 48 kHz.
            ASSERT_EQ(CreateRegion(programPath(folder / "a.wav").c_str(), nullptr, 0, 14700, -1, &region), 0);
            // This entry is added unselected: a slip picks entries by the marks, not by their
            // selection.
            ASSERT_EQ(AddMtEntry(0, FindTrackRow(0), at(20), region, 0, 0, 0, -1, -1, -1, -1, -1, 1), 0);
            // With both tracks numbered as selected, the one slip covers the audio track and the
            // video track together.
            trackSelection.numberSelected[0] = trackSelection.numberSelected[66] = 1;
        }
        plat::takeDialogRequests();
        if (c.allLayers) SlipTrackAllLayers();
        else SlipTrack();
        EXPECT_EQ(plat::takeDialogRequests().size(), c.messages) << c.what;
        EXPECT_EQ(videoSpans(), c.layer0) << c.what;
        EXPECT_EQ(mtMarks.markBegin, c.markAfter) << c.what;
        if (c.withAudio) {
            ASSERT_EQ(mtEntryCount[0][0], 1) << c.what;
            // The 700 spare samples are dropped for the audio too; otherwise sound and picture
            // would drift apart by part of a frame.
            EXPECT_EQ(mtEntryLists[0][0][0].start, at(25)) << c.what;
            EXPECT_EQ(mtEntryLists[0][0][0].end, at(35)) << c.what;
        }
        EXPECT_EQ(trackLayer[66], 0u) << c.what;
        // Layer 2 has to be current for videoSpans to read it, so this comes after the check that
        // the slip left layer 0 selected. The next case's load goes back to layer 0.
        SelectVideoLayer(2);
        EXPECT_EQ(videoSpans(), c.layer2) << c.what;
    }
    // The selection is a global, so it is cleared for the tests that follow.
    trackSelection = TrackSelection{};
}

TEST_F(VideoHost, ASlipAsksTheModuleToSplitAtTheTrailingBoundaryOnTheLayerItSlips) {
    const auto at = [](std::uint32_t frame) { return FramesToSamples(frame, 48000); };
    struct Case {
        const char* what;
        std::uint32_t markBegin, markEnd, cursor;  // frames
        bool allLayers;
        std::vector<std::pair<std::int32_t, std::int32_t>> sent;  // split and layer commands with their frame or layer
    };
    // The split falls on the edge away from the direction of travel: moving later from 12 to 17
    // splits at 12, moving earlier from 32 to 31 splits at 45. For all layers, 1 to 3 are first
    // visited without a split, and the splitting starts after that, with layer 0 selected again
    // between visits.
    const Case cases[] = {
        {"later: split at the mark begin", 12, 30, 17, false, {{kVideoSplitAtFrame, 12}}},
        {"earlier: split at the mark end", 32, 45, 31, false, {{kVideoSplitAtFrame, 45}}},
        {"all layers: each other layer looked at and slipped, then layer 0 again", 30, 40, 35, true,
         {{kVideoSelectLayer, 1}, {kVideoSelectLayer, 0}, {kVideoSelectLayer, 2}, {kVideoSelectLayer, 0},
          {kVideoSelectLayer, 3}, {kVideoSelectLayer, 0}, {kVideoSplitAtFrame, 30},
          {kVideoSelectLayer, 1}, {kVideoSplitAtFrame, 30}, {kVideoSelectLayer, 0},
          {kVideoSelectLayer, 2}, {kVideoSplitAtFrame, 30}, {kVideoSelectLayer, 0},
          {kVideoSelectLayer, 3}, {kVideoSplitAtFrame, 30}, {kVideoSelectLayer, 0}}},
    };
    for (const Case& c : cases) {
        loadLayeredSessionOnLayerZero();
        hotTrack.hotRow = FindTrackRow(66);
        mtMarks.markBegin = at(c.markBegin);
        mtMarks.markEnd = at(c.markEnd);
        mtCursor.cursor = at(c.cursor);
        // Installed after the load, whose own layer selection would otherwise stand at the head of
        // the recorded list.
        realHandler = videoFxMainHandler;
        videoFxMainHandler = recordingHandler;
        sentCommands.clear();
        if (c.allLayers) SlipTrackAllLayers();
        else SlipTrack();
        videoFxMainHandler = realHandler;
        std::vector<std::pair<std::int32_t, std::int32_t>> sent;
        // Other commands the slip sends are left out, but the order of these two kinds is kept,
        // since a split acts on the layer selected just before it.
        for (const auto& [command, arg] : sentCommands)
            if (command == kVideoSplitAtFrame || command == kVideoSelectLayer) sent.emplace_back(command, arg);
        EXPECT_EQ(sent, c.sent) << c.what;
    }
}
}  // namespace
