// The settings files: the preferences image, the F-key layout sets and their
// recall onto real windows, the Fx group file's re-matching, the custom-control
// file, and saves that keep the old file when they fail.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "app/config_files.h"
#include "app/fkey_layouts.h"
#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/preferences_fields.h"
#include "app/preferences_file.h"
#include "app/program_resources.h"
#include "app/record_image.h"
#include "app/safe_save.h"
#include "app/skin_drawing.h"
#include "mixer/mixer_views.h"
#include "platform/fs/paths.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "plugins/fx_modules.h"
#include "sync/control_track.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A fresh program folder per test; the program sees it in its own path form.
class SettingsFiles : public ::testing::Test {
protected:
    // Sets programFolder with its trailing backslash, so program() can append a bare file name.
    // The desktop size is set here as well, because the built-in F-key layouts are worked out from
    // it. Clearing prefs keeps one test's settings from becoming the next one's fallbacks.
    void SetUp() override {
        char pattern[] = "/tmp/zv_settings_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        host_ = pattern;
        const std::string folder = plat::programPathFromHostPath(host_) + "\\";
        std::snprintf(programFolder, sizeof programFolder, "%s", folder.c_str());
        prefs = PrefsRecord{};
        sessionIoBuffer = nullptr;
        desktopWidth = 1920;
        desktopHeight = 1080;
    }
    void TearDown() override {
        // FailedSavesKeepTheOldFile takes the write permission off this folder, and without that
        // permission rm could not remove the entries inside it.
        chmod(host_.c_str(), 0755);
        std::string cmd = "rm -rf '" + host_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    // host() and program() name the same file in two path forms: the test's own streams and system
    // calls take the host form, the functions under test take the program form.
    std::string host(const char* name) const { return host_ + "/" + name; }
    std::string program(const char* name) const { return std::string(programFolder) + name; }
    // A file that does not exist gives an empty vector, since the stream fails to open and the
    // iterator is at its end from the start. Checks for a missing file rely on this.
    static Bytes read(const std::string& hostPath) {
        std::ifstream in(hostPath, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    static void write(const std::string& hostPath, const Bytes& bytes) {
        std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Records are compared through their encoded image, so a difference in any coded field shows
    // without a comparison per field.
    static Bytes image(const PrefsRecord& r) {
        Bytes b(kPrefsImageBytes);
        EncodePreferencesImage(r, b.data());
        return b;
    }
    std::string host_;
};

// Gives every field its own bytes, so a field coded at a wrong offset shows.
struct Scribble {
    // The counter runs on from field to field, so equal-sized neighbours get different bytes. The
    // first bytes are 1 * 7 + 1 = 8, then 15, then 22; as 7 is odd, the sequence passes through
    // 256 values before it repeats.
    std::uint32_t next = 1;
    template <typename T>
    void operator()(std::size_t, T& field) {
        auto* p = reinterpret_cast<std::uint8_t*>(&field);
        for (std::size_t i = 0; i < sizeof field; ++i) p[i] = static_cast<std::uint8_t>(next++ * 7 + 1);
    }
};

TEST_F(SettingsFiles, PreferencesImageKeepsEveryFieldAtItsOffset) {
    PrefsRecord scribbled;
    VisitPrefsFields(scribbled, Scribble{});
    Bytes b = image(scribbled);
    // Words are little-endian at their table offsets.
    EXPECT_EQ(LoadLe32(b.data() + 4132), static_cast<std::uint32_t>(scribbled.dialogPosition));
    // This offset is the last word before byte 4400, where a saved file ends.
    EXPECT_EQ(LoadLe32(b.data() + 4396), scribbled.centerToQuarter);
    // The field has 64 bytes; the last one belongs to the terminator and is left out of the
    // comparison.
    EXPECT_EQ(0, std::memcmp(b.data() + 4148, scribbled.hostName, 63));
    PrefsRecord back;
    DecodePreferencesImage(b.data(), back);
    // Decoding ends the texts inside their fields, while the scribbled texts run to the last byte.
    // The source needs the same terminators before the two images can be equal.
    VisitPrefsFields(scribbled, TextTerminator{});
    EXPECT_EQ(image(back), image(scribbled));
}

TEST_F(SettingsFiles, WrittenPreferencesAreTheImageWithoutItsEndTagAndReadBackWhole) {
    prefs.dialogPosition = 7;
    prefs.edlUndoLevels = 42;
    prefs.outBufferSamples = 2048;
    prefs.waveOutIds[11] = 3;
    std::strcpy(prefs.waveOutNames[11], "Line 11/12");
    std::strcpy(prefs.hostName, "studio-b");
    std::strcpy(prefs.soundFileUndoPath, "Z:\\undo\\");
    prefs.customTaper[11] = 77;
    prefs.centerToQuarter = 1;
    ASSERT_EQ(SavePreferencesTo(program("t.prf").c_str()), kSaveDone);
    const Bytes saved = image(prefs);
    const Bytes file = read(host("t.prf"));
    // The file stops where the end tag begins, so it is shorter than the image that
    // EncodePreferencesImage makes.
    ASSERT_EQ(file.size(), 4400u);
    const char head[] = "ZUNVORKEL PREFERENCES STRUCT   ";
    // The text has 31 characters, so comparing 32 bytes takes in its terminating zero. The version
    // word follows directly at offset 32.
    EXPECT_EQ(0, std::memcmp(file.data(), head, 32));
    EXPECT_EQ(LoadLe32(file.data() + 32), 10u);
    EXPECT_EQ(Bytes(saved.begin(), saved.begin() + 4400), file);

    // Starting again from a fresh record means that the values found below can have come from
    // nowhere but the file.
    prefs = PrefsRecord{};
    ASSERT_EQ(LoadPreferencesFrom(program("t.prf").c_str()), kPrefsRead);
    // The comparison covers the end tag too, which the file does not hold: loading has to leave it
    // as a fresh record has it.
    EXPECT_EQ(image(prefs), saved);
    EXPECT_EQ(std::string(prefs.hostName), "studio-b");
}

TEST_F(SettingsFiles, OutdatedOrHeadlessPreferencesLeaveTheDefaults) {
    PrefsRecord defaults;
    ResetPreferencesRecord(defaults);
    PrefsRecord other = defaults;
    other.dialogPosition = 1;
    // The last two cases are read in spite of this text, so the version and the length decide
    // whether a file is accepted, not its tag.
    std::strcpy(other.tag, "any text at all");
    struct Case {
        std::uint32_t version;
        std::size_t size;
        std::int32_t result;
    };
    // Version 10 is the lowest one accepted, and a later one such as 11 is read as well. A file of
    // 35 bytes is one short of the 32-byte tag plus the 4-byte version, so it counts as outdated
    // although the image it was cut from says 10.
    const Case cases[] = {
        {9, 4400, kPrefsOutdated}, {0, 4400, kPrefsOutdated}, {10, 35, kPrefsOutdated},
        {10, 0, kPrefsOutdated},   {10, 4400, kPrefsRead},     {11, 4400, kPrefsRead},
    };
    for (const Case& c : cases) {
        other.version = c.version;
        Bytes b = image(other);
        b.resize(c.size);
        write(host("v.prf"), b);
        prefs = PrefsRecord{};
        EXPECT_EQ(LoadPreferencesFrom(program("v.prf").c_str()), c.result) << c.version << " " << c.size;
        // A refused file must leave the default position, not the 1 it carries.
        EXPECT_EQ(prefs.dialogPosition, c.result == kPrefsRead ? 1 : defaults.dialogPosition);
    }
    EXPECT_EQ(LoadPreferencesFrom(program("none.prf").c_str()), kPrefsMissing);
}

TEST_F(SettingsFiles, ShortPreferencesReplaceOnlyTheBytesTheyHold) {
    PrefsRecord defaults;
    ResetPreferencesRecord(defaults);
    PrefsRecord changed = defaults;
    for (auto& id : changed.waveInIds) id = 2;
    std::strcpy(changed.waveInNames[4], "Input 5");
    changed.inPreloadBuffers = 9;
    // The 200 bytes are enough to run across byte 2000, so the cut leaves part of this text from
    // the file and the rest from the defaults.
    std::memset(changed.sessionFolder, 'q', 200);  // cut by the file's end inside this field
    Bytes file = image(changed);
    file.resize(2000);
    write(host("s.prf"), file);
    ASSERT_EQ(LoadPreferencesFrom(program("s.prf").c_str()), kPrefsRead);
    const Bytes loaded = image(prefs);
    const Bytes before = image(defaults);
    // The two checks split the image at byte 2000: what lies before it comes from the file, what
    // lies after it from the reset record. Bytes 2000 and up of the changed record must not
    // appear.
    EXPECT_TRUE(std::equal(file.begin(), file.end(), loaded.begin()));
    EXPECT_TRUE(std::equal(before.begin() + 2000, before.end(), loaded.begin() + 2000));

    // A longer file is read up to the record's size: its end tag is in memory only.
    Bytes longer = image(changed);
    // 600 bytes more than a saved file, and still accepted. The 32 bytes of E at 4400 land in the
    // end tag, whose last byte is kept for the terminator, so 31 remain.
    longer.resize(5000, 'F');
    std::memset(longer.data() + 4400, 'E', 32);
    write(host("l.prf"), longer);
    ASSERT_EQ(LoadPreferencesFrom(program("l.prf").c_str()), kPrefsRead);
    EXPECT_EQ(std::string(prefs.endTag), std::string(31, 'E'));
    ASSERT_EQ(SavePreferencesTo(program("l.prf").c_str()), kSaveDone);
    // Saving does not carry the extra bytes along: the 5000-byte file is replaced by one of the
    // usual length.
    EXPECT_EQ(read(host("l.prf")).size(), 4400u);
}

TEST_F(SettingsFiles, PreferenceValuesOutOfRangeFallBackAndTextsEndInsideTheirFields) {
    prefs.dialogPosition = 2;  // a setting in force: the fallback for its field
    PrefsRecord defaults;
    // This has to come after the position is set to 2, because the reset record takes that field
    // from prefs. The final check shows it: the last case's file holds the default position, and
    // it still reads back as 2.
    ResetPreferencesRecord(defaults);
    struct Case {
        std::size_t offset;
        std::uint32_t value;
    };
    // Pairs of an image offset and a word that its field refuses. Values such as 0xFFFFFFFF are
    // negative when read as signed, here -1, so the lower bounds are tried as well as the upper
    // ones.
    const Case cases[] = {
        {4132, 10},  {4132, 0xFFFFFFFF}, {3320, 0},   {3320, 100}, {4124, 0},   {4124, 11},   {3312, 12},
        {4352, 0xFFFFFFFF}, {3684, 4},   {3728, 5},   {4228, 3},   {4360, 64},  {2976, 0},    {1124, 0},
        {3012, 17},  {4212, 4},          {4368, 0},   {3676, 3},   {4216, 5000}, {36, 0xFFFFFFFE},
    };
    const Bytes good = image(defaults);
    for (const Case& c : cases) {
        // Each case damages a fresh copy of the good image, so a single field is wrong at a time
        // and the load as a whole still succeeds.
        Bytes b = good;
        StoreLe32(b.data() + c.offset, c.value);
        write(host("r.prf"), b);
        ASSERT_EQ(LoadPreferencesFrom(program("r.prf").c_str()), kPrefsRead);
        EXPECT_EQ(LoadLe32(image(prefs).data() + c.offset), LoadLe32(good.data() + c.offset)) << c.offset;
    }
    EXPECT_EQ(prefs.dialogPosition, 2);

    Bytes b = good;
    // The three fills leave no zero byte in their fields. The load has to give up the last byte of
    // each for a terminator, which turns 32, 64 and 260 bytes into texts of 31, 63 and 259
    // characters.
    std::memset(b.data() + 84, 'A', 32);      // waveOutNames[0]
    std::memset(b.data() + 4148, 'B', 64);    // hostName
    std::memset(b.data() + 1144, 'C', 260);   // soundFilePlaybackPath
    write(host("t.prf"), b);
    ASSERT_EQ(LoadPreferencesFrom(program("t.prf").c_str()), kPrefsRead);
    EXPECT_EQ(std::strlen(prefs.waveOutNames[0]), 31u);
    EXPECT_EQ(std::strlen(prefs.hostName), 63u);
    EXPECT_EQ(std::strlen(prefs.soundFilePlaybackPath), 259u);
}

TEST_F(SettingsFiles, FailedSavesKeepTheOldFile) {
    ASSERT_EQ(SavePreferencesTo(program("k.prf").c_str()), kSaveDone);
    const Bytes old = read(host("k.prf"));
    // The record now differs from the file, so a save that got through in spite of its error code
    // would show as changed bytes.
    prefs.dialogPosition = 8;

    // The temporary name taken by a folder: nothing can be created beside.
    ASSERT_EQ(mkdir((host("k.prf") + ReplacingTempSuffix()).c_str(), 0755), 0);
    EXPECT_EQ(SavePreferencesTo(program("k.prf").c_str()), kSaveCreateFailed);
    EXPECT_EQ(read(host("k.prf")), old);
    // The name must be free again, or the next failures would come from this folder and not from
    // the permissions they test.
    rmdir((host("k.prf") + ReplacingTempSuffix()).c_str());

    // A read-only file is not replaced.
    chmod(host("k.prf").c_str(), 0444);
    EXPECT_EQ(SavePreferencesTo(program("k.prf").c_str()), kSaveCreateFailed);
    EXPECT_EQ(read(host("k.prf")), old);
    chmod(host("k.prf").c_str(), 0644);

    // A read-only folder, where the system enforces it.
    if (geteuid() != 0) {
        chmod(host_.c_str(), 0555);
        EXPECT_EQ(SavePreferencesTo(program("k.prf").c_str()), kSaveCreateFailed);
        EXPECT_EQ(read(host("k.prf")), old);
        chmod(host_.c_str(), 0755);
    }
    // With the obstacles gone, the same call succeeds, which shows that the failures left nothing
    // behind that blocks a later save.
    EXPECT_EQ(SavePreferencesTo(program("k.prf").c_str()), kSaveDone);
    EXPECT_NE(read(host("k.prf")), old);
    // After a good save no content is left under the temporary name.
    EXPECT_TRUE(read(host("k.prf") + ReplacingTempSuffix()).empty());
}

// --- F-key layouts ------------------------------------------------------------

Bytes fkeyImage(const FKeyLayoutSet& set) {
    // The image is as long as the struct itself, so sets can be compared, cut and written as files
    // through it.
    Bytes b(sizeof(FKeyLayoutSet));
    EncodeFKeyImage(set, b.data());
    return b;
}

TEST_F(SettingsFiles, FKeyFileHoldsTheSlotsAtTheirOffsets) {
    FKeyLayoutSet& set = fkeyLayouts[kFKeyNormalSet];
    set = FKeyLayoutSet{};
    set.focusView[5] = kViewShowCtrl;
    set.multiTrackRowHeight[3] = 77;
    set.libraryX[1][12] = 1234;
    set.explodedMixerHeight[12] = 4321;
    set.mainState[7] = kFKeyMaximized;
    ASSERT_EQ(SaveFKeySetTo(program("a.fky").c_str(), 0), kSaveDone);
    const Bytes file = read(host("a.fky"));
    ASSERT_EQ(file.size(), 6536u);
    EXPECT_EQ(0, std::memcmp(file.data(), "ZUNVORKEL F-KEY STRUCT         ", 32));
    struct Case {
        std::size_t offset;
        std::uint32_t value;
    };
    // Tables are runs of 13 four-byte slots, 52 bytes each. focusView starts at 36, so slot 5 is
    // at 56; mainState follows at 36 + 52 = 88. Row 1 of libraryX lies 52 bytes after row 0, which
    // puts its slot 12 at 4144 + 52 + 48 = 4244. Slot 12 of explodedMixerHeight is at 6532, the
    // last word of the 6536 bytes.
    const Case cases[] = {{32, 10},   {36 + 4 * 5, 16},       {1336 + 4 * 3, 77},
                          {4144 + 52 + 48, 1234}, {6484 + 48, 4321}, {88 + 28, 16777216}};
    for (const Case& c : cases) EXPECT_EQ(LoadLe32(file.data() + c.offset), c.value) << c.offset;

    const Bytes saved = fkeyImage(set);
    // The set is cleared so that the comparison below cannot pass on what was still in memory.
    set = FKeyLayoutSet{};
    EXPECT_EQ(ReadFKeyFile(program("a.fky").c_str(), 0, 0), 0);
    EXPECT_EQ(fkeyImage(set), saved);
}

TEST_F(SettingsFiles, RefusedFKeyFilesLeaveTheBuiltInLayouts) {
    SetDefaultFKeyLayouts(1);
    CopyDefaultFKeySlots(1);
    const Bytes builtIn = fkeyImage(fkeyLayouts[kFKeyAlternateSet]);
    FKeyLayoutSet other = fkeyLayouts[kFKeyAlternateSet];
    other.multiTrackX[4] = 999;
    struct Case {
        std::uint32_t version;
        std::size_t size;
        std::int32_t result;
    };
    // A result of 1 means refused, 0 means read. Version 9 is too old, and 20 bytes end before the
    // version word. The last case is accepted though it is short: its 100 bytes hold the tag, the
    // version, the focus table and three main states.
    const Case cases[] = {{9, 6536, 1}, {10, 20, 1}, {10, 6536, 0}, {12, 100, 0}};
    for (const Case& c : cases) {
        other.version = c.version;
        Bytes b = fkeyImage(other);
        b.resize(c.size);
        write(host("b.fky"), b);
        EXPECT_EQ(ReadFKeyFile(program("b.fky").c_str(), 0, 1), c.result) << c.version << " " << c.size;
        // A short file that is accepted replaces just its own bytes. The third case leaves 999 in
        // the set, so the fourth passes only if reading starts again from the built-in layouts and
        // lays the 100 bytes over them.
        Bytes expected = c.size == 6536 && c.result == 0 ? fkeyImage(other) : builtIn;
        if (c.result == 0 && c.size < 6536) std::copy(b.begin(), b.end(), expected.begin());
        EXPECT_EQ(fkeyImage(fkeyLayouts[kFKeyAlternateSet]), expected) << c.version << " " << c.size;
    }
    EXPECT_EQ(ReadFKeyFile(program("missing.fky").c_str(), 0, 1), 1);
    EXPECT_EQ(fkeyImage(fkeyLayouts[kFKeyAlternateSet]), builtIn);
}

TEST_F(SettingsFiles, BuiltInLayoutsFitTheDesktop) {
    struct Case {
        std::int32_t width, height;
    };
    // The limits are shared with other tests, so they are put back at the end.
    const ViewSizeLimits fullBefore = fullMixerLimits;
    fullMixerLimits.maxHeight = 652;  // the Full mixer's whole height
    for (const Case& c : {Case{1024, 768}, Case{1440, 900}, Case{1920, 1080}, Case{2560, 1440}}) {
        desktopWidth = c.width;
        desktopHeight = c.height;
        // The two calls belong together: the defaults are worked out from the desktop size set
        // just above, then copied into the slots. They are repeated for each size, since a set
        // made for another desktop would not fit.
        SetDefaultFKeyLayouts(0);
        CopyDefaultFKeySlots(0);
        const FKeyLayoutSet& s = fkeyLayouts[kFKeyNormalSet];
        for (std::int32_t k = 0; k < kFKeySlots; ++k) {
            const std::int32_t shown[] = {s.multiTrackShown[k], s.fullMixerShown[k], s.explodedMixerShown[k]};
            const std::int32_t x[] = {s.multiTrackX[k], s.fullMixerX[k], s.explodedMixerX[k]};
            const std::int32_t w[] = {s.multiTrackWidth[k], s.fullMixerWidth[k], s.explodedMixerWidth[k]};
            const std::int32_t y[] = {s.multiTrackY[k], s.fullMixerY[k], s.explodedMixerY[k]};
            const std::int32_t h[] = {s.multiTrackHeight[k], s.fullMixerHeight[k], s.explodedMixerHeight[k]};
            for (int v = 0; v < 3; ++v) {
                // Rectangles of hidden views are not checked.
                if (shown[v] != kFKeyShown) continue;
                EXPECT_GE(x[v], 0);
                EXPECT_GT(w[v], 0);
                EXPECT_LE(x[v] + w[v], c.width) << c.width << " slot " << k << " view " << v;
                EXPECT_LE(y[v] + h[v], c.height) << c.height << " slot " << k << " view " << v;
            }
            EXPECT_EQ(s.focusView[k], k == 7 ? kViewShowCtrl : k == 8 ? kViewFullMixer : kViewMultiTrack);
        }
        EXPECT_EQ(s.showCtrlShown[7], kFKeyShown);
        EXPECT_EQ(s.fxChoicesShown[2], kFKeyShown);
        EXPECT_EQ(s.zoomMixerScrollY[0], 4293);
        // A Full mixer too short for its strip scrolls just far enough to show the strip's foot.
        EXPECT_EQ(s.fullMixerHeight[0] + s.fullMixerScrollY[0], 652) << c.height;
        EXPECT_GE(s.fullMixerScrollY[0], 0) << c.height;
    }
    fullMixerLimits = fullBefore;
}

plat::LResult testProc(plat::WindowH w, std::uint32_t m, plat::WParam wp, plat::LParam lp) {
    return plat::defWindowProc(w, m, wp, lp);
}

// Real windows stand in for the views the layouts move.
class FKeyRecall : public SettingsFiles {
protected:
    // The base runs first, because the layouts made at the end depend on its desktop size. Both
    // sets are filled, as Alt picks the second one.
    void SetUp() override {
        SettingsFiles::SetUp();
        plat::WindowClass wc;
        wc.proc = testProc;
        wc.className = "ZV_FKEY_TEST";
        plat::registerClass(wc);
        auto make = [](std::int32_t x) {
            return plat::createWindow(0, "ZV_FKEY_TEST", "", plat::kStylePopup | plat::kStyleVisible, x, 40, 300, 200,
                                      0, 0, 0, nullptr);
        };
        mainHwnd = make(0);
        mtView.hwnd = make(100);
        fullMixerView.hwnd = make(200);
        sfView.hwnd = make(300);
        fkeysBlocked = 0;
        SetDefaultFKeyLayouts(0);
        CopyDefaultFKeySlots(0);
        SetDefaultFKeyLayouts(1);
        CopyDefaultFKeySlots(1);
    }
    void TearDown() override {
        // The loop goes over the addresses of the handles so that the variables themselves are
        // cleared; otherwise they would name destroyed windows in later tests.
        for (plat::WindowH* w : {&mainHwnd, &mtView.hwnd, &fullMixerView.hwnd, &sfView.hwnd}) {
            plat::destroyWindow(*w);
            *w = 0;
        }
        focusedView = 0;
        SettingsFiles::TearDown();
    }
    // The result holds edges, whereas place() takes a width and a height: a window placed at 150,
    // 60 with 1200 by 400 reads back as 150, 60, 1350, 460.
    static plat::Rect rectOf(plat::WindowH w) {
        plat::Rect r;
        plat::getWindowRect(w, r);
        return r;
    }
    static void place(plat::WindowH w, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
        plat::moveWindow(w, x, y, width, height, true);
    }
};

// Slots are numbered like the keys, so kF1 + 2 is F3 and belongs to slot 3. The three flags after
// the key in HandleFunctionKey are Shift, Ctrl and Alt.
constexpr std::int32_t kF1 = 112;

TEST_F(FKeyRecall, FKeysRecallTheWindowsAShiftFKeyStored) {
    place(mainHwnd, 0, 0, 1900, 1000);
    place(mtView.hwnd, 150, 60, 1200, 400);
    place(fullMixerView.hwnd, 1500, 500, 320, 500);
    place(sfView.hwnd, 150, 470, 1200, 300);
    // Hidden before the layout is stored, so the slot records the view as not shown and the recall
    // has to hide it again.
    plat::showWindow(sfView.hwnd, plat::kShowHide);
    FocusView(fullMixerView.hwnd);
    HandleFunctionKey(kF1 + 2, 1, 0, 0);  // Shift+F3
    const FKeyLayoutSet& s = fkeyLayouts[kFKeyNormalSet];
    EXPECT_EQ(s.multiTrackX[3], 150);
    EXPECT_EQ(s.multiTrackWidth[3], 1200);
    EXPECT_EQ(s.soundFileShown[3], 0);
    EXPECT_EQ(s.fullMixerShown[3], kFKeyShown);
    EXPECT_EQ(s.focusView[3], kViewFullMixer);

    // Position, visibility and focus are all changed here, so that the checks below see the work
    // of the recall and not the state left from storing.
    place(mtView.hwnd, 10, 10, 500, 300);
    place(fullMixerView.hwnd, 20, 20, 200, 200);
    plat::showWindow(sfView.hwnd, plat::kShowNormal);
    FocusView(mtView.hwnd);
    HandleFunctionKey(kF1 + 2, 0, 0, 0);  // F3
    struct Case {
        plat::WindowH window;
        plat::Rect rect;
    };
    const Case cases[] = {{mtView.hwnd, {150, 60, 1350, 460}},
                          {fullMixerView.hwnd, {1500, 500, 1820, 1000}},
                          {sfView.hwnd, {150, 470, 1350, 770}}};
    for (const Case& c : cases) {
        const plat::Rect r = rectOf(c.window);
        EXPECT_EQ(r.left, c.rect.left);
        EXPECT_EQ(r.top, c.rect.top);
        EXPECT_EQ(r.right, c.rect.right);
        EXPECT_EQ(r.bottom, c.rect.bottom);
    }
    EXPECT_FALSE(plat::isWindowVisible(sfView.hwnd));
    EXPECT_EQ(focusedView, fullMixerView.hwnd);

    // Alt works on the other set; its slot 3 was never stored.
    HandleFunctionKey(kF1 + 2, 0, 0, 1);
    // The window therefore goes to the built-in position of the alternate set, not to the 150
    // stored in the normal one.
    EXPECT_EQ(rectOf(mtView.hwnd).left, fkeyLayouts[kFKeyAlternateSet].multiTrackX[3]);
}

TEST_F(FKeyRecall, BlockedOrCtrlFKeysNeitherStoreNorRecall) {
    place(mtView.hwnd, 150, 60, 1200, 400);
    // Taken after the window was moved to 150, so a store that slipped through would make the set
    // differ from this copy.
    const FKeyLayoutSet before = fkeyLayouts[kFKeyNormalSet];
    fkeysBlocked = 1;
    HandleFunctionKey(kF1, 1, 0, 0);
    HandleFunctionKey(kF1, 0, 0, 0);
    fkeysBlocked = 0;
    HandleFunctionKey(kF1 + 4, 1, 1, 0);  // Ctrl+Shift+F5 only reaches the modules
    HandleFunctionKey(kF1 + 4, 0, 1, 0);
    EXPECT_EQ(fkeyImage(fkeyLayouts[kFKeyNormalSet]), fkeyImage(before));
    EXPECT_EQ(rectOf(mtView.hwnd).left, 150);

    // The same key works once the block is lifted, and it writes its own slot without touching the
    // next one.
    HandleFunctionKey(kF1, 1, 0, 0);  // Shift+F1 stores slot 1
    EXPECT_EQ(fkeyLayouts[kFKeyNormalSet].multiTrackX[1], 150);
    EXPECT_NE(fkeyLayouts[kFKeyNormalSet].multiTrackX[2], 150);
    StoreFKeyLayout(0);  // slot 0 is only ever the start-up capture
    EXPECT_EQ(fkeyLayouts[kFKeyNormalSet].multiTrackX[0], before.multiTrackX[0]);
}

TEST_F(FKeyRecall, OversizedViewsComeBackInsideTheDesktopAndStaySo) {
    FKeyLayoutSet& s = fkeyLayouts[kFKeyNormalSet];
    s.multiTrackShown[4] = kFKeyShown;
    s.multiTrackX[4] = 0, s.multiTrackY[4] = 0, s.multiTrackWidth[4] = 5000, s.multiTrackHeight[4] = 900;
    s.fullMixerShown[4] = kFKeyShown;
    s.fullMixerWidth[4] = 300, s.fullMixerHeight[4] = 3000;
    s.multiTrackRowHeight[4] = 0;  // a row height of 0 keeps the current one
    mtView.rowHeight = 48;
    ApplyFKeyLayout(4, 1);
    // The limit is written back into the slot, not just applied to the window. Sizes are held to
    // 20 less than the desktop: 5000 becomes 1920 - 20 = 1900 and 3000 becomes 1080 - 20 = 1060,
    // while a height of 900 fits and stays.
    EXPECT_EQ(s.multiTrackWidth[4], 1900);
    EXPECT_EQ(s.multiTrackHeight[4], 900);
    EXPECT_EQ(s.fullMixerHeight[4], 1060);
    EXPECT_EQ(rectOf(mtView.hwnd).width(), 1900);
    EXPECT_EQ(mtView.rowHeight, 48);
}

// Window words from a damaged or foreign file reach no window larger than the
// desktop or outside it, and their sums never pass 32 bits.
TEST_F(FKeyRecall, RectanglesFromAFileStayInsideTheDesktop) {
    const plat::Rect desk = plat::virtualScreen();
    // The first case needs this much room: it ends at 100 + 800 = 900 across and 50 + 600 = 650
    // down, and it must come back unchanged.
    ASSERT_GE(desk.width(), 900);
    ASSERT_GE(desk.height(), 650);
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    struct Case {
        std::int32_t x, y, width, height;
        plat::Rect placed;
    };
    // A size larger than the desktop shrinks to it, then the window is pushed inside. In the third
    // case 2147483632 + 256 is beyond the 32-bit maximum of 2147483647, so the width of 256 is
    // kept and the window ends at the right edge. The last one would end at -100 and moves to the
    // left edge with its size unchanged.
    const Case cases[] = {
        {100, 50, 800, 600, {100, 50, 900, 650}},                                   // inside: as stored
        {0, 0, 0x7FFFFFF0, 0x7FFFFFF0, desk},                                       // near 2^31
        {2147483632, 0, 256, 100, {desk.right - 256, 0, desk.right, 100}},           // x + width passes 32 bits
        {kMin, kMin, kMax, kMax, desk},
        {-300, 40, 200, 1, {desk.left, 40, desk.left + 200, 41}},
    };
    constexpr std::int32_t k = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        FKeyLayoutSet stored = fkeyLayouts[kFKeyNormalSet];
        stored.mainState[k] = 0;
        stored.mainX[k] = c.x, stored.mainY[k] = c.y, stored.mainWidth[k] = c.width, stored.mainHeight[k] = c.height;
        stored.soundFileShown[k] = kFKeyShown;
        stored.soundFileX[k] = c.x, stored.soundFileY[k] = c.y;
        stored.soundFileWidth[k] = c.width, stored.soundFileHeight[k] = c.height;
        stored.multiTrackShown[k] = kFKeyShown;
        stored.multiTrackX[k] = c.x, stored.multiTrackY[k] = c.y;
        stored.multiTrackWidth[k] = c.width, stored.multiTrackHeight[k] = c.height;
        stored.multiTrackRowHeight[k] = c.height;  // a row taller than the desktop is not taken
        // Reset for each case, because an accepted row height from the case before would otherwise
        // remain.
        mtView.rowHeight = 48;
        write(host("big.fky"), fkeyImage(stored));
        ASSERT_EQ(ReadFKeyFile(program("big.fky").c_str(), 0, 0), 0);
        EXPECT_EQ(FKeyMainWindowRect(k), c.placed);
        ApplyFKeyLayout(k, 1);
        EXPECT_EQ(rectOf(mainHwnd), c.placed);
        EXPECT_EQ(rectOf(sfView.hwnd), c.placed);
        const plat::Rect mt = rectOf(mtView.hwnd);
        // Equal to its own intersection with the desktop means that no part hangs outside. The
        // multitrack is held to this and to a visible size, not to the exact rectangle of the
        // other two windows.
        EXPECT_EQ(intersect(mt, desk), mt);
        EXPECT_GE(mt.width(), 1);
        EXPECT_GE(mt.height(), 1);
        EXPECT_EQ(mtView.rowHeight, c.height <= desk.height() ? c.height : 48);
    }
}

TEST(FKeyRows, FirstVisibleRowFollowsTheHotRow) {
    struct Case {
        std::int32_t first, oldCount, newCount, hot, expected;
    };
    // After growing, a hot row inside the new count puts the first row at 0: row 5 is among rows 0
    // to 7. Otherwise the hot row becomes the last one shown: 12 - 6 + 1 = 7, which shows rows 7
    // to 12.
    const Case cases[] = {
        {3, 8, 8, 5, 3},  // same count: unchanged
        {0, 8, 4, 6, 6},  // shrank: the hot row on top
        {2, 4, 8, 5, 0},  // grew past the hot row: from the top
        {9, 4, 6, 12, 7}, // grew, hot row still below: it ends the view
    };
    for (const Case& c : cases)
        EXPECT_EQ(RechooseFirstVisible(c.first, c.oldCount, c.newCount, c.hot), c.expected) << c.first;
}

// --- Fx group and custom-control files ------------------------------------------

void setModule(std::int32_t i, const char* name, std::int32_t kind, std::uint32_t mask) {
    // Fills one place of the module tables; the caller sets fxModuleCount separately.
    std::snprintf(fxModules.displayName[i], 128, "%s", name);
    fxModules.kind[i] = kind;
    fxModules.groupMask[i] = mask;
}

TEST_F(SettingsFiles, FxGroupsFollowTheirModulesByPositionNameAndKind) {
    fxModuleCount = 4;
    setModule(0, "Reverb", kFxNative, 0x1);
    setModule(1, "Chorus", kFxDirectX, 0x2);
    setModule(2, "Chorus", kFxVst, 0x4);
    setModule(3, "Gone", kFxVst, 0x8);
    std::strcpy(fxChoicesGroups.names[3], "Guitars");
    fxChoicesGroups.defaultGroup = 3;
    WriteFxGroupFile();
    const Bytes file = read(host("ZunVorkelFx.grp"));
    // The parts are a 256-byte head, 136 bytes per module and 48 bytes for each of the 31 groups,
    // together 2288. The head holds the module count at 128 and the group count at 132.
    ASSERT_EQ(file.size(), 256u + 4 * 136 + 31 * 48);
    EXPECT_EQ(LoadLe32(file.data() + 132), 31u);

    // Next run: a module inserted first, the VST and DirectX Chorus swapped,
    // "Gone" removed, and "reverb" spelled in lower case at its old place.
    fxModuleCount = 4;
    setModule(0, "reverb", kFxVst, 0);
    setModule(1, "Chorus", kFxVst, 0);
    setModule(2, "New One", kFxNative, 0);
    setModule(3, "Chorus", kFxDirectX, 0);
    fxChoicesGroups = FxChoicesGroups{};
    ReadFxGroupFile();
    // No saved Reverb is a VST, so the match falls back to place and name, compared without regard
    // to case.
    EXPECT_EQ(fxModules.groupMask[0], 0x1u);  // same place and name, any kind
    // Place 1 also held a Chorus before, the DirectX one with mask 0x2. Name and kind together win
    // over place and name, so the VST's mask 0x4 follows it from place 2.
    EXPECT_EQ(fxModules.groupMask[1], 0x4u);  // name and kind
    EXPECT_EQ(fxModules.groupMask[2], 0u);
    EXPECT_EQ(fxModules.groupMask[3], 0x2u);
    EXPECT_STREQ(fxChoicesGroups.names[3], "Guitars");
    EXPECT_EQ(fxChoicesGroups.shownGroup, 3);

    // Counts beyond the tables or the file: refused before anything is read.
    for (const std::uint32_t bad : {501u, 5u}) {
        Bytes b = file;
        StoreLe32(b.data() + 128, bad);
        write(host("ZunVorkelFx.grp"), b);
        // Both values are set so that the outcome shows: a refused file puts the default group
        // back to 0 but leaves the names alone.
        fxChoicesGroups.defaultGroup = 3;
        std::strcpy(fxChoicesGroups.names[3], "Kept");
        ReadFxGroupFile();
        EXPECT_EQ(fxChoicesGroups.defaultGroup, 0);
        EXPECT_STREQ(fxChoicesGroups.names[3], "Kept");
    }
    Bytes lower = file;
    // The head's text is matched without regard to case. The refusals above left the default group
    // at 0, so the 3 below must come from this file.
    for (std::size_t i = 0; i < 43; ++i) lower[i] = static_cast<std::uint8_t>(std::tolower(lower[i]));
    write(host("ZunVorkelFx.grp"), lower);
    ReadFxGroupFile();
    EXPECT_EQ(fxChoicesGroups.defaultGroup, 3);
    fxModuleCount = 0;
}

TEST_F(SettingsFiles, CustomControlFileEndsWithItsEndRecord) {
    // The table is the edit tables' growable block: malloc'ed, grown in place.
    constexpr std::size_t kRecords = 40;
    auto freshTable = [] {
        std::free(customCtrlTable);
        customCtrlTable = static_cast<CtrlTrackEntry*>(std::malloc(kRecords * sizeof(CtrlTrackEntry)));
        // Bytes of 0xFF make a record's kind read as -1, the mark of an end record, so the part of
        // the table that has not been filled already ends the list.
        std::memset(customCtrlTable, 0xFF, kRecords * sizeof(CtrlTrackEntry));
    };
    // freshTable() frees the old pointer first, and freeing null does nothing.
    customCtrlTable = nullptr;
    freshTable();
    customCtrlCount = 0;
    WriteCustomCtrlFile();
    Bytes file = read(host("ZunVorkelCustomCtrl.dat"));
    ASSERT_EQ(file.size(), 256u + 248);
    // The count on file includes the end record, so an empty table is saved as 1.
    EXPECT_EQ(LoadLe32(file.data() + 128), 1u);
    EXPECT_TRUE(std::all_of(file.begin() + 256, file.end(), [](std::uint8_t b) { return b == 0xFF; }));

    for (int i = 0; i < 3; ++i) {
        customCtrlTable[i] = CtrlTrackEntry{};
        customCtrlTable[i].kind = 4;
        // The positions 1000, 2000 and 3000 tell the entries apart: after a load of n entries the
        // last one must stand at 1000 * n.
        customCtrlTable[i].position = 1000u * (i + 1);
    }
    customCtrlCount = 3;
    WriteCustomCtrlFile();
    file = read(host("ZunVorkelCustomCtrl.dat"));
    struct Case {
        std::size_t size;  // the file cut to this length
        std::uint32_t m;
        std::int32_t count;
    };
    // The smaller of the stated count and the whole records in the file decides. The second file
    // is cut to 852 bytes, which hold two whole entries and 100 bytes of the third. In the last
    // case the huge count is held to the four records present, and the end record is not counted,
    // which leaves 3.
    const Case cases[] = {
        {256 + 4 * 248, 4, 3},        // whole
        {256 + 2 * 248 + 100, 4, 2},  // cut short: the whole entries stay
        {256 + 248, 1, 0},            // one record: the end record, whatever it holds
        {256 + 4 * 248, 0, 0},        // nothing
        {256 + 4 * 248, 0xFFFFFFFF, 3},
    };
    for (const Case& c : cases) {
        Bytes b(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(c.size));
        StoreLe32(b.data() + 128, c.m);
        write(host("ZunVorkelCustomCtrl.dat"), b);
        // A new table and a zero count for each case, so entries read for the previous one cannot
        // pass for this one's.
        freshTable();
        customCtrlCount = 0;
        ReadCustomCtrlFile();
        EXPECT_EQ(customCtrlCount, c.count) << c.size << " " << c.m;
        if (c.count > 0) {
            EXPECT_EQ(customCtrlTable[c.count - 1].position, 1000u * c.count);
        }
        // The list must be closed directly after its last entry, also when the file was cut before
        // its own end record.
        EXPECT_EQ(customCtrlTable[customCtrlCount].kind, -1);
    }
    // The table is shared with the program, so it is released and the pointer cleared before other
    // tests use it.
    std::free(customCtrlTable);
    customCtrlTable = nullptr;
    customCtrlCount = 0;
}

}  // namespace
