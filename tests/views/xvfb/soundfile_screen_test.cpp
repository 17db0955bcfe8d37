// The SoundFile view on a real X server: a stereo file named on the command
// line, magnified by clicks on the button bar, with a marked area. The screens
// go to ZV_SCREENSHOT_DIR, or to a temporary folder, as PNG files for review.
#include "tests/app/app_fixture.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/interface_kit.h"
#include "app/skin_drawing.h"
#include "app/startup.h"
#include "app/view_management.h"
#include "platform/display/display.h"
#include "platform/fs/paths.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "tests/support/screen_shot.h"
#include "tests/support/sound_file_bytes.h"
#include "tests/support/xvfb.h"
#include "views/soundfile.h"

namespace {

namespace fs = std::filesystem;
using XvfbSoundFile = AppTest;

// Presses and releases the left button at a client point by messages straight to the view, then
// lets the resulting work finish, so the caller can check the state at once.
void click(std::int32_t x, std::int32_t y) {
    // y goes into the high 16 bits and x into the low ones: x 120, y 50 gives 3276920. Masking x
    // keeps a negative one from spilling into y.
    const plat::LParam at = plat::LParam((y << 16) | (x & 0xFFFF));
    plat::sendMessage(sfView.hwnd, plat::kMsgLButtonDown, 1, at);
    plat::sendMessage(sfView.hwnd, plat::kMsgLButtonUp, 0, at);
    plat::pumpUntilIdle();
}

TEST_F(XvfbSoundFile, AStereoFileFromTheCommandLineShowsMarksAndMagnifiedSquares) {
    ZV_NEEDS_PROGRAM(xvfb::toolsPresent(), "Xvfb or xwd");
    const fs::path folder = fs::temp_directory_path() / ("zv_sf_screen_" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::vector<std::uint8_t> data;
    // One second of interleaved stereo: 440 Hz on the first channel and a quieter 1000 Hz on the
    // second, so the two waveforms differ in height and period.
    for (std::uint32_t f = 0; f < 48000; ++f) {
        const double t = double(f) / 48000.0;
        // The sample becomes a signed integer first, since a negative double has no defined
        // conversion to unsigned; the mask then keeps its low 16 bits, so -1 is stored as 0xFFFF.
        zvtest::putLittle(data, std::uint32_t(std::int32_t(20000 * std::sin(2 * M_PI * 440 * t))) & 0xFFFF, 2);
        zvtest::putLittle(data, std::uint32_t(std::int32_t(9000 * std::sin(2 * M_PI * 1000 * t))) & 0xFFFF, 2);
    }
    const fs::path wave = folder / "stereo.wav";
    zvtest::writeSoundFile(wave.string(), false, 48000, 16, 2, data);

    xvfb::Server server;
    ASSERT_TRUE(screenshot::showOnXvfb(server)) << "Xvfb or the display did not start";
    // The path has to be in textBuffer before the application starts and opens the files of the
    // command line.
    std::snprintf(textBuffer, sizeof textBuffer, "%s", plat::programPathFromHostPath(wave.string()).c_str());
    start();
    OpenCommandLineFiles();
    ASSERT_NE(sfView.info.handle, 0u) << "the file on the command line opens in the view";
    plat::moveWindow(sfView.hwnd, 40, 120, 1100, 460, true);
    LayoutSoundFileWindow(nullptr);
    plat::showWindow(sfView.hwnd, plat::kShowShow);
    plat::pumpUntilIdle();
    const std::string shots = screenshot::folder("zv_sf_screen_");
    const screenshot::Shot fitted = screenshot::shootWindow(server.display(), sfView.hwnd, shots, "soundfile_fitted.png");
    EXPECT_TRUE(fitted.taken);

    // Full detail, then three presses of Zoom In: 32 pixels a sample.
    sfView.cursor = 24000;
    FocusView(sfView.hwnd);
    // This press must bring the view to one sample a pixel, the state from which the Zoom In
    // presses start.
    click(sfView.waveLeft + 20, titleBarHeight + 20);
    EXPECT_EQ(sfView.samplesPerPixel, 1u);
    for (int i = 0; i < 3; ++i) click(sfView.waveLeft + 100, titleBarHeight + 20);
    EXPECT_EQ(sfView.pixelsPerSample, 32u);
    // The marks lie 5 and 12 samples from the left edge, so at 32 pixels a sample the area covers
    // 7 * 32 = 224 pixels in width.
    sfView.markBegin = sfView.originSample + 5;
    sfView.markEnd = sfView.originSample + 12;
    // The marks were set directly in the view's state, so the waveform is redrawn and the window
    // repainted before the screen is read.
    RedrawSoundFileWaveform(1);
    plat::invalidateRect(sfView.hwnd, nullptr, true);
    plat::pumpUntilIdle();
    const screenshot::Shot shot = screenshot::shootWindow(server.display(), sfView.hwnd, shots, "soundfile_magnified.png");
    ASSERT_TRUE(shot.taken);
    EXPECT_GT(shot.colours, 8u);
    plat::Rect r;
    plat::getWindowRect(sfView.hwnd, r);
    const auto root = xvfb::readRoot(server.display());
    ASSERT_TRUE(root.has_value());
    plat::Point o{0, 0};
    plat::clientToScreen(sfView.hwnd, o);
    // waveRect is relative to the client area; adding the client origin on the screen gives the
    // part of the root image to count in.
    const plat::Rect wave_{o.x + sfView.waveRect.left, o.y + sfView.waveRect.top, o.x + sfView.waveRect.right,
                           o.y + sfView.waveRect.bottom};
    // Squares and lines in the waveform colour, the marked area as the inverted background.
    EXPECT_GT(screenshot::countColour(*root, wave_, 0xFFFFA0), 500);
    // The area is 224 pixels wide, so this asks for more than 22400 background pixels, the equal
    // of 100 full rows.
    EXPECT_GT(screenshot::countColour(*root, wave_, 0xC3C3C3), 7 * 32 * 100);
    // 0x00005F is the waveform colour 0xFFFFA0 with every bit inverted.
    EXPECT_GT(screenshot::countColour(*root, wave_, 0x00005F), 50) << "squares inside the marked area";
    ShutdownApplication();
    plat::stopDisplay();
    fs::remove_all(folder);
}

}  // namespace
