// The viewer on a real X server: a 25 fps clip on the timeline of a 30 fps
// session and in edit mode with its marks, at its actual size, read back
// from the screen pixel for pixel against the frame the test decodes itself;
// the menu, the About box and the custom-convert panel; the picture on the
// second monitor in its aspect-fitted rectangle; and a capture's preview
// picture inside the display. The screens go to
// ZV_SCREENSHOT_DIR, or to a temporary folder, as PNG files for review.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <cstdlib>

#include "platform/display/display.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/timers.h"
#include "platform/ui/window.h"
#include "tests/support/screen_shot.h"
#include "tests/videomodule/media_decode.h"
#include "tests/videomodule/viewer_fixture.h"
#include "platform/dialogs/dialog_answers.h"
#include "platform/media/devices.h"
#include "platform/media/media_layer.h"
#include "videomodule/capture.h"
#include "videomodule/conversion.h"
#include "videomodule/frame_display.h"

namespace vmtest {
namespace {

// A wide screen: the primary monitor and a second one beside it.
constexpr plat::Rect kPrimary{0, 0, 1280, 1080};
constexpr plat::Rect kSecond{1280, 0, 1920, 1080};

// One X server and display for the program, made at the first test: the
// display's connection must not outlive its server, so at the end the
// display stops first and then the server goes.
struct Screen {
    xvfb::Server server;
    bool shown = false;
    Screen() {
        setenv("ZV_SCREEN", "1920x1080", 1);
        if (xvfb::toolsPresent()) shown = screenshot::showOnXvfb(server, "1920x1080x24");
    }
};
Screen* theScreen = nullptr;
Screen& screen() {
    if (!theScreen) theScreen = new Screen;
    return *theScreen;
}
class ScreenEnd : public ::testing::Environment {
public:
    void TearDown() override {
        if (!theScreen) return;
        if (theScreen->shown) plat::stopDisplay();
        delete theScreen;
        theScreen = nullptr;
    }
};
[[maybe_unused]] ::testing::Environment* const screenEnd = ::testing::AddGlobalTestEnvironment(new ScreenEnd);

class XvfbViewer : public ViewerWindows {
protected:
    xvfb::Server& server = screen().server;
    bool shown = false;
    std::string shots;

