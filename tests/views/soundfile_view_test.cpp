// The SoundFile view of a started workstation, headless: its frame reader,
// zoom and cursor arithmetic, caption and texts, and the waveform as drawn
// into the back buffer's pixels.
#include "tests/app/app_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/preferences.h"
#include "app/skin_drawing.h"
#include "app/startup.h"
#include "app/view_management.h"
#include "app/worker_threads.h"
#include "engine/transport.h"
#include "platform/dialogs/dialog_answers.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "platform/base/time.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "session/peak_files.h"
#include "session/sound_files.h"
#include "sync/time_formats.h"
#include "tests/support/sound_file_bytes.h"
#include "views/soundfile.h"
#include "platform/testing/testing.h"
#include "tests/views/mt_fixture.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs the SoundFile view against small files written to a temporary folder and checks sfView, the
// texts, the back buffer's pixels and the bytes on disk. A test usually calls place for the
// waveform's size, builds sample bytes with samples16, writes them under a header with file and
// opens the result; then it calls view commands or sends window messages. Size and zoom come first
// because columns, lanes and fitting depend on them. samples16 stores the low 16 bits of each
// value, low byte first.
Bytes samples16(const std::vector<std::int32_t>& values) {
    Bytes b;
    for (std::int32_t v : values) zvtest::putLittle(b, std::uint32_t(v) & 0xFFFF, 2);
    return b;
}

