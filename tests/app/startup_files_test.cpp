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
#include <iterator>
#include <string>
#include <vector>

#include "app/fkey_layouts.h"
#include "app/interface_kit.h"
#include "app/preferences_fields.h"
#include "app/preferences_file.h"
#include "app/skin_container.h"
#include "app/skin_drawing.h"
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

std::vector<std::uint8_t> readHost(const std::string& host) {
    std::ifstream in(host, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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

// A Shades file that opens but cannot dress the program: start-up goes on with
// the built-in skin, says so once, and the preferences keep the file's name.
TEST_F(StartupFiles, UnusableShadesFileStartsWithTheBuiltInSkin) {
    char pattern[] = "/tmp/zv_shades_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    std::string steelHost;
    ASSERT_TRUE(plat::hostPathFromProgramPath(plat::executableFolder() + "Shades\\Steel.shd", steelHost));
    std::vector<SkinContainerEntry> steel;
    const std::vector<std::uint8_t> steelBytes = readHost(steelHost);
    ASSERT_TRUE(DecodeSkinContainer(steelBytes.data(), steelBytes.size(), steel));

    struct Case {
        const char* what;
        const char* without;     // a bitmap every skin must hold
        const char* damaged;     // a bitmap whose image is broken
        bool told;
    };
    const Case cases[] = {
        {"lacks a bitmap", "Audio_MT_Sw_Play", nullptr, true},
        {"damaged bitmap", nullptr, "JUX_Main_Bkgrnd", true},
        {"whole", nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SkinContainerEntry> entries = steel;
        std::erase_if(entries, [&](const SkinContainerEntry& e) { return c.without && e.name == c.without; });
        for (SkinContainerEntry& e : entries)
            if (c.damaged && e.name == c.damaged) e.data[0] = 'Z';
        std::vector<std::uint8_t> shades;
        ASSERT_TRUE(EncodeSkinContainer(entries, shades));
        const std::string shadesHost = folder + "/Test.shd";
        std::ofstream(shadesHost, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(shades.data()), std::streamsize(shades.size()));

        PrefsRecord named;
        std::snprintf(named.skinFile, sizeof named.skinFile, "%s",
                      plat::programPathFromHostPath(shadesHost).c_str());
        std::vector<std::uint8_t> image(kPrefsImageBytes);
        EncodePreferencesImage(named, image.data());
        image.resize(4400);
        commandLine(configFile("shades", ".prf", image));
        start();
        std::vector<std::string> told;
        for (const plat::DialogRequest& r : plat::takeDialogRequests())
            if (r.kind == plat::DialogKind::MessageBox) told.push_back(r.text);
        EXPECT_STREQ(prefs.skinFile, named.skinFile);
        if (c.told) {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0], std::string(named.skinFile) + "\n" + kMsgShadesFileUnusable);
            EXPECT_STREQ(skinPath, "");
            EXPECT_EQ(fallbackLibrary, 0u);
        } else {
            EXPECT_TRUE(told.empty());
            EXPECT_STREQ(skinPath, named.skinFile);
        }
        EXPECT_NE(skinLibrary, 0u);
        ShutdownApplication();
        plat::pumpUntilIdle();
    }
    std::filesystem::remove_all(folder);
}