    void SetUp() override {
        shown = screen().shown;
        plat::setMonitorLayout({kPrimary, kSecond});
        shots = screenshot::folder("zv_viewer_shots_");
        ViewerWindows::SetUp();
        if (shown) {
            ASSERT_EQ(CreatePrimarySurface(hostWindow, displayWindow), 0);
            plat::showWindow(frameWindow, plat::kShowNormal);
            plat::showWindow(displayWindow, plat::kShowNormal);
        }
    }
    void TearDown() override {
        ViewerWindows::TearDown();
        plat::setMonitorLayout({});
    }
    void settle() {
        plat::pumpUntilIdle();
        plat::presentIfChanged();
    }
    plat::Rect displayRect() {
        plat::Rect r;
        plat::getWindowRect(displayWindow, r);
        return r;
    }
    // How many pixels of r on the screen differ from the decoded frame.
    std::int32_t differences(const xvfb::Image& root, const plat::Rect& r, const std::vector<std::uint8_t>& frame,
                             std::int32_t w, std::int32_t h) {
        std::int32_t n = 0;
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x) {
                const std::uint8_t* p = &frame[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
                const std::uint32_t want = std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
                n += (root.at(r.left + x, r.top + y) & 0xFFFFFF) != want;
            }
        return n;
    }
    std::string copyClip(const char* key) {
        const fs::path copy = folder / (std::string(key) + ".avi");
        fs::copy_file(MediaFixturePath(key), copy, fs::copy_options::overwrite_existing);
        return programPath(copy);
    }
};

TEST_F(XvfbViewer, TimelineAndEditModeShowTheDecodedFramesAtActualSize) {
    ZV_NEEDS_PROGRAM(shown, "Xvfb or xwd");
    ZV_NEEDS_FFMPEG();
    const std::string path = copyClip("avi");
    EntryDescription e;
    e.clip = clip(path, 0, 49);
    e.start = 0;
    ASSERT_EQ(AddEntry(e, true, false, false), 0);
    SeekTimelineFrame(0, true);
    ZoomViewer(5196);  // "Actual Size"
    settle();
    int w = 0, h = 0;
    DecodeFrame(MediaFixturePath("avi"), 0, &w, &h);
    ASSERT_EQ(displayRect().width(), w);
    ASSERT_EQ(displayRect().height(), h);
    // Timeline frames of the 30 fps session and the 25 fps source frames they show.
    struct Position {
        std::uint32_t t;
        int v;
    };
    for (const Position& p : {Position{0, 0}, Position{7, 5}, Position{31, 25}}) {
        currentFrame.store(p.t);
        SeekTimelineFrame(p.t, true);
        settle();
        const plat::Rect r = displayRect();
        const auto root = screenshot::take(server.display(), r, shots, "viewer_timeline_" + std::to_string(p.t) + ".png");
        ASSERT_TRUE(root.has_value());
        EXPECT_EQ(differences(*root, r, DecodeFrame(MediaFixturePath("avi"), p.v, &w, &h), w, h), 0) << p.t;
    }

    // Edit mode on the same file: steps, then marks drawn on the bar.
    {
        ModuleHold hold(moduleLock);
        ASSERT_EQ(OpenVideoOrImageFile(path.c_str(), false), 0);
    }
    EnterEditMode();
    for (int i = 0; i < 4; ++i) StepForward(false, false, true);
    SetInMark(false);
    for (int i = 0; i < 9; ++i) StepForward(false, false, true);
    SetOutMark(false);
    StepBack(false, false, true);
    settle();
    EXPECT_EQ(editFrame.load(), 12u);
    EXPECT_EQ(editInMark.load(), 4);
    EXPECT_EQ(editOutMark.load(), 13);
    plat::Rect frame;
    plat::getWindowRect(frameWindow, frame);
    const auto root = screenshot::take(server.display(), frame, shots, "viewer_edit_marks.png");
    ASSERT_TRUE(root.has_value());
    const plat::Rect r = displayRect();
    EXPECT_EQ(differences(*root, r, DecodeFrame(MediaFixturePath("avi"), 12, &w, &h), w, h), 0);
    // The In/Out bar is dark red between the marks, below the slider.
    plat::Point client{0, 0};
    plat::clientToScreen(frameWindow, client);
    const plat::Rect bar = InOutBarSpan(4, 13, editTotalFrames);
    ASSERT_GT(bar.width(), 1);
    EXPECT_EQ(root->at(client.x + bar.left + bar.width() / 2, client.y + bar.top + 1) & 0xFFFFFF, 0xC00000u);
}

struct ShotContext {
    const char* file;
    bool taken;
};

TEST_F(XvfbViewer, TheMenuTheAboutBoxAndTheCustomConvertPanelAreDrawn) {
    ZV_NEEDS_PROGRAM(shown, "Xvfb or xwd");
    settle();
    // The menu: its popup is read back while it is open.
    static std::string display;
    static std::string folderPath;
    display = server.display();
    folderPath = shots;
    ShotContext menu{"viewer_menu.png", false};
    plat::setMenuOpenedHook(
        [](void* context) {
            auto* c = static_cast<ShotContext*>(context);
            const auto levels = plat::openMenuLevels();
            if (!levels.empty()) {
                const screenshot::Shot s = screenshot::shootWindow(display, levels.front().window, folderPath, c->file);
                c->taken = s.taken && s.colours > 2;
            }
            plat::endMenu();
            plat::postThreadMessage(plat::currentThreadId(), plat::kMsgNull, 0, 0);
        },
        &menu);
    ShowViewerMenu();
    plat::setMenuOpenedHook(nullptr, nullptr);
    EXPECT_TRUE(menu.taken);

    // The About box runs its own loop: a timer reads it back and a key ends it.
    static bool aboutTaken = false;
    const std::uintptr_t timer = plat::setTimer(plat::kNoHandle, 0, 50, [](plat::WindowH, std::uint32_t, std::uintptr_t id, std::uint32_t) {
        const plat::WindowH box = plat::findWindow("FX_PLUGIN_MSG", "About");
        if (box == plat::kNoHandle) return;
        plat::killTimer(plat::kNoHandle, id);
        const screenshot::Shot s = screenshot::shootWindow(display, box, folderPath, "viewer_about.png");
        aboutTaken = s.taken && s.colours > 1;
        plat::postMessage(box, plat::kMsgKeyDown, plat::kVkEscape, 0);
    });
    ASSERT_NE(timer, 0u);
    ShowViewerAboutBox();
    EXPECT_TRUE(aboutTaken);
    EXPECT_EQ(plat::findWindow("FX_PLUGIN_MSG", "About"), plat::kNoHandle);

    // The panel shows the codec names, greyed fields and its two buttons.
    viewerSettings.customVideoCodec = "DV Video Encoder";
    viewerSettings.customAudioCodec = "PCM";
    CustomConvertPanel panel;
    panel.muteDisabled = true;
    ASSERT_EQ(OpenCustomConvertPanel(panel), 0);
    settle();
    const screenshot::Shot s = screenshot::shootWindow(display, noticeWindow, folderPath, "viewer_convert_panel.png");
    EXPECT_TRUE(s.taken);
    EXPECT_GT(s.colours, 4u);
    // A click on the DV type field toggles it; Cancel closes the panel.
    plat::sendMessage(noticeWindow, plat::kMsgLButtonDown, 0, plat::pointToParam({50, 30}));
    EXPECT_EQ(viewerSettings.customDvType, 1);
    plat::sendMessage(noticeWindow, plat::kMsgLButtonDown, 0, plat::pointToParam({40, 150}));
    EXPECT_FALSE(ConvertPanelOpen());
}

TEST_F(XvfbViewer, ADvConversionChosenInTheMenuWritesAFileTheToolReadsAsDv) {
    ZV_NEEDS_PROGRAM(shown, "Xvfb or xwd");
    ZV_NEEDS_FFMPEG();
    ZV_NEEDS_PROGRAM(::zvtest::onPath("ffprobe"), "ffprobe");
    plat::startMediaLayer();
    const std::string path = copyClip("avi");
    {
        ModuleHold hold(moduleLock);
        ASSERT_EQ(OpenVideoOrImageFile(path.c_str(), false), 0);
    }
    EnterEditMode();
    for (int i = 0; i < 5; ++i) StepForward(false, false, true);
    SetInMark(false);
    for (int i = 0; i < 11; ++i) StepForward(false, false, true);
    SetOutMark(false);
    ASSERT_EQ(editInMark.load(), 5);
    ASSERT_EQ(editOutMark.load(), 16);
    settle();
    const fs::path out = folder / "menu_dv.avi";
    plat::queueDialogPath(out.string());
    plat::queuePopupChoice(5046);  // "Convert To DV Type-2 (Mute Audio) Avi File"
    ShowViewerMenu();
    // The graph's completion comes to the frame window as its event message.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (conversionActive.load() != 0 && std::chrono::steady_clock::now() < end) {
        plat::pumpUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(conversionActive.load(), 0);
    EXPECT_EQ(warnings(), std::vector<std::string>{"Conversion Complete!"});
    const std::string probe = "ffprobe -v error -select_streams v -count_frames -show_entries "
                              "stream=codec_name,width,height,nb_read_frames -of csv=p=0 " + out.string();
    std::string line;
    if (FILE* pipe = popen(probe.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) line += buffer;
        pclose(pipe);
    }
    EXPECT_EQ(line, "dvvideo,720,480,12\n");
    // Each frame is its source frame, scaled to the DV picture.
    int w = 0, h = 0, sw = 0, sh = 0;
    const std::vector<std::uint8_t> first = DecodeFrame(out.string(), 0, &w, &h);
    const std::vector<std::uint8_t> source = DecodeFrame(MediaFixturePath("avi"), 5, &sw, &sh);
    ASSERT_EQ(first.size(), std::size_t(720) * 480 * 4);
    ASSERT_FALSE(source.empty());
    double sum = 0;
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x)
            for (int c = 0; c < 3; ++c)
                sum += std::abs(int(source[(std::size_t(y) * std::size_t(sw) + std::size_t(x)) * 4 + std::size_t(c)]) -
                                int(first[(std::size_t(y * 480 / sh) * 720 + std::size_t(x * 720 / sw)) * 4 + std::size_t(c)]));
    EXPECT_LT(sum / (double(sw) * sh * 3), 20.0);
}

TEST_F(XvfbViewer, TheSecondMonitorShowsThePictureInItsAspectFittedRectangle) {
    ZV_NEEDS_PROGRAM(shown, "Xvfb or xwd");
    ZV_NEEDS_FFMPEG();
    const std::string path = copyClip("avi");
    {
        ModuleHold hold(moduleLock);
        ASSERT_EQ(OpenVideoOrImageFile(path.c_str(), false), 0);
    }
    EnterEditMode();
    ToggleExtendedMonitor(false);
    ASSERT_EQ(extendedMonitorOn.load(), 1) << (warnings().empty() ? "" : warnings().back());
    // 160 x 120 on 640 x 1080: the full width, centred in the height.
    const plat::Rect want = FitAspect(kSecond, 160, 120);
    EXPECT_EQ(extMonitor.destination.left, want.left);
    EXPECT_EQ(want.width(), 640);
    EXPECT_EQ(want.height(), 480);
    EXPECT_EQ(want.top, (1080 - 480) / 2);
    for (int i = 0; i < 3; ++i) StepForward(false, false, true);
    settle();
    const auto root = screenshot::take(server.display(), kSecond, shots, "viewer_second_monitor.png");
    ASSERT_TRUE(root.has_value());
    // The stretched frame fills its rectangle; above and below it stays black.
    std::int32_t lit = 0;
    for (std::int32_t x = want.left + 4; x < want.right - 4; x += 16) lit += (root->at(x, want.top + want.height() / 2) & 0xFFFFFF) != 0;
    EXPECT_GT(lit, 20);
    EXPECT_EQ(root->at(want.left + 320, want.top - 20) & 0xFFFFFF, 0u);
    EXPECT_EQ(root->at(want.left + 320, want.bottom + 20) & 0xFFFFFF, 0u);
    ToggleExtendedMonitor(false);
    EXPECT_EQ(extendedMonitorOn.load(), 0);
}

TEST_F(XvfbViewer, ACapturesPreviewShowsTheDevicesPictureStretchedBelowTheInstructions) {
    ZV_NEEDS_PROGRAM(shown, "Xvfb or xwd");
    ZV_NEEDS_FFMPEG();
    plat::startMediaLayer();
    const std::string still = MediaFixturePath("analogstill");
    ASSERT_FALSE(still.empty());
    plat::setOwnDevicesHidden(plat::kCategoryVideoInput, true);
    plat::addExtraDevice(plat::kCategoryVideoInput, {"An", [still] { return plat::newFileCaptureDevice("analog", still); }});
    viewerSettings.analogVideoName = "An";
    ZoomViewer(5196);  // "Actual Size": 720 x 480 without a file
    settle();
    plat::queueDialogPath((folder / "preview.avi").string());
    ASSERT_EQ(StartAnalogCapture(2, true), 0);
    settle();
    const plat::Rect d = displayRect();
    // The preview: 14 pixels in from each side, below the 60 pixels of instructions.
    const plat::Rect preview{d.left + 14, d.top + 60, d.right - 14, d.bottom};
    const auto root = screenshot::take(server.display(), d, shots, "capture_preview.png");
    StopCapture();
    ASSERT_TRUE(root.has_value());
    int w = 0, h = 0;
    const std::vector<std::uint8_t> picture = DecodeFrame(still, 0, &w, &h);
    ASSERT_EQ(w, 160);
    // Each screen pixel is the picture's pixel under its centre.
    std::int32_t differ = 0;
    for (std::int32_t y = 0; y < preview.height(); ++y)
        for (std::int32_t x = 0; x < preview.width(); ++x) {
            const std::int32_t sx = (2 * x + 1) * w / (2 * preview.width()), sy = (2 * y + 1) * h / (2 * preview.height());
            const std::uint8_t* p = &picture[(std::size_t(sy) * std::size_t(w) + std::size_t(sx)) * 4];
            const std::uint32_t want = std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
            differ += (root->at(preview.left + x, preview.top + y) & 0xFFFFFF) != want;
        }
    EXPECT_LT(differ, preview.width() * preview.height() / 100) << "of " << preview.width() * preview.height();
    // After the stop the preview is gone and the display is the viewer's again.
    settle();
    EXPECT_EQ(plat::getWindow(displayWindow, plat::kGwChild), plat::kNoHandle);
}

}  // namespace
}  // namespace vmtest