class SoundFileView : public AppTest {
protected:
    fs::path folder;
    void SetUp() override {
        AppTest::SetUp();
        // Process id and test name together give each test its own folder, so peak files of one
        // are not picked up by another.
        folder = fs::temp_directory_path() / ("zv_sfview_" + std::to_string(::getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        start();
        ASSERT_NE(sfView.hwnd, 0u);
    }
    void TearDown() override {
        // The view lets go of its file before the program ends and the folder is removed.
        CloseSoundFileView(0);
        AppTest::TearDown();
        fs::remove_all(folder);
    }
    // A waveform area of the given width and height.
    static void place(std::int32_t width, std::int32_t height = 300) {
        // Adds the parts around the waveform to the wanted size, so that width and height are
        // those of the waveform and not of the window. The layout is run directly after the move,
        // and pumping lets pending paints finish before pixels are read.
        const std::int32_t w = sfView.waveLeft + width + thickFrameWidth;
        const std::int32_t h = height + sfView.waveTop + sfTimelineHeight + 1 + thickFrameHeight;
        plat::moveWindow(sfView.hwnd, 0, 0, w, h, false);
        plat::showWindow(sfView.hwnd, plat::kShowShow);
        LayoutSoundFileWindow(nullptr);
        plat::pumpUntilIdle();
    }
    std::string file(const char* name, std::uint32_t rate, std::uint32_t bits, std::uint32_t channels, const Bytes& data) {
        const fs::path p = folder / name;
        zvtest::writeSoundFile(p.string(), false, rate, bits, channels, data);
        return plat::programPathFromHostPath(p.string());
    }
    static std::uint32_t pixel(std::int32_t x, std::int32_t y) {
        const BitmapDescription& d = sfView.backInfo;
        // The value returned outside the bitmap has its top byte set, so it equals no colour read
        // from the buffer.
        if (d.bits == nullptr || x < 0 || y < 0 || x >= d.width || y >= d.height) return 0xFFFFFFFFu;
        // Rows are padded to whole groups of 4 bytes, so 30 bytes of pixels take 32. They are
        // stored from the bottom up, which turns y into height - 1 - y, with blue first in each
        // pixel.
        const std::int32_t stride = (d.widthBytes + 3) / 4 * 4;
        const auto* p = static_cast<const std::uint8_t*>(d.bits) + std::int64_t(stride) * (d.height - 1 - y) + 3 * x;
        return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
    }
    static std::vector<std::uint32_t> waveformPixels() {
        std::vector<std::uint32_t> out;
        const plat::Rect& r = sfView.waveRect;
        for (std::int32_t y = r.top; y < r.bottom; ++y)
            for (std::int32_t x = r.left; x < r.right; ++x) out.push_back(pixel(x, y));
        return out;
    }
    static std::int32_t countColour(std::uint32_t colour, std::int32_t top, std::int32_t bottom) {
        std::int32_t n = 0;
        for (std::int32_t y = top; y < bottom; ++y)
            for (std::int32_t x = sfView.waveRect.left; x < sfView.waveRect.right; ++x) n += pixel(x, y) == colour;
        return n;
    }
    // The highest row of the upper lane that holds waveform colour.
    static std::int32_t topOfWave() {
        for (std::int32_t y = sfView.waveRect.top; y < sfView.waveRect.bottom; ++y)
            for (std::int32_t x = sfView.waveRect.left; x < sfView.waveRect.right; ++x)
                if (pixel(x, y) == kWave) return y;
        return -1;
    }
    // Colours are written as pixel returns them, with red in the high byte.
    static constexpr std::uint32_t kWave = 0xFFFFA0;
    static constexpr std::uint32_t kCentre = 0xC80000;
};

std::vector<std::string> warnings() {
    // Taking the requests empties the record, so a bare call before an action throws away older
    // messages.
    std::vector<std::string> out;
    for (const plat::DialogRequest& r : plat::takeDialogRequests())
        if (r.kind == plat::DialogKind::MessageBox) out.push_back(r.text);
    return out;
}

}  // namespace

// Each layout is read into two values on a 24-bit scale, except that 32-bit integers keep all
// their bits.
TEST_F(SoundFileView, ReadsEachSampleLayoutIntoStereoFrames) {
    struct Case {
        std::int32_t code;
        Bytes raw;
        std::int32_t frames;
        std::int32_t left, right;
    };
    // In code 3 the bytes 00 80 are -32768, times 256 is -8388608. In code 5 the bytes 01 02 80
    // are 0x800201, or -8388095 with its sign. Code 13 scales floats by 8388608, so -0.5 becomes
    // -4194304. Codes 20, 22 and 25 have the high byte first. One-channel layouts give the same
    // value on both sides, and the last three codes are refused with -1.
    const Case cases[] = {
        {3, {0x00, 0x80, 0xFF, 0x7F}, 1, -8388608, 32767 * 256},
        {4, {0x00, 0x80}, 1, -8388608, -8388608},
        {5, {0x01, 0x02, 0x80, 0x00, 0x00, 0x7F}, 1, -8388095, 0x7F0000},
        {8, {0x01, 0x02, 0x80}, 1, -8388095, -8388095},
        {11, {0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF}, 1, 0x12345678, -1},
        {13, {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xBF}, 1, 8388608, -4194304},
        {14, {0x00, 0x00, 0x80, 0x3F}, 1, 8388608, 8388608},
        {20, {0x80, 0x00, 0x7F, 0xFF}, 1, -8388608, 32767 * 256},
        {22, {0x80, 0x02, 0x01, 0x00, 0x00, 0x05}, 1, -8388095, 5},
        {25, {0x80, 0x02, 0x01}, 1, -8388095, -8388095},
        {1, {0x80, 0x80}, -1, 0, 0},
        {2, {0x80}, -1, 0, 0},
        {15, {0, 0, 0, 0}, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const fs::path p = folder / "raw.bin";
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(c.raw.data()), std::streamsize(c.raw.size()));
        const plat::FileH h = plat::createFile(plat::programPathFromHostPath(p.string()), plat::kGenericRead,
                                               plat::kShareRead, plat::kOpenExisting, 0);
        ASSERT_NE(h, plat::kInvalidFile);
        StereoFrame f[4]{};
        // Four frames are asked for though the file holds one, so the count must be the frames
        // really read. The second read then finds the end and returns 0, which differs from the -1
        // of a refused code.
        EXPECT_EQ(ReadSfFrameBlock(h, c.code, f, 4), c.frames);
        if (c.frames == 1) {
            EXPECT_EQ(f[0].left, c.left);
            EXPECT_EQ(f[0].right, c.right);
            EXPECT_EQ(ReadSfFrameBlock(h, c.code, f, 4), 0) << "the end of the file";
        }
        plat::closeHandle(h);
    }
}

TEST_F(SoundFileView, ZoomStepsStopAtTheirLimitsAndFitTheFile) {
    place(1000);
    ASSERT_EQ(OpenSoundFile(file("z.wav", 48000, 16, 1, samples16(std::vector<std::int32_t>(5000, 100))).c_str(), 0, 1), 0);
    SetSfZoom(1);
    // From one sample per pixel the first step in goes straight to 8 pixels per sample, then
    // doubles; the second 128 shows that the limit holds.
    const std::uint32_t magnified[] = {8, 16, 32, 64, 128, 128};
    for (std::uint32_t p : magnified) {
        ZoomSfIn();
        EXPECT_EQ(sfView.pixelsPerSample, p);
        EXPECT_EQ(sfView.samplesPerPixel, 1u);
    }
    SetSfZoom(1);
    ZoomSfIn();
    ZoomSfOut();
    // pixelsPerSample is 0 when nothing is magnified, and samplesPerPixel then carries the zoom
    // alone.
    EXPECT_EQ(sfView.pixelsPerSample, 0u);
    EXPECT_EQ(sfView.samplesPerPixel, 1u);
    SetSfZoom(2097152);
    ZoomSfOut();
    EXPECT_EQ(sfView.samplesPerPixel, 2097152u);
    // Ten minutes at 48 kHz over 1000 pixels.
    sfView.info.dataBytes = 600u * 48000u * 2u;
    SetSfZoom(4);
    ZoomSfToFitFile();
    EXPECT_EQ(sfView.samplesPerPixel, 32768u);
    // Again with the zoom unchanged: the origin stays where it was.
    sfView.cursor = 0;
    const std::uint32_t before = sfView.originSample;
    ZoomSfToFitFile();
    EXPECT_EQ(sfView.originSample, before);
    EXPECT_NE(sfView.originSample, 0xFFFFFFFFu);
    // About 2147 million frames would need more than 2097152 per pixel, so the zoom stops at its
    // limit even though the file does not fit.
    sfView.info.dataBytes = 0xFFFFFFF0u;
    ZoomSfToFitFile();
    EXPECT_EQ(sfView.samplesPerPixel, 2097152u);
}

TEST_F(SoundFileView, TheCursorCentresAndTheMouseRoundsToTheNearerFrame) {
    place(1000);
    ASSERT_EQ(OpenSoundFile(file("c.wav", 48000, 16, 1, samples16(std::vector<std::int32_t>(5000, 0))).c_str(), 0, 1), 0);
    // 8000000 bytes of 16-bit mono are 4000000 frames, enough to have room on both sides of the
    // cursor.
    sfView.info.dataBytes = 8000000u;
    SetSfZoom(4096);
    sfView.cursor = 3000000;
    UpdateSoundFileCursor();
    // The cursor goes to the middle column, 500, so the origin is 3000000 - 500 * 4096 = 952000.
    EXPECT_EQ(sfView.originSample, 952000u);
    EXPECT_EQ(sfView.cursorColumn - sfView.contentRect.left, 500);
    sfView.samplesPerPixel = 1;
    sfView.pixelsPerSample = 8;
    // At 8 pixels per sample column 13 is frame 1.6, which rounds to 2 and cuts to 1, and column
    // 11 is 1.4 and rounds to 1. A column left of the content gives the origin itself, not a frame
    // before it.
    const struct {
        std::int32_t d;
        bool rounded;
        std::uint32_t frames;
    } cases[] = {{13, true, 2}, {13, false, 1}, {11, true, 1}, {-5, true, 0}, {16, true, 2}};
    for (const auto& c : cases) EXPECT_EQ(SfFrameAtColumn(c.d, c.rounded), sfView.originSample + c.frames) << c.d;
}

TEST_F(SoundFileView, TheCaptionNamesFileRateFormatAndLength) {
    place(800);
    const std::string path = file("tone.wav", 22050, 16, 1, samples16(std::vector<std::int32_t>(20000, 0)));
    ASSERT_EQ(OpenSoundFile(path.c_str(), 0, 1), 0);
    DrawSoundFileCaption(1);
    // 20000 frames at 22050 Hz last 0.907 s.
    EXPECT_EQ(std::string(sfCaptionText), "SoundFile  [ " + path + " - 22050 Hz, 16 Bit Mono, 00:00:00.907 ]");
    CloseSoundFileView(1);
    EXPECT_EQ(std::string(sfCaptionText), "SoundFile");
}

// A caption redrawn after the time mode or the focus changed, or with nothing
// changed at all, reads as a fresh paint of the strip: no old glyphs show
// through and the same text does not thicken.
TEST_F(SoundFileView, ACaptionDrawnAgainReadsAsAFreshPaint) {
    place(800);
    ASSERT_EQ(OpenSoundFile(file("long.wav", 44100, 16, 1, samples16(std::vector<std::int32_t>(90000, 0))).c_str(), 0, 1), 0);
    // Reads the window itself up to the close box, so only the caption's part is compared.
    const auto strip = [] {
        std::vector<plat::Color> pixels;
        for (std::int32_t y = 0; y < titleBarHeight; ++y)
            for (std::int32_t x = 0; x < sfView.closeRect.left; ++x) pixels.push_back(plat::getPixel(sfView.windowDc, {x, y}));
        return pixels;
    };
    struct Case {
        const char* what;
        std::int32_t modeBefore;
        bool focusedBefore;
        std::function<void()> change;
    };
    // A case names the state before and the change. The time mode alters the form of the length in
    // the text, the focus alters the look of the title, and the last case draws twice with nothing
    // changed.
    const Case cases[] = {
        {"time to sample mode", kDisplayTime, true, [] { SetTimeDisplayMode(kDisplaySamples); }},
        {"sample to time code mode", kDisplaySamples, true, [] { SetTimeDisplayMode(kDisplaySmpte); }},
        {"time code to time mode", kDisplaySmpte, false, [] { SetTimeDisplayMode(kDisplayTime); }},
        {"the view loses the focus", kDisplayTime, true, [] { focusedView = 0, RedrawAllViewTitles(); }},
        {"the view takes the focus", kDisplayTime, false, [] { focusedView = sfView.hwnd, RedrawAllViewTitles(); }},
        {"nothing changed", kDisplayTime, false, [] { RedrawAllViewTitles(), RedrawAllViewTitles(); }},
    };
    for (const Case& c : cases) {
        SetTimeDisplayMode(c.modeBefore);
        focusedView = c.focusedBefore ? sfView.hwnd : 0;
        // The old state is drawn first so that the change has something to paint over. The strip
        // taken after the change must then equal the one after another full caption draw.
        DrawSoundFileCaption(1);
        c.change();
        const std::vector<plat::Color> over = strip();
        DrawSoundFileCaption(1);
        EXPECT_TRUE(over == strip()) << c.what;
    }
    // Time mode and focus are global and are put back for what follows.
    SetTimeDisplayMode(kDisplayTime);
    focusedView = 0;
}

TEST_F(SoundFileView, DeviceRowsLabelAndRefusalsReadAsTheyShould) {
    prefs.waveOutIds[0] = 0;
    std::snprintf(prefs.waveOutNames[0], sizeof prefs.waveOutNames[0], "Capture Out 01");
    // An id of -1 marks the pair as inactive, and its row shows dashes in place of a name.
    prefs.waveOutIds[1] = -1;
    char text[96];
    // Items count from 0 but are shown from 1, two outputs each: item 1 is outputs 03-04 on device
    // 02.
    FormatSfDeviceItem(0, text);
    EXPECT_STREQ(text, "[01-02]  (Dev 01) - Capture Out 01");
    FormatSfDeviceItem(1, text);
    EXPECT_STREQ(text, "[03-04]  (Dev 02) - - - -");
    place(800);
    sfView.outputDevice = 0;
    DrawSfDeviceLabel(1);
    EXPECT_STREQ(sfDeviceLabelText, "D-01S");
    ASSERT_EQ(OpenSoundFile(file("m.wav", 44100, 16, 2, samples16(std::vector<std::int32_t>(4000, 0))).c_str(), 0, 1), 0);
    warnings();
    // With a file open but no marked area, both marked modes are refused before the engine starts,
    // each with its own message.
    EXPECT_EQ(StartSoundFilePlay(kEngineSfPlayMarked), 1);
    EXPECT_EQ(StartSoundFilePlay(kEngineSfLoopMarked), 1);
    EXPECT_EQ(warnings(), (std::vector<std::string>{"No Currently Marked SF Area!", "No Currently Marked SF Area!"}));
    // Device index 1 is the inactive pair, named 2 in the message.
    sfView.outputDevice = 1;
    sfView.markBegin = 0, sfView.markEnd = 100;
    EXPECT_EQ(StartSoundFilePlay(kEngineSfPlay), 1);
    EXPECT_EQ(warnings(), std::vector<std::string>{"One Or More Outputs Are Assigned To InActive Out-Device 2 "});
    EXPECT_EQ(engineState.load(), kEngineIdle);
}

// Values come in on the 24-bit scale and are shown in the file's own depth, so the 16-bit case is
// divided by 256 and the 20-bit case by 16.
TEST_F(SoundFileView, SampleInfoShowsFourFormsOfTheValue) {
    struct Case {
        std::int32_t value;
        std::uint32_t bits;
        const char* rows[4];
    } cases[] = {
        {-32768 * 256, 16, {"-32768  dec", "FFFF8000  hex", "0.000265  db", "100.00  %"}},
        {0, 16, {"0  dec", "00000000  hex", "-inf  db", "0  %"}},
        {8388607, 24, {"8388607  dec", "007FFFFF  hex", "0.000000  db", "100.00  %"}},
        {-16 * 524287, 20, {"-524287  dec", "FFF80001  hex", "0.000000  db", "100.00  %"}},
    };
    for (const Case& c : cases) {
        char rows[4][32];
        FormatSfSampleValue(c.value, c.bits, rows);
        for (int i = 0; i < 4; ++i) EXPECT_STREQ(rows[i], c.rows[i]) << c.value;
    }
}

TEST_F(SoundFileView, AnEightBitFileDrawsOnlyTheFrameAndAMonoFileOneLane) {
    place(400, 200);
    // The header reader refuses 8-bit files; a view handed one anyway draws no waveform.
    ASSERT_EQ(OpenSoundFile(file("e.wav", 44100, 16, 1, samples16(std::vector<std::int32_t>(2000, 20000))).c_str(), 0, 1), 0);
    SetSfZoom(4);
    // The format code is changed after opening, which gives the view a layout its frame reader
    // refuses. The frame and centre line are still drawn.
    sfView.info.formatCode = 2;
    RedrawSoundFileWaveform(0);
    EXPECT_EQ(countColour(kWave, sfView.waveRect.top, sfView.waveRect.bottom), 0);
    const SfLanes mono = SfLaneGeometry();
    EXPECT_EQ(pixel(sfView.waveRect.left + 5, mono.centreLeft), kCentre);

    std::vector<std::int32_t> loud(4000);
    // Neighbouring samples alternate in sign, so each pixel of four samples spans both halves of
    // the lane.
    for (std::size_t i = 0; i < loud.size(); ++i) loud[i] = i % 2 ? 20000 : -20000;
    ASSERT_EQ(OpenSoundFile(file("mono.wav", 44100, 16, 1, samples16(loud)).c_str(), 0, 1), 0);
    SetSfZoom(4);
    const SfLanes g = SfLaneGeometry();
    // With one channel the divider falls on the bottom edge, so the single lane takes the full
    // height and its centre is the middle of the rectangle.
    EXPECT_EQ(g.laneDivider, sfView.waveRect.bottom);
    EXPECT_EQ(g.centreLeft, sfView.waveRect.top + sfView.waveRect.height() / 2);
    // The waveform reaches both halves of the one lane.
    EXPECT_GT(countColour(kWave, sfView.waveRect.top, g.centreLeft - 10), 0);
    EXPECT_GT(countColour(kWave, g.centreLeft + 10, sfView.waveRect.bottom), 0);
}

TEST_F(SoundFileView, BelowTwoHundredFiftySixSamplesPerPixelTheSamplesDrawAboveThePeaks) {
    place(300, 200);
    // Quiet samples; a peak file that claims full scale tells which one is drawn.
    const std::uint32_t frames = 256 * 400;
    const std::string path = file("p.wav", 44100, 16, 1, samples16(std::vector<std::int32_t>(frames, 1000)));
    {
        // One 16-bit peak per 256 frames, written before the file is opened, so that the view uses
        // these values and does not build true ones from the quiet samples.
        Bytes peaks;
        for (std::uint32_t i = 0; i < frames / 256; ++i) zvtest::putLittle(peaks, 0x8000, 2);
        std::ofstream(folder / "p.wpd", std::ios::binary).write(reinterpret_cast<const char*>(peaks.data()),
                                                                std::streamsize(peaks.size()));
    }
    ASSERT_EQ(OpenSoundFile(path.c_str(), 0, 1), 0);
    sfView.cursor = 0;
    // 255 and 256 are the two sides of the border: below 256 the samples are read, from 256 on the
    // peak file.
    SetSfZoom(255);
    const std::int32_t fromSamples = topOfWave();
    SetSfZoom(256);
    const std::int32_t fromPeaks = topOfWave();
    const SfLanes g = SfLaneGeometry();
    EXPECT_GT(fromSamples, g.centreLeft - 5) << "1000 of 32768 is a few pixels";
    // 0x8000 is a magnitude, full height.
    EXPECT_EQ(fromPeaks, sfView.waveRect.top);
}

TEST_F(SoundFileView, DraggingAMarkEdgeToAndFroRestoresEveryPixel) {
    place(500, 200);
    std::vector<std::int32_t> saw(60000);
    for (std::size_t i = 0; i < saw.size(); ++i) saw[i] = std::int32_t(i * 37 % 30000) - 15000;
    ASSERT_EQ(OpenSoundFile(file("s.wav", 44100, 16, 2, samples16(saw)).c_str(), 0, 1), 0);
    SetSfZoom(64);
    sfView.markBegin = 1000;
    sfView.markEnd = 9000;
    RedrawSoundFileWaveform(0);
    // The reference comes from a full redraw with the marks in place; the partial redraws below
    // must lead back to it.
    const std::vector<std::uint32_t> marked = waveformPixels();
    // The end moves out, in past its first place, far out and back. Marks are shown by inverting
    // pixels, so a column inverted once too often or too seldom on the way would stay wrong and
    // show in the comparison.
    for (std::uint32_t end : {12000u, 5000u, 20000u, 9000u}) {
        sfView.markEnd = end;
        DrawSfMarkedArea(1);
    }
    EXPECT_EQ(waveformPixels(), marked);
    // The same for the begin edge, in and back out.
    sfView.markBegin = 3000;
    DrawSfMarkedArea(1);
    sfView.markBegin = 1000;
    DrawSfMarkedArea(1);
    EXPECT_EQ(waveformPixels(), marked);
    // An area wholly left of the origin inverts nothing.
    sfView.markBegin = sfView.markEnd = 0;
    RedrawSoundFileWaveform(0);
    const std::vector<std::uint32_t> plain = waveformPixels();
    // The marks at 100 to 10000 then end before the first visible frame, so the redraw must look
    // as it does without marks.
    sfView.originSample = 20000;
    RedrawSoundFileWaveform(0);
    const std::vector<std::uint32_t> along = waveformPixels();
    sfView.markBegin = 100, sfView.markEnd = 10000;
    RedrawSoundFileWaveform(0);
    EXPECT_EQ(waveformPixels(), along);
    // Shows that moving the origin changed the picture at all, without which the comparison before
    // it would prove little.
    EXPECT_NE(plain, along);
}

TEST_F(SoundFileView, AWaveformOfNoHeightDrawsNothing) {
    place(300, 0);
    ASSERT_EQ(OpenSoundFile(file("n.wav", 44100, 16, 1, samples16(std::vector<std::int32_t>(3000, 9000))).c_str(), 0, 1), 0);
    EXPECT_LE(sfView.waveRect.height(), 0);
    // A divisor of 0 is the sign that there are no rows to scale samples to, and drawing has to
    // test for it.
    EXPECT_EQ(SfLaneGeometry().pixelDivisor, 0);
    RedrawSoundFileWaveform(0);  // must not divide by zero
}

TEST_F(SoundFileView, WithNoFileTheCommandsChangeNothing) {
    place(300);
    // A copy of the whole state, taken with no file open, to compare the fields the commands would
    // change.
    const SoundFileViewState before = sfView;
    ZoomSfIn();
    ScaleSfUp(0);
    OffsetSfDown();
    SetSfMarkBegin();
    GotoSfFileEnd();
    EXPECT_EQ(StartSoundFilePlay(kEngineSfPlay), 1);
    EXPECT_EQ(sfView.samplesPerPixel, before.samplesPerPixel);
    EXPECT_EQ(sfView.waveformScale, before.waveformScale);
    EXPECT_EQ(sfView.verticalOffset, before.verticalOffset);
    EXPECT_EQ(sfView.markBegin, before.markBegin);
    EXPECT_EQ(sfView.cursor, before.cursor);
    // The lock belongs to the view and not to a file, so it works with none open. The second
    // toggle puts it back.
    ToggleSfViewLock();
    EXPECT_EQ(sfView.viewLock, 1);
    ToggleSfViewLock();
}

TEST_F(SoundFileView, PencilWritesOnlyTheSampleAndItsPeakFrame) {
    place(400, 200);
    struct Case {
        const char* name;
        std::uint32_t bits, channels;
        bool right;
    } cases[] = {{"p16.wav", 16, 2, true}, {"p16m.wav", 16, 1, false}, {"p24.wav", 24, 2, false}, {"p24r.wav", 24, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t width = c.bits / 8, frames = 600;
        Bytes data;
        // Samples stay between 0 and 1023, below the value the pencil writes, so that value
        // becomes the largest of its block.
        for (std::uint32_t i = 0; i < frames * c.channels; ++i) zvtest::putLittle(data, (i * 97) & 0x3FF, int(width));
        const std::string path = file(c.name, 44100, c.bits, c.channels, data);
        ASSERT_EQ(OpenSoundFile(path.c_str(), 0, 1), 0);
        const fs::path host = folder / c.name;
        std::ifstream in(host, std::ios::binary);
        // The file as it was before the edit, to compare byte by byte afterwards.
        const Bytes before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        SetSfZoom(1);
        ZoomSfIn();  // 8 pixels per sample
        // Frame 300 lies in the second block of 256, so a peak written to the first block by
        // mistake would be noticed.
        sfView.cursor = 300;
        UpdateSoundFileCursor();
        const SfLanes g = SfLaneGeometry();
        // The height of the mouse when the pencil begins picks the channel: near the lower centre
        // line it is the right one.
        mouseY = c.right ? g.centreRight + 5 : g.centreLeft + 5;
        BeginSamplePencilEdit();
        ASSERT_EQ(sfView.pencilActive, 1);
        EXPECT_EQ(sfView.pencilRightChannel, c.right ? 1 : 0);
        const std::int32_t centre = c.right ? g.centreRight : g.centreLeft;
        // 20 pixels above the centre line, with the view's vertical offset added because the lane
        // is drawn shifted by it.
        mouseY = centre + sfView.verticalOffset - 20;
        PencilEditSample();
        // pixelDivisor is the amount one pixel stands for on the 24-bit scale, so 20 pixels up are
        // 20 times that, kept within the 24-bit range.
        const std::int32_t expected = std::clamp(20 * g.pixelDivisor, -8388607, 8388607);
        // The edit is ended before the file is read back.
        EndSamplePencilEdit();
        std::ifstream again(host, std::ios::binary);
        const Bytes after((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
        ASSERT_EQ(after.size(), before.size());
        // The byte position behind the 44-byte header. For the right side of 16-bit stereo it is
        // 44 + 300 * 2 * 2 + 2 = 1246.
        const std::size_t at = 44 + 300 * c.channels * width + (c.right ? width : 0);
        std::int64_t written = 0;
        for (std::uint32_t k = 0; k < width; ++k) written |= std::int64_t(after[at + k]) << (8 * k);
        if (width == 2) {
            written = std::int16_t(written) * 256;
        } else {
            // Moves the 24 bits to the top of a 32-bit value and back, which carries the sign
            // down.
            written = std::int32_t(std::uint32_t(written) << 8) >> 8;
        }
        // A 16-bit file cannot hold the low 8 bits, so the expected value is cut the same way
        // before comparing.
        EXPECT_EQ(written, width == 2 ? (expected >> 8) * 256 : expected);
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (i >= at && i < at + width) continue;
            ASSERT_EQ(after[i], before[i]) << "byte " << i;
        }
        // The block's peak frame is its largest magnitude now.
        std::ifstream peak(folder / (std::string(c.name).substr(0, std::strlen(c.name) - 2) + "pd"), std::ios::binary);
        // The peak file has the sound file's name with the last two letters replaced, p16.wav
        // giving p16.wpd.
        const Bytes peaks((std::istreambuf_iterator<char>(peak)), std::istreambuf_iterator<char>());
        // 600 frames make two whole blocks; the 88 left over have no peak frame. Each peak has the
        // width of a sample, one per channel.
        ASSERT_EQ(peaks.size(), std::size_t(frames / 256) * c.channels * width);
        const std::size_t p = std::size_t(300 / 256) * c.channels * width + (c.right ? width : 0);
        std::int64_t stored = 0;
        // Peaks are magnitudes, so the bytes are put together without a sign.
        for (std::uint32_t k = 0; k < width; ++k) stored |= std::int64_t(peaks[p + k]) << (8 * k);
        EXPECT_EQ(stored, width == 2 ? (expected >> 8) : expected);
    }
}

TEST_F(SoundFileView, AFileThatCannotBeWrittenRefusesThePencilAndStaysAsItWas) {
    place(400, 200);
    const std::string path = file("ro.wav", 44100, 16, 1, samples16(std::vector<std::int32_t>(1000, 50)));
    ASSERT_EQ(OpenSoundFile(path.c_str(), 0, 1), 0);
    std::ifstream in(folder / "ro.wav", std::ios::binary);
    const Bytes before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // A folder where the peak file was: no one, root included, opens it for writing.
    fs::rename(folder / "ro.wpd", folder / "ro.old");
    // Opening the peak file for writing now fails, and the pencil must give up the sound file too.
    fs::create_directory(folder / "ro.wpd");
    SetSfZoom(1);
    ZoomSfIn();
    warnings();
    mouseY = sfView.waveRect.top + 5;
    BeginSamplePencilEdit();
    EXPECT_EQ(sfView.pencilActive, 0);
    EXPECT_EQ(warnings(), std::vector<std::string>{"Trouble Opening File For Write Operation!"});
    EXPECT_NE(sfView.info.handle, 0u) << "open for reading again";
    // With no pencil active this must do nothing; the bytes compared next show whether it wrote.
    PencilEditSample();
    std::ifstream again(folder / "ro.wav", std::ios::binary);
    EXPECT_EQ(Bytes((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), before);
}

TEST_F(SoundFileView, AFileCutAfterThePencilOpenedItIsNotWrittenPastItsEnd) {
    place(400, 200);
    constexpr std::uint32_t kFrames = 2600, kFrameBytes = 4;  // 16 bits, stereo: ten peak frames
    // Frame 1802, ten frames into peak frame 7, so peak frames lie before and after the one that
    // changes.
    constexpr std::uint32_t kCursor = 7 * 256 + 10;
    // 44 + 1802 * 4 = 7252, the offset of the first byte of the sample to be written.
    constexpr std::size_t kSample = 44 + kCursor * kFrameBytes;  // the left sample at the cursor
    Bytes data;
    for (std::uint32_t i = 0; i < kFrames * 2; ++i) zvtest::putLittle(data, (i * 97) & 0x3FF, 2);
    struct Case {
        const char* name;
        const char* cutFile;
        std::uintmax_t cut;  // its length once the pencil holds it
        bool written;
        std::size_t from, to;  // the bytes of it the pencil may change
    } cases[] = {
        {"peaks emptied", "cut.wpd", 0, false, 0, 0},
        {"three peak frames left", "cut.wpd", 3 * kFrameBytes, false, 0, 0},
        {"the cursor's peak frame cut in two", "cut.wpd", 7 * kFrameBytes + 2, false, 0, 0},
        {"peaks up to the cursor's frame", "cut.wpd", 7 * kFrameBytes, false, 0, 0},
        {"peaks through the cursor's frame", "cut.wpd", 8 * kFrameBytes, true, 7 * kFrameBytes, 8 * kFrameBytes},
        {"peaks whole", "cut.wpd", 10 * kFrameBytes, true, 7 * kFrameBytes, 8 * kFrameBytes},
        {"sound up to the cursor's sample", "cut.wav", kSample, false, 0, 0},
        {"sound through half the cursor's sample", "cut.wav", kSample + 1, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left a shortened peak file, which must not be used again.
        fs::remove(folder / "cut.wpd");  // built again from the sound file
        const std::string path = file("cut.wav", 44100, 16, 2, data);
        ASSERT_EQ(OpenSoundFile(path.c_str(), 0, 1), 0);
        SetSfZoom(1);
        ZoomSfIn();
        sfView.cursor = kCursor;
        UpdateSoundFileCursor();
        const SfLanes g = SfLaneGeometry();
        mouseY = g.centreLeft + 5;
        warnings();
        BeginSamplePencilEdit();
        ASSERT_EQ(sfView.pencilActive, 1);
        const fs::path cutFile = folder / c.cutFile;
        std::ifstream in(cutFile, std::ios::binary);
        Bytes before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        // A cut longer than the file would lengthen it with zeros and test something else.
        ASSERT_GE(before.size(), c.cut);
        // The cut comes after the pencil has opened its files, so a length taken at opening time
        // no longer holds.
        fs::resize_file(cutFile, c.cut);
        before.resize(std::size_t(c.cut));
        mouseY = g.centreLeft + sfView.verticalOffset - 20;
        PencilEditSample();
        // A refused write also ends the edit, so further mouse moves write nothing.
        EXPECT_EQ(sfView.pencilActive, c.written ? 1 : 0);
        EXPECT_EQ(warnings(), c.written ? std::vector<std::string>{} : std::vector<std::string>{"Trouble Writing File!"});
        EndSamplePencilEdit();
        std::ifstream again(cutFile, std::ios::binary);
        const Bytes after((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
        // A write beyond the end would make the file longer, with a gap of zeros before it.
        ASSERT_EQ(after.size(), before.size()) << "the cut file keeps its length";
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (i < c.from || i >= c.to) {
                ASSERT_EQ(after[i], before[i]) << "byte " << i;
            }
        }
        if (c.written) {
            // Without this, a pencil that never wrote would pass the cases where it should.
            EXPECT_NE(after, before);
        }
    }
}

TEST_F(SoundFileView, AMonoFileMetersAsOneBarAndAStereoOneAsTwo) {
    place(400, 400);
    ASSERT_EQ(OpenSoundFile(file("mm.wav", 44100, 16, 1, samples16(std::vector<std::int32_t>(2000, 12000))).c_str(), 0, 1), 0);
    sfView.cursor = 100;
    ShowSfCursorSampleLevels();
    // A mono sample stands for both sides, on the 24-bit scale, and the meters are then drawn as
    // one bar.
    EXPECT_EQ(sfView.cursorSampleLeft, 12000 * 256);
    EXPECT_EQ(sfView.cursorSampleRight, 12000 * 256);
    EXPECT_EQ(sfMetersDrawnAsOne, 1);
    std::vector<std::int32_t> pairs;
    // Left and right differ in size and sign, so swapped or doubled sides would show.
    for (int i = 0; i < 2000; ++i) pairs.push_back(12000), pairs.push_back(-300);
    ASSERT_EQ(OpenSoundFile(file("ms.wav", 44100, 16, 2, samples16(pairs)).c_str(), 0, 1), 0);
    sfView.cursor = 100;
    ShowSfCursorSampleLevels();
    EXPECT_EQ(sfView.cursorSampleRight, -300 * 256);
    EXPECT_EQ(sfMetersDrawnAsOne, 0);
}

namespace {

// Writes a region straight into the table and returns its index, without the Regions view or an
// undo state. Left at -1, zoom and scale say that the region has no view of its own stored.
std::int32_t regionOf(const std::string& path, std::uint32_t start, std::uint32_t end, std::int32_t zoom = -1,
                      std::int32_t scale = -1) {
    const std::int32_t file = FindOrAddSoundFile(path.c_str(), 1);
    EXPECT_GE(file, 0);
    const std::int32_t i = regionCount;
    // Room is made before the record is written, because both slot i and the end mark behind it
    // are stored below.
    EXPECT_EQ(GrowEditTable(kEditTableRegions, std::uint32_t(i), 0, 0), 0);
    RegionRecord r{};
    r.state = kStateRegion;
    std::snprintf(r.name, sizeof r.name, "R%d", i);
    r.start = start;
    r.end = end;
    r.file = file;
    r.zoom = zoom;
    r.scale = scale;
    r.timeStamp = -1;
    regionTable[i] = r;
    // The table is walked up to its end mark, so the mark has to move behind the new record.
    regionTable[i + 1].state = kTableEnd;
    regionCount = i + 1;
    return i;
}

}  // namespace

TEST_F(SoundFileView, ARegionOpensMarkedWithItsStoredViewAndTheLockKeepsTheView) {
    place(600);
    const std::string path = file("r.wav", 44100, 16, 2, samples16(std::vector<std::int32_t>(20000, 100)));
    // Three regions of one file: no stored view, the value 1 for zoom and scale, and a real stored
    // view.
    const std::int32_t plain = regionOf(path, 1000, 3000);
    const std::int32_t none = regionOf(path, 2000, 2500, 1, 1);
    const std::int32_t stored = regionOf(path, 4000, 6000, 64, 1048576);
    ASSERT_EQ(OpenSoundFileInView(plain, 50, 3), 0);
    EXPECT_EQ(sfView.markBegin, 1000u);
    EXPECT_EQ(sfView.markEnd, 3000u);
    // The second argument counts from the region's start, so 50 puts the cursor at 1050.
    EXPECT_EQ(sfView.cursor, 1050u);
    EXPECT_EQ(sfView.outputDevice, 3);
    // The file is not opened again for a region of it: gone from disk, its regions still open.
    fs::rename(folder / "r.wav", folder / "r.moved");
    SetSfZoom(512);
    // Opening a region sets the vertical offset back to 0, which needs a value other than 0 to be
    // seen.
    sfView.verticalOffset = 32;
    ASSERT_EQ(OpenSoundFileInView(none, 0, 5), 0);
    EXPECT_EQ(sfView.samplesPerPixel, 512u) << "zoom and scale 1 store no view";
    EXPECT_EQ(sfView.verticalOffset, 0);
    EXPECT_EQ(sfView.outputDevice, 5);
    ASSERT_EQ(OpenSoundFileInView(stored, 0, 5), 0);
    EXPECT_EQ(sfView.samplesPerPixel, 64u);
    EXPECT_EQ(sfView.waveformScale, 1048576u);
    // From here the lock is on. Zoom, scale and output device must stay as they are, while the
    // marks, the cursor and the vertical offset still follow the region that is opened.
    sfView.viewLock = 1;
    SetSfZoom(8);
    sfView.verticalOffset = -16;
    ASSERT_EQ(OpenSoundFileInView(plain, 0, 7), 0);
    EXPECT_EQ(sfView.samplesPerPixel, 8u);
    // Still the scale of the stored region opened before.
    EXPECT_EQ(sfView.waveformScale, 1048576u);
    EXPECT_EQ(sfView.outputDevice, 5);
    EXPECT_EQ(sfView.verticalOffset, 0);
    EXPECT_EQ(sfView.markBegin, 1000u);
    sfView.viewLock = 0;
    // The name is put back, so the path in the table leads to a file again.
    fs::rename(folder / "r.moved", folder / "r.wav");
}

TEST_F(SoundFileView, AnEntryOpensAtTheFrameItPlaysAndTheCursorsStayInStep) {
    place(600);
    const std::string path = file("e.wav", 44100, 16, 2, samples16(std::vector<std::int32_t>(20000, 100)));
    const std::int32_t region = regionOf(path, 1000, 3000);
    const struct {
        std::int32_t reverse;
        std::uint32_t sfCursor;
    } cases[] = {{-1, 1100}, {1, 2899}};
    // The entry at 10000 plays region frames 1000 to 3000, and the cursor is 100 frames into it.
    // Forwards that is 1000 + 100; reversed it counts back from the last frame, 2999 - 100 = 2899.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reverse);
        {
            // The entry lists are shared with other threads, so the list is emptied under their
            // lock. The inner block frees the lock before addEntry is called.
            std::lock_guard<plat::Lock> hold(editDataLock);
            mtEntryCount[0][0] = 0;
        }
        const std::int32_t e = addEntry(0, region, 10000, 12000);
        mtEntryLists[0][0][e].reverse = c.reverse;
        trackLayer[0] = 0;
        // Rows can be in another order than tracks, so the row showing track 0 is looked up and
        // made the hot one.
        for (std::int32_t r = 0; r < kMtTrackCount; ++r)
            if (trackOrder[r] == 0) hotTrack.hotRow = r;
        mtCursor.cursor = 10100;
        ASSERT_EQ(OpenSoundFileAtMtCursor(), 0);
        EXPECT_EQ(sfView.cursor, c.sfCursor);
        EXPECT_EQ(sfView.linkedEntry.on, 1);
        // Moved away first, so that 10100 can only come from the sync.
        mtCursor.cursor = 0;
        SyncMtCursorToSoundFile();
        EXPECT_EQ(mtCursor.cursor, 10100u);
        // The sync drops the link to the entry, so each case has to open it afresh.
        EXPECT_EQ(sfView.linkedEntry.on, 0);
    }
    // In a gap before the entry nothing opens.
    mtCursor.cursor = 5000;
    EXPECT_EQ(OpenSoundFileAtMtCursor(), 1);
}

TEST_F(SoundFileView, ShiftBKeepsTheLengthUnlessTheEndWouldPassTheFile) {
    place(600);
    ASSERT_EQ(OpenSoundFile(file("b.wav", 44100, 16, 1, samples16(std::vector<std::int32_t>(10000, 0))).c_str(), 0, 1), 0);
    const struct {
        std::uint32_t cursor, begin, end;
    } cases[] = {{2000, 2000, 3000}, {9500, 9500, 10000}};
    // The marked length is 1000. From 2000 the end moves along to 3000; from 9500 it would be
    // 10500 and is held at the file's 10000 frames.
    for (const auto& c : cases) {
        sfView.markBegin = 1000, sfView.markEnd = 2000;
        sfView.cursor = c.cursor;
        // The key must be down while the command runs, as the command looks at Shift itself. It is
        // released at once so the next case starts clear.
        plat::testing::keyDown(plat::kVkShift);
        SetSfMarkBegin();
        plat::testing::keyUp(plat::kVkShift);
        EXPECT_EQ(sfView.markBegin, c.begin);
        EXPECT_EQ(sfView.markEnd, c.end);
    }
    // Play from at or past the end plays nothing and leaves the cursor at the end.
    sfView.playStart = 10000;
    EXPECT_EQ(StartSoundFilePlay(kEngineSfPlay), 1);
    EXPECT_EQ(sfView.cursor, 10000u);
    EXPECT_EQ(engineState.load(), kEngineIdle);
}

namespace {

// A window whose one message moves the tick count on, so a wait for a button
// going up finds its time over without the test waiting.
plat::LResult tickProc(plat::WindowH w, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    // The first parameter is the number of milliseconds to move on.
    if (message == plat::kMsgUser) {
        plat::shiftTickCountForTest(static_cast<std::uint32_t>(wParam));
        return 0;
    }
    return plat::defWindowProc(w, message, wParam, lParam);
}

plat::LParam at(std::int32_t x, std::int32_t y) { return plat::LParam((std::uint32_t(y) << 16) | std::uint32_t(x & 0xFFFF)); }

}  // namespace

// A right click in the waveform toggles play only when the button comes up
// within 200 ms; the toggle is seen by its refusal on an inactive pair.
TEST_F(SoundFileView, ARightClickTogglesPlayOnlyWhenReleasedWithinTwoHundredMilliseconds) {
    place(600);
    ASSERT_EQ(OpenSoundFile(file("r.wav", 44100, 16, 2, samples16(std::vector<std::int32_t>(8000, 0))).c_str(), 0, 1), 0);
    // The refusal's message stands for a toggle: one message means that play was attempted, none
    // that the click was taken as held.
    prefs.waveOutIds[1] = -1;
    sfView.outputDevice = 1;
    FocusView(sfView.hwnd);
    plat::WindowClass wc;
    wc.className = "ZV_SF_TICKS";
    wc.proc = tickProc;
    plat::registerClass(wc);
    const plat::WindowH ticks = plat::createWindow(0, wc.className, "", plat::kStylePopup, 0, 0, 1, 1, 0, 0, 0, nullptr);
    const plat::LParam inWave = at(sfView.waveRect.left + 100, sfView.waveRect.top + 20);
    const struct {
        const char* what;
        std::uint32_t heldMs;
        bool toggles;
    } cases[] = {
        // Real time passes beside the shifted clock while the test process
        // waits its turn, so the held case keeps a margin below the limit.
        {"quick", 0, true},
        {"held 180 ms", 180, true},
        {"held 250 ms", 250, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        warnings();
        // Both messages are posted before the button goes down, because that handler waits for the
        // release and takes messages while it does. They come in the order posted, so the clock
        // has moved by the time the release is seen.
        if (c.heldMs != 0) plat::postMessage(ticks, plat::kMsgUser, c.heldMs, 0);
        plat::postMessage(sfView.hwnd, plat::kMsgRButtonUp, 0, inWave);
        plat::sendMessage(sfView.hwnd, plat::kMsgRButtonDown, 0, inWave);
        plat::pumpUntilIdle();
        EXPECT_EQ(warnings(), c.toggles ? std::vector<std::string>{"One Or More Outputs Are Assigned To InActive Out-Device 2 "}
                                        : std::vector<std::string>{});
        EXPECT_EQ(engineState.load(), kEngineIdle);
    }
    // The window goes first, since a class cannot be removed while a window of it exists.
    plat::destroyWindow(ticks);
    plat::unregisterClass(wc.className, 0);
}

// A click in the waveform during play from the cursor restarts play from the
// clicked frame, during loop play moves the nearer loop edge to it and
// restarts the loop, and during play of the marked area does nothing.
TEST_F(SoundFileView, AClickDuringPlayRestartsFromItOrMovesTheLoopEdge) {
    place(600);
    ASSERT_EQ(OpenSoundFile(file("c.wav", 44100, 16, 2, samples16(std::vector<std::int32_t>(60000, 0))).c_str(), 0, 1), 0);
    FocusView(sfView.hwnd);
    const std::int32_t x = sfView.waveRect.left + 300;
    // beginMoves marks the case where the clicked frame takes over the loop's begin.
    const struct {
        std::int32_t state, action;
        bool beginMoves;
    } cases[] = {{kEngineSfPlay, kAfterStopSfPlayFromMouse, false},
                 {kEngineSfPlayMarked, 0, false},
                 {kEngineSfLoopMarked, kAfterStopRestartSfPlay, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        // All of this is set anew for each case, since a click in the loop case moves a mark and
        // the others must find it unmoved.
        sfView.markBegin = 100, sfView.markEnd = 50000;
        postStopAction = 0;
        postStopArgs[0] = 0;
        // Running as far as the click can tell: the stop it asks for is only
        // noted, as the turning transport clock would take it.
        engineState = c.state;
        engineRunning = 1;
        workerThreads[kTransportClockThread].busy = 1;
        plat::sendMessage(sfView.hwnd, plat::kMsgLButtonDown, 0, at(x, sfView.waveRect.top + 20));
        plat::sendMessage(sfView.hwnd, plat::kMsgLButtonUp, 0, at(x, sfView.waveRect.top + 20));
        // The engine is set back to idle before the checks, so that a failing one leaves no
        // running state behind.
        workerThreads[kTransportClockThread].busy = 0;
        engineRunning = 0;
        engineState = kEngineIdle;
        // Reads the reason and clears it in one step, so the next case starts with none. A case
        // without an action must not ask for a stop either.
        EXPECT_EQ(engineStopReason.exchange(kStopNone), c.action != 0 ? kStopEndOfPlay : kStopNone);
        EXPECT_EQ(postStopAction, c.action);
        if (c.action == kAfterStopSfPlayFromMouse) {
            // What is handed on is the mouse column, not a frame; the frame is worked out when
            // play starts again.
            EXPECT_EQ(postStopArgs[0], x);
        }
        EXPECT_EQ(sfView.markEnd, 50000u);
        if (c.beginMoves) {
            // The clicked frame lies nearer the begin, which takes it.
            EXPECT_GT(sfView.markBegin, 100u);
            EXPECT_LT(sfView.markBegin, 50000u);
            // The loop restarts from the cursor, so both must agree.
            EXPECT_EQ(sfView.playStart, sfView.cursor);
        } else {
            EXPECT_EQ(sfView.markBegin, 100u);
        }
    }
    // Clears the action still waiting, so that no later stop carries it out.
    postStopAction = 0;
}
