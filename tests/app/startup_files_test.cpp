// Start-up with damaged files beside the program: the F-key files it reads
// before the main window exists, and the Shades file its preferences name.
// The files are made here, under names of this test process, and named on
// the command line so no other test sees them.
#include "tests/app/app_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/fkey_layouts.h"
#include "app/interface_kit.h"
#include "platform/fs/folders.h"
#include "platform/fs/paths.h"
#include "platform/ui/window.h"
#include "mixer/mixer_views.h"
#include "session/byte_order.h"
#include "views/list_views.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

namespace {

class StartupFiles : public AppTest {
protected:
    void TearDown() override {
        AppTest::TearDown();
        for (const std::string& host : made_) std::filesystem::remove(host);
        textBuffer[0] = '\0';
    }
    // A file of the program's Configuration folder, under a name of this process.
    std::string configFile(const char* stem, const char* extension, const std::vector<std::uint8_t>& bytes) {
        const std::string name = std::string(stem) + "_" + std::to_string(getpid()) + extension;
        std::string host;
        EXPECT_TRUE(plat::hostPathFromProgramPath(plat::executableFolder() + "Configuration\\" + name, host));
        std::filesystem::create_directories(std::filesystem::path(host).parent_path());
        std::ofstream(host, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        made_.push_back(host);
        return name;
    }
    static void commandLine(const std::string& line) {
        std::snprintf(textBuffer, sizeof textBuffer, "%s", line.c_str());
    }
    std::vector<std::string> made_;
};

plat::Rect rectOf(plat::WindowH w) {
    plat::Rect r;
    plat::getWindowRect(w, r);
    return r;
}

}  // namespace

// Every word of the layouts the same value: the main window and every view
// still start inside the desktop.
TEST_F(StartupFiles, FKeyFilesOfHugeWindowSizesStartInsideTheDesktop) {
    const std::int32_t fills[] = {0x7FFFFFF0, 0x7FFFFFFF, std::int32_t(0x80000000), 2147483632, -1};
    for (const std::int32_t fill : fills) {
        SCOPED_TRACE(fill);
        std::vector<std::uint8_t> image(kFKeyFileBytes);
        for (std::size_t at = 36; at < image.size(); at += 4) StoreLe32(image.data() + at, std::uint32_t(fill));
        std::memcpy(image.data(), "ZUNVORKEL F-KEY STRUCT         ", 32);
        StoreLe32(image.data() + 32, 10);
        commandLine(configFile("huge", ".fky", image) + " " + configFile("hugealt", ".fky", image));
        start();
        const plat::Rect desk = plat::virtualScreen();
        for (const plat::WindowH w : {mainHwnd, mtView.hwnd, fullMixerView.hwnd, zoomMixerView.hwnd,
                                      explodedMixerView.hwnd, sfView.hwnd, regionsView.hwnd}) {
            if (w == 0) continue;
            const plat::Rect r = rectOf(w);
            EXPECT_EQ(intersect(r, desk), r);
            EXPECT_GE(r.width(), 1);
            EXPECT_GE(r.height(), 1);
        }
        ShutdownApplication();
        plat::pumpUntilIdle();
    }
}
