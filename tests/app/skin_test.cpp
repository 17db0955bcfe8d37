// Skins: the load order and its names, the fallback for bitmaps a Shades file
// may lack, a failed switch that leaves the old skin whole, damaged
// containers, the metrics that follow the bitmap sizes, and the reset to the
// built-in skin.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/preferences.h"
#include "app/program_resources.h"
#include "app/skin_container.h"
#include "app/skin_drawing.h"
#include "app/startup.h"
#include "app/main_window.h"
#include "mixer/mixer_views.h"
#include "platform/fs/folders.h"
#include "platform/fs/paths.h"
#include "platform/gfx/bmp.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "views/multitrack.h"

namespace {

// One bitmap request as the skin loader reports it to the probe; a nonzero flag marks a bitmap
// taken from the fallback library.
struct Request {
    std::string name;
    std::int32_t fromFallback;
};
// Lives outside the fixture because the probe is a plain function and has no object to write to.
// SetUp empties it for each test.
std::vector<Request> requests;
void record(const char* name, std::int32_t fromFallback) { requests.push_back({name, fromFallback}); }

// Tests build paths in the program's form, with backslashes, while the standard streams and
// std::filesystem need the host's form.
std::string hostPath(const std::string& programPath) {
    std::string host;
    plat::hostPathFromProgramPath(programPath, host);
    return host;
}

// A file that cannot be opened gives an empty vector, not an error, so the failure shows up later
// when the bytes are decoded.
std::vector<std::uint8_t> readHost(const std::string& host) {
    std::ifstream in(host, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The shipped "Steel" Shades file, less the named bitmaps, written into the
// program's Shades folder under a name of the test's own.
std::string writeShades(const std::string& name, const std::vector<std::string>& without) {
    // Starting from a full skin means that a failed load can be put down to the names left out.
    const std::vector<std::uint8_t> steel = readHost(hostPath(std::string(programFolder) + "Shades\\Steel.shd"));
    std::vector<SkinContainerEntry> entries;
    // EXPECT and not ASSERT, since ASSERT returns without a value and this function has to return
    // the path.
    EXPECT_TRUE(DecodeSkinContainer(steel.data(), steel.size(), entries));
    // A name that matches no entry removes nothing and raises no complaint. The file then loads as
    // a complete skin, so the names have to be spelled exactly.
    std::erase_if(entries, [&](const SkinContainerEntry& e) {
        for (const std::string& w : without)
            if (e.name == w) return true;
        return false;
    });
    std::vector<std::uint8_t> file;
    EXPECT_TRUE(EncodeSkinContainer(entries, file));
    const std::string path = std::string(programFolder) + "Shades\\" + name;
    std::ofstream(hostPath(path), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    // Returns the program's form of the path, which is what LoadSkin takes and what skinPath is
    // compared with.
    return path;
}

// Every name of the skin's lists, in the order the load asks for them.
std::vector<std::string> expectedOrder() {
    std::vector<std::string> names;
    // The kind is the outer loop although it is the second index: the three views of kind 0 come
    // first, then the three of kind 1, then those of kind 2.
    for (int kind = 0; kind < 3; ++kind)
        for (int view = 0; view < 3; ++view) names.push_back(skin::kModuleStripNames[view][kind]);
    for (const char* n : skin::kSpriteNames) names.push_back(n);
    for (const char* n : skin::kMeterNames) names.push_back(n);
    for (const char* n : skin::kMixerClientNames) names.push_back(n);
    // Small and medium glyphs take turns, S_0, M_0, S_1, M_1 and so on, rather than one whole set
    // after the other.
    for (int i = 0; i < 16; ++i) {
        names.push_back("LED_Green_S_" + std::to_string(i));
        names.push_back("LED_Green_M_" + std::to_string(i));
    }
    char name[40];
    // Texture numbers start at 1, and each number goes through the formats before the next one
    // begins. The 60 names counted in the test below are 20 numbers in 3 formats.
    for (unsigned i = 1; i <= 20; ++i)
        for (const char* f : skin::kTextureFormats) {
            std::snprintf(name, sizeof name, f, i);
            names.push_back(name);
        }
    for (const char* n : skin::kNamedNames) names.push_back(n);
    return names;
}

// Starts each test on the built-in skin with default preferences, and checks at the end that
// unloading closes the skin libraries that the test's loads opened.
class SkinTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::snprintf(programFolder, sizeof programFolder, "%s", plat::executableFolder().c_str());
        prefs = PrefsRecord{};
        requests.clear();
        // The probe is not set at this point, so this load leaves no requests behind for the test
        // to count.
        ASSERT_EQ(LoadSkin(""), 0);
    }
    void TearDown() override {
        // Taken off before the unload, so a probe set by one test does not record the next test's
        // first load.
        skinRequestProbe = nullptr;
        UnloadSkin();
        // A load that failed or was replaced without closing its library would leave the count
        // above zero here.
        EXPECT_EQ(LoadedSkinLibraryCount(), 0);
    }
};

TEST_F(SkinTest, BuiltInSkinLoadsEveryListNameOnceInOrderWithoutFallback) {
    skinRequestProbe = record;
    ASSERT_EQ(LoadSkin(""), 0);
    const std::vector<std::string> expected = expectedOrder();
    // Has to stop the test when it fails, because the loop below indexes the requests by the
    // expected length.
    ASSERT_EQ(requests.size(), expected.size());
    // Strips, sprites, meters, mixer client bitmaps, glyphs, textures and named bitmaps, 261 in
    // total. A name added to a list needs its count changed here as well.
    EXPECT_EQ(expected.size(), 9u + 54u + 5u + 2u + 32u + 60u + 99u);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(requests[i].name, expected[i]) << "request " << i;
        EXPECT_EQ(requests[i].fromFallback, 0);
    }
    // A set drops duplicates, so equal sizes mean that no name is listed twice.
    EXPECT_EQ(std::set<std::string>(expected.begin(), expected.end()).size(), expected.size());
    EXPECT_NE(skinLibrary, 0u);
    // The built-in skin is what others fall back on, so loading it opens no second library.
    EXPECT_EQ(fallbackLibrary, 0u);
    EXPECT_STREQ(skinPath, "");
    // The sections the views copy rows from, and a device bitmap beside them.
    EXPECT_NE(skinBitmaps.moduleStripInfo[1][0].bits, nullptr);
    // Code that copies rows reads pixels through this pointer. The title bar bitmap checked next
    // has none and can be used through its handle alone.
    EXPECT_NE(skinBitmaps.namedInfo[skin::Audio_MT_In_Track].bits, nullptr);
    EXPECT_EQ(skinBitmaps.namedInfo[skin::JUX_TitleBar_Beg].bits, nullptr);
}

// The show-control entry popup draws and hit-tests its fields at fixed zones
// below the title strip: each lies wholly on a dark display plate of the bitmap.
TEST_F(SkinTest, TheShowControlPopupsFieldsLieOnItsDisplayPlates) {
    ASSERT_EQ(LoadSkin(""), 0);
    const plat::Rect zones[] = {
        {15, 13, 387, 33}, {16, 61, 388, 81}, {17, 112, 116, 130}, {128, 112, 226, 130}, {319, 112, 385, 130},
    };
    // Asserted before the pixel scan, so a bitmap too short for the popup is reported as such.
    ASSERT_GE(SkinHeight(skin::Audio_UserInput_ShowCtrl), 188);  // the OK button's zone ends there
    const plat::DcH dc = plat::createCompatibleDc(0);
    const plat::GdiObjectH old = plat::selectObject(dc, SkinBitmap(skin::Audio_UserInput_ShowCtrl));
    for (const plat::Rect& z : zones) {
        std::int32_t off = 0;
        // Both ends are included, so the zone {15, 13, 387, 33} covers 373 by 21 pixels.
        for (std::int32_t y = z.top; y <= z.bottom; ++y)
            for (std::int32_t x = z.left; x <= z.right; ++x) {
                const plat::Color c = plat::getPixel(dc, {x, y});
                // Counts pixels whose channels add up to more than 45. A grey of 15 per channel
                // passes with exactly 45; a grey of 16 gives 48 and counts as off the plate.
                off += plat::redOf(c) + plat::greenOf(c) + plat::blueOf(c) > 45 ? 1 : 0;
            }
        EXPECT_EQ(off, 0) << "zone " << z.left << "," << z.top;
    }
    // The skin owns this bitmap, so it is taken out of the DC and not deleted here.
    plat::selectObject(dc, old);
    plat::deleteDc(dc);
}

TEST_F(SkinTest, ShadesFileTakesWhatItLacksFromTheBuiltInSkinOnlyForTheFallbackSet) {
    // This bitmap may be borrowed from the built-in skin. The next test leaves out bitmaps that
    // may not, and there the load fails.
    const std::string path = writeShades("NoPopupFader.shd", {"Mixer_Popup_Fader"});
    skinRequestProbe = record;
    ASSERT_EQ(LoadSkin(path.c_str()), 0);
    EXPECT_STREQ(skinPath, path.c_str());
    EXPECT_NE(fallbackLibrary, 0u);
    std::vector<std::string> fromFallback;
    for (const Request& r : requests)
        if (r.fromFallback != 0) fromFallback.push_back(r.name);
    // Comparing the whole list also proves the reverse: nothing that the Shades file does hold was
    // taken from the fallback.
    EXPECT_EQ(fromFallback, std::vector<std::string>{"Mixer_Popup_Fader"});
    EXPECT_NE(SkinBitmap(skin::Mixer_Popup_Fader), 0u);
}

TEST_F(SkinTest, FailedSwitchLeavesThePreviousSkinWhole) {
    const std::string steel = std::string(programFolder) + "Shades\\Steel.shd";
    ASSERT_EQ(LoadSkin(steel.c_str()), 0);
    // A copy of the handles, not of the pixels. Equal handles afterwards show that the old bitmaps
    // were kept, not released and loaded again.
    const SkinBitmaps before = skinBitmaps;
    const SkinLibraryH skinBefore = skinLibrary, fallbackBefore = fallbackLibrary;
    const std::int32_t titleBefore = titleBarHeight;

    struct Case {
        const char* file;
        std::vector<std::string> without;
    };
    const Case cases[] = {
        {"NoPlay.shd", {"Audio_MT_Sw_Play"}},          // a bitmap every skin must hold
        {"NoStrip.shd", {"Mixer_Z_Module_Rtn"}},        // first table
        {"NoGlyph.shd", {"LED_Green_M_15"}},            // last glyph
    };
    // The cases run one after another on the same Steel skin, so a failure that damaged it would
    // also show in the cases after it.
    for (const Case& c : cases) {
        const std::string path = writeShades(c.file, c.without);
        // The code 4 means that a required bitmap is missing. The skin in use stays, unlike with
        // an unreadable file, where LoadSkin returns 0 and the built-in skin takes over.
        EXPECT_EQ(LoadSkin(path.c_str()), 4) << c.file;
        EXPECT_STREQ(skinPath, steel.c_str()) << c.file;
        EXPECT_EQ(skinLibrary, skinBefore);
        EXPECT_EQ(fallbackLibrary, fallbackBefore);
        EXPECT_EQ(titleBarHeight, titleBefore);
        for (int n = 0; n < skin::kNamedCount; ++n) EXPECT_EQ(skinBitmaps.named[n], before.named[n]) << n;
        for (int n = 0; n < skin::kSpriteCount; ++n) EXPECT_EQ(skinBitmaps.sprites[n], before.sprites[n]) << n;
        // The two are Steel and the built-in library open behind it as its fallback.
        EXPECT_EQ(LoadedSkinLibraryCount(), 2);  // nothing of the failed load stays
    }
}

TEST_F(SkinTest, UnreadableShadesFileGivesWayToTheBuiltInSkin) {
    const std::string damagedPath = std::string(programFolder) + "Shades\\Damaged.shd";
    const std::vector<std::uint8_t> good = readHost(hostPath(std::string(programFolder) + "Shades\\Steel.shd"));
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    // The 16 bytes are the whole header. Its entry count still promises a table, but nothing
    // follows it.
    cases.push_back({"header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 16)});
    cases.push_back({"cut in the data", std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2)});
    std::vector<std::uint8_t> badMagic = good;
    badMagic[0] = 'X';
    cases.push_back({"wrong magic", badMagic});
    std::vector<std::uint8_t> hugeCount = good;
    // The count is stored at bytes 12 to 15. Set to 0xFF they claim 4294967295 entries, so the
    // reader has to check the count against the file's size before relying on it.
    hugeCount[12] = hugeCount[13] = hugeCount[14] = hugeCount[15] = 0xFF;
    cases.push_back({"entry count beyond the file", hugeCount});
    std::vector<std::uint8_t> unnamed = good;
    // The name field is 48 bytes long and needs a NUL within it, so filling it completely leaves a
    // name that would run on into the next field.
    for (int i = 0; i < 48; ++i) unnamed[16 + i] = 'A';  // first name without its NUL
    cases.push_back({"name without end", unnamed});
    std::vector<std::uint8_t> farOffset = good;
    // Offsets are stored low byte first, so this is the highest byte: the offset becomes at least
    // 0x7F000000, more than two billion bytes into the file.
    farOffset[16 + 52 + 3] = 0x7F;  // first entry's offset far beyond the end
    cases.push_back({"offset beyond the file", farOffset});
    std::vector<std::uint8_t> badImage = good;
    // Puts the first entry's offset together from its four bytes. The top byte is made unsigned
    // before the shift, since moving it up 24 bits as an int could reach the sign bit.
    const std::uint32_t offset = badImage[16 + 52] | badImage[16 + 53] << 8 | badImage[16 + 54] << 16 |
                                 std::uint32_t(badImage[16 + 55]) << 24;
    // The container's own fields stay intact, so the fault can be found only when the image itself
    // is read.
    badImage[offset] = 'Z';  // the first bitmap's BMP signature
    cases.push_back({"damaged bitmap image", badImage});

    for (const Case& c : cases) {
        std::ofstream(hostPath(damagedPath), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        // Each file is decoded directly and then loaded, which ties the decoder's verdict to what
        // the user gets.
        std::vector<SkinContainerEntry> entries;
        const bool decoded = DecodeSkinContainer(c.bytes.data(), c.bytes.size(), entries);
        const std::int32_t result = LoadSkin(damagedPath.c_str());
        if (std::string(c.what) == "damaged bitmap image") {
            // The container reads; its broken image counts as a missing bitmap.
            EXPECT_TRUE(decoded);
            EXPECT_EQ(result, 4);
        } else {
            EXPECT_FALSE(decoded) << c.what;
            // A refused container must hand back no entries, not even those read before the damage
            // was met.
            EXPECT_TRUE(entries.empty()) << c.what;
            // Giving way counts as success: the result is 0, and no fallback library is open
            // because the built-in skin is itself the main one.
            EXPECT_EQ(result, 0) << c.what;
            EXPECT_EQ(fallbackLibrary, 0u) << c.what;
        }
    }
    const std::string missing = std::string(programFolder) + "Shades\\NoSuchSkin.shd";
    // A path with no file behind it is treated like an unreadable one.
    EXPECT_EQ(LoadSkin(missing.c_str()), 0);
    EXPECT_EQ(fallbackLibrary, 0u);
}

TEST_F(SkinTest, MetricsFollowTheBitmapHeights) {
    struct Case {
        const char* skinFile;
        std::int32_t titleHeight;
        std::int32_t mainTitleHeight;
    };
    // The two skins differ in title height, 20 against 24, so a metric left over from the previous
    // skin fails in the second case.
    const Case cases[] = {{"", 20, 22}, {"Shades\\Steel.shd", 24, 26}};
    for (const Case& c : cases) {
        // An empty file name is passed on as an empty path and selects the built-in skin.
        const std::string path = c.skinFile[0] != '\0' ? std::string(programFolder) + c.skinFile : "";
        ASSERT_EQ(LoadSkin(path.c_str()), 0);
        EXPECT_EQ(titleBarHeight, c.titleHeight);
        EXPECT_EQ(titleBarHeight, SkinHeight(skin::JUX_TitleBar_Beg));
        EXPECT_EQ(mainClientHeight, c.mainTitleHeight);
        // Built from the system's menu and frame heights, so the expected value is worked out here
        // and not written as a number.
        EXPECT_EQ(mainMinWindowHeight, systemMenuBarHeight + thickFrameHeight + c.mainTitleHeight);
        // The rows begin below both the title bar and the client's top bitmap, so both heights
        // have to come from the new skin.
        EXPECT_EQ(mtView.rowsTopY, SkinHeight(skin::Audio_MT_Client_Y) + c.titleHeight);
        EXPECT_EQ(listViewClientTop[0], SkinHeight(skin::Audio_Reg_Client_Y) + c.titleHeight);
        EXPECT_EQ(fxBufferChangeZone.right, SkinWidth(skin::JUX_TitleBar_Main_Net_Mode_View) + 12);
    }
}

TEST_F(SkinTest, ResetReturnsToTheBuiltInSkinNotToThePreferencesShadesFile) {
    const std::string steel = std::string(programFolder) + "Shades\\Steel.shd";
    // The preferences keep naming Steel throughout, so a reset that went by them would load Steel
    // again and fail below.
    std::snprintf(prefs.skinFile, sizeof prefs.skinFile, "%s", steel.c_str());
    ASSERT_EQ(LoadSkin(), 0);  // no path: the preferences' skin
    EXPECT_STREQ(skinPath, steel.c_str());
    EXPECT_NE(fallbackLibrary, 0u);
    mtView.rowHeight = 47;  // the user's row height survives the switch
    OpenShadesFile(1);
    EXPECT_STREQ(skinPath, "");
    EXPECT_EQ(fallbackLibrary, 0u);
    // Steel's title bar is 24 high, so 20 shows that the metrics were worked out again along with
    // the bitmaps.
    EXPECT_EQ(titleBarHeight, 20);
    EXPECT_EQ(mtView.rowHeight, 47);
    EXPECT_FALSE(IsContemporarySkin());
}

// The Full input strip's section buttons hold their lamps: a label letter under
// a lamp, or split around one, is a label the lamp cuts. The channel-number bars
// tile a strip wide so that each number stays in its strip's box.
TEST_F(SkinTest, FullStripSectionLabelsClearTheirLampsAndNumberBoxesMatchTheStrips) {
    struct Section {
        std::int32_t target;  // the section's jump row
        bool labelled;        // false where the lamps leave no room for a label
    };
    const Section sections[] = {{240, true}, {1168, true}, {1898, true}, {2026, true}, {3090, false}, {3433, true}};
    for (const char* file : {"", "Shades\\Steel.shd"}) {
        const std::string path = file[0] != '\0' ? std::string(programFolder) + file : "";
        ASSERT_EQ(LoadSkin(path.c_str()), 0);
        // Compared for the first two views. A bar of another width would drift further from its
        // strip with each repeat across the window.
        EXPECT_EQ(skinBitmaps.mixerClientYInfo[0].width, skinBitmaps.moduleStripInfo[0][0].width) << file;
        EXPECT_EQ(skinBitmaps.mixerClientYInfo[1].width, skinBitmaps.moduleStripInfo[1][0].width) << file;
        const plat::DcH dc = plat::createCompatibleDc(0);
        const plat::GdiObjectH old = plat::selectObject(dc, skinBitmaps.moduleStrips[0][0]);
        for (const Section& sec : sections) {
            const MixerZone* zone = nullptr;
            // The table ends at an entry of kind -1 or at its capacity, whichever comes first;
            // both have to be checked.
            for (std::int32_t i = 0; i < kFullZoneCapacity && FullMixerClickZones[i].kind != -1; ++i) {
                const MixerZone& z = FullMixerClickZones[i];
                // The section is found by the row its button jumps to, which the zone keeps in its
                // maximum field. With the built-in tables changed, the targets above must follow.
                if (z.kind == 0 && z.handler == kJumpMixersToSection && z.maximum == sec.target) zone = &z;
            }
            ASSERT_NE(zone, nullptr) << sec.target;
            // One flag per column from 0 to right + 1, enough for a lamp that ends at the zone's
            // right edge plus its margin.
            std::vector<bool> lampColumn(std::size_t(zone->right + 2), false);
            for (std::int32_t i = 0; i < kFullItemCapacity && FullMixerDisplayItems[i].kind != -1; ++i) {
                const MixerDisplayItem& d = FullMixerDisplayItems[i];
                // Passes over items that are not switches of this strip kind and those lying
                // wholly above or below the button.
                if (d.kind != 0 || d.painter != kDrawSwitchItem || d.drawTop > zone->bottom || d.drawBottom < zone->top)
                    continue;
                // Marks one extra column on either side, so a letter touching a lamp counts as
                // cut: a lamp from 20 to 25 marks 19 to 26.
                for (std::int32_t x = d.drawLeft - 1; x <= d.drawRight + 1; ++x) lampColumn[std::size_t(x)] = true;
            }
            std::int32_t first = -1, last = -1, cut = 0;
            // Stays two pixels inside the button so that its border is not taken for lettering.
            // Columns form the outer loop, which makes the first bright pixel the leftmost and the
            // latest one the rightmost.
            for (std::int32_t x = zone->left + 2; x <= zone->right - 2; ++x)
                for (std::int32_t y = zone->top + 2; y <= zone->bottom - 2; ++y) {
                    const plat::Color c = plat::getPixel(dc, {x, y});
                    // A pixel belongs to the label when its channels add up to 480 or more, an
                    // average of 160.
                    if (plat::redOf(c) + plat::greenOf(c) + plat::blueOf(c) < 3 * 160) continue;
                    cut += lampColumn[std::size_t(x)];
                    if (first < 0) first = x;
                    last = x;
                }
            EXPECT_EQ(first >= 0, sec.labelled) << file << " section " << sec.target;
            EXPECT_EQ(cut, 0) << file << " section " << sec.target << ": label points beside or under a lamp";
            // Finds what the count above cannot: a lamp with letters on both sides and none in its
            // own columns. Lamp columns between the label's two ends are counted, whether or not
            // they hold a bright pixel.
            std::int32_t split = 0;
            // Without a label first stays -1, and the condition keeps the loop from using it as an
            // index.
            for (std::int32_t x = first; first >= 0 && x <= last; ++x) split += lampColumn[std::size_t(x)];
            EXPECT_EQ(split, 0) << file << " section " << sec.target << ": a lamp splits the label";
        }
        plat::selectObject(dc, old);
        plat::deleteDc(dc);
    }
}

// A lit switch's white label wider than its face spills over the face's border
// and bevel columns: every mixer switch label stays clear of them.
TEST_F(SkinTest, MixerSwitchLabelsFitTheirFaces) {
    for (const char* file : {"", "Shades\\Steel.shd"}) {
        const std::string path = file[0] != '\0' ? std::string(programFolder) + file : "";
        ASSERT_EQ(LoadSkin(path.c_str()), 0);
        const plat::DcH dc = plat::createCompatibleDc(0);
        // Counts the sprites that pass the filter, so a renamed set that matched nothing would not
        // pass unnoticed.
        std::int32_t checked = 0;
        for (std::int32_t i = 0; i < skin::kSpriteCount; ++i) {
            const BitmapDescription& info = skinBitmaps.spriteInfo[i];
            if (std::strstr(skin::kSpriteNames[i], "_Sw_") == nullptr || info.width < 10) continue;  // lamps carry no label
            const plat::GdiObjectH old = plat::selectObject(dc, skinBitmaps.sprites[i]);
            std::int32_t spilled = 0;
            // The two outermost columns on each side: for a face 24 wide these are 0, 1, 22 and
            // 23.
            for (std::int32_t x : {0, 1, info.width - 2, info.width - 1})
                for (std::int32_t y = 0; y < info.height; ++y) {
                    const plat::Color c = plat::getPixel(dc, {x, y});
                    // White means more than 230 in all three channels, so a bright but coloured
                    // border does not count.
                    spilled += plat::redOf(c) > 230 && plat::greenOf(c) > 230 && plat::blueOf(c) > 230;
                }
            plat::selectObject(dc, old);
            EXPECT_EQ(spilled, 0) << file << " " << skin::kSpriteNames[i];
            ++checked;
        }
        EXPECT_GT(checked, 20) << file;
        plat::deleteDc(dc);
    }
}

TEST(SkinContainer, EncodeRefusesNamesTheLayoutCannotHold) {
    struct Case {
        std::string name;
        bool ok;
    };
    // The 48-byte name field includes the closing NUL: 47 characters fit and 48 do not. An empty
    // name is refused too.
    const Case cases[] = {{"A", true}, {std::string(47, 'n'), true}, {std::string(48, 'n'), false}, {"", false}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> file;
        // Three bytes that are no image at all: the container carries them unread, and judging a
        // bitmap is left to the loading of the skin.
        SkinContainerEntry e{c.name, kSkinEntryBitmap, {1, 2, 3}};
        EXPECT_EQ(EncodeSkinContainer({e}, file), c.ok) << c.name.size();
        if (!c.ok) continue;
        std::vector<SkinContainerEntry> back;
        ASSERT_TRUE(DecodeSkinContainer(file.data(), file.size(), back));
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].name, c.name);
        EXPECT_EQ(back[0].data, e.data);
    }
}

// A 1-bit BMP's headers and palette claiming width x height, its rows only
// present with pixels set.
std::vector<std::uint8_t> bmpImage(std::uint32_t width, std::uint32_t height, bool pixels) {
    // One bit per pixel, with rows filled up to four bytes: a width of 33 takes 8 bytes, and 8192
    // takes 1024.
    const std::uint32_t stride = (width + 31) / 32 * 4;
    // The 62 bytes are 14 and 40 for the two headers and 8 for the two palette entries. Without
    // pixels the image is just these, however large it claims to be.
    std::vector<std::uint8_t> b(62 + (pixels ? std::size_t(stride) * height : 0), 0);
    const auto put = [&](std::size_t at, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put(2, std::uint32_t(b.size()), 4);
    put(10, 62, 4);
    put(14, 40, 4);
    put(18, width, 4);
    put(22, height, 4);
    put(26, 1, 2);
    put(28, 1, 2);
    // Sets the second palette entry; the first is black because the buffer starts as zeros.
    put(58, 0xFFFFFF, 4);  // palette: black, white
    return b;
}

// A container of bitmap entries by name over one data block, each entry at
// its own (offset, length) within the block.
struct Span {
    // Counted from the start of the data block; rawContainer adds the size of the header and table
    // to get the place in the file.
    std::uint32_t offset, length;
};
// Writes the layout by hand, because the encoder takes separate data for each entry and so offers
// no way to make two entries point at the same bytes.
std::vector<std::uint8_t> rawContainer(const std::vector<std::string>& names, const std::vector<Span>& spans,
                                       const std::vector<std::uint8_t>& block) {
    const std::size_t table = kSkinContainerHeaderBytes + names.size() * kSkinContainerEntryBytes;
    std::vector<std::uint8_t> file(table, 0);
    const auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = std::uint8_t(v >> (8 * i));
    };
    std::memcpy(file.data(), kSkinContainerMagic, sizeof kSkinContainerMagic);
    put(8, kSkinContainerVersion);
    put(12, std::uint32_t(names.size()));
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::size_t row = kSkinContainerHeaderBytes + i * kSkinContainerEntryBytes;
        // No NUL is copied; the zeros already in the row supply it, as long as a name has at most
        // 47 characters.
        std::memcpy(file.data() + row, names[i].data(), names[i].size());
        put(row + 48, kSkinEntryBitmap);
        put(row + 52, std::uint32_t(table + spans[i].offset));
        put(row + 56, spans[i].length);
    }
    file.insert(file.end(), block.begin(), block.end());
    return file;
}

// Adds up the sizes the images claim in their headers. An entry whose size cannot be read adds
// nothing.
std::uint64_t containerPixels(const std::vector<SkinContainerEntry>& entries) {
    std::uint64_t pixels = 0;
    for (const SkinContainerEntry& e : entries) {
        plat::Size size;
        // Widened before multiplying, so that a large claimed size does not overflow 32 bits.
        if (plat::bmpImageSize(e.data.data(), e.data.size(), size)) pixels += std::uint64_t(size.cx) * size.cy;
    }
    return pixels;
}

// Every entry of a Shades file aimed at one huge bitmap, or bitmaps beyond the
// pixel budget: the container is damaged and the built-in skin serves.
TEST_F(SkinTest, ContainersThatShareBytesOrPassThePixelBudgetAreDamaged) {
    for (const char* shipped : {kBuiltInSkinFile, "Shades\\Steel.shd"}) {
        const std::vector<std::uint8_t> bytes = readHost(hostPath(std::string(programFolder) + shipped));
        std::vector<SkinContainerEntry> entries;
        ASSERT_TRUE(DecodeSkinContainer(bytes.data(), bytes.size(), entries)) << shipped;
        // Below an eighth of the budget, which leaves the shipped skins room to grow before the
        // limit could refuse them.
        EXPECT_LT(containerPixels(entries) * 8, kSkinContainerMaxPixels) << shipped;  // far inside the budget
    }
    const std::vector<std::uint8_t> steel = readHost(hostPath(std::string(programFolder) + "Shades\\Steel.shd"));
    std::vector<SkinContainerEntry> steelEntries;
    ASSERT_TRUE(DecodeSkinContainer(steel.data(), steel.size(), steelEntries));
    std::vector<std::string> steelNames;
    for (const SkinContainerEntry& e : steelEntries) steelNames.push_back(e.name);

    // A complete image of 67108864 pixels in about 8 MB. Aimed at by every entry, it would be
    // loaded once per name although the file holds it once.
    const std::vector<std::uint8_t> huge = bmpImage(8192, 8192, true);
    const std::vector<std::uint8_t> claim = bmpImage(4096, 4096, false);  // 16.8 megapixels each
    std::vector<std::uint8_t> fourClaims;
    for (int i = 0; i < 4; ++i) fourClaims.insert(fourClaims.end(), claim.begin(), claim.end());
    // The length of one claim, 62 bytes, used as the unit for the spans below.
    const std::uint32_t n = std::uint32_t(claim.size());
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::vector<Span> spans;
        // A pointer, so that the cases share the two blocks and the large one is not copied.
        const std::vector<std::uint8_t>* block;
        bool decodes;
    };
    // With n = 62, the shared tail is bytes 62 to 123, covered by both spans. Spans that merely
    // touch, one ending where the next begins, are accepted. Three claims make 50331648 pixels and
    // pass; four make 67108864 and do not, so the budget lies between the two.
    const Case cases[] = {
        {"every entry on one bitmap", steelNames,
         std::vector<Span>(steelNames.size(), Span{0, std::uint32_t(huge.size())}), &huge, false},
        {"two entries sharing a tail", {"A", "B"}, {{0, 2 * n}, {n, 2 * n}}, &fourClaims, false},
        {"one inside another", {"A", "B"}, {{0, 3 * n}, {n, 1}}, &fourClaims, false},
        {"side by side", {"A", "B"}, {{0, n}, {n, n}}, &fourClaims, true},
        {"three claims, 50 megapixels", {"A", "B", "C"}, {{0, n}, {n, n}, {2 * n, n}}, &fourClaims, true},
        {"four claims, 67 megapixels", {"A", "B", "C", "D"}, {{0, n}, {n, n}, {2 * n, n}, {3 * n, n}},
         &fourClaims, false},
    };
    const std::string path = std::string(programFolder) + "Shades\\Budget.shd";
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> file = rawContainer(c.names, c.spans, *c.block);
        std::vector<SkinContainerEntry> entries;
        EXPECT_EQ(DecodeSkinContainer(file.data(), file.size(), entries), c.decodes) << c.what;
        if (c.decodes) continue;
        EXPECT_TRUE(entries.empty()) << c.what;
        // Compares addresses to pick out the first case, since cases is looped over by reference.
        if (&c != &cases[0]) continue;  // one load shows what every refusal leads to
        std::ofstream(hostPath(path), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        EXPECT_EQ(LoadSkin(path.c_str()), 0) << c.what;
        EXPECT_EQ(fallbackLibrary, 0u) << c.what;  // the built-in skin alone
        // One library, the built-in skin: the refused file's library is not left open beside it.
        EXPECT_EQ(LoadedSkinLibraryCount(), 1) << c.what;
    }
    std::filesystem::remove(hostPath(path));
}

}  // namespace
