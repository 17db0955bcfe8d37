// Damaged F-key and preferences files, made by a seeded mutator from valid
// ones, a fixed number of each: every read ends (taken or refused) with settings in
// their ranges, texts ending inside their fields, and every layout of the set
// recalled onto windows that stay inside the desktop; never a sanitizer report.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/fkey_layouts.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/preferences_fields.h"
#include "app/preferences_file.h"
#include "app/program_folders.h"
#include "app/program_resources.h"
#include "app/view_management.h"
#include "mixer/mixer_views.h"
#include "platform/dialogs/dialog_answers.h"
#include "platform/fs/paths.h"
#include "platform/ui/messages.h"
#include "platform/ui/metrics.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "session/byte_order.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Each test seeds its own generator with this, so a run repeats the same damage and the iteration
// number in a failure names one file. Extra draws in one test do not shift the other's files.
constexpr std::uint32_t kSeed = 0xF4E75EEDu;
// Each recall moves real windows: a second or so apiece, however busy the machine.
constexpr std::uint64_t kFKeyFiles = 60;
// Both counts must leave room for both outcomes: each test ends by requiring at least one file
// taken and at least one not taken.
constexpr std::uint64_t kPreferencesFiles = 100;

// Picks a 32-bit value at or near an edge: around zero, around a power of two, or at the ends of
// the signed range. A uniformly drawn word would hardly ever land there.
std::int32_t interesting(std::mt19937& rng) {
    // 0x7FFFFFF0 is 15 below the largest signed value, so a reader that adds 16 or more to it, say
    // a width to a left edge, overflows.
    static const std::int32_t values[] = {-1, 0, 1, 4, 5, 9, 10, 11, 20, 1023, 1024, 16777216, 0x7FFFFFF0,
                                          0x7FFFFFFF, std::int32_t(0x80000000), 2147483632, -2147483632, 65535};
    return values[rng() % std::size(values)];
}

// Makes one to eight edits at random places. The loop also stops once a cut has emptied the image,
// because the next offset would be taken modulo zero.
void mutate(Bytes& bytes, std::mt19937& rng) {
    const int edits = 1 + int(rng() % 8);
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
        const std::size_t at = rng() % bytes.size();
        switch (rng() % 5) {
            case 0: bytes[at] ^= std::uint8_t(1u << (rng() % 8)); break;
            case 1: bytes[at] = std::uint8_t(rng()); break;
            case 2:
            case 3:
                // Overwrites the whole aligned word around the offset: at 10 gives 10 / 4 * 4 = 8,
                // bytes 8 to 11. After a cut to 10 bytes, offset 9 also gives word 8, which would
                // end at 12, so the edit is skipped. Two of the five cases lead here, which makes
                // this the commonest damage.
                if (at / 4 * 4 + 4 <= bytes.size()) StoreLe32(bytes.data() + at / 4 * 4, std::uint32_t(interesting(rng)));
                break;
            // Cuts the file just before the offset; later edits then fall in what is left, and
            // offset 0 leaves an empty file.
            default: bytes.resize(at); break;
        }
    }
    if (rng() % 16 == 0) bytes.resize(bytes.size() + rng() % 64, std::uint8_t(rng()));  // longer than the image
}

// Leaves every message to the default handling, so a recall moves these windows without running
// the program's own window code.
plat::LResult testProc(plat::WindowH w, std::uint32_t m, plat::WParam wp, plat::LParam lp) {
    return plat::defWindowProc(w, m, wp, lp);
}

// Runs the readers without the program's start-up: the globals they use are set by hand, and each
// view's handle names a plain popup. Every test gets its own temporary folder as the program
// folder.
class SettingsFuzz : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/zv_settings_fuzz_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        host_ = pattern;
        // The closing backslash is needed because file names are appended directly, as program()
        // does.
        const std::string folder = plat::programPathFromHostPath(host_) + "\\";
        std::snprintf(programFolder, sizeof programFolder, "%s", folder.c_str());
        prefs = PrefsRecord{};
        sessionIoBuffer = nullptr;
        desktopWidth = 1920;
        desktopHeight = 1080;
        plat::WindowClass wc;
        wc.proc = testProc;
        wc.className = "ZV_FKEY_FUZZ";
        plat::registerClass(wc);
        for (plat::WindowH* w : windows())
            *w = plat::createWindow(0, "ZV_FKEY_FUZZ", "", plat::kStylePopup | plat::kStyleVisible, 10, 10, 300, 200,
                                    0, 0, 0, nullptr);
        fkeysBlocked = 0;
    }
    void TearDown() override {
        // The handles are globals that outlive the test, so each is zeroed once its window is
        // gone. The desktop size is put back too, since a preferences file may have changed it.
        for (plat::WindowH* w : windows()) {
            plat::destroyWindow(*w);
            *w = 0;
        }
        focusedView = 0;
        desktopWidth = 1920;
        desktopHeight = 1080;
        std::string cmd = "rm -rf '" + host_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
public:
    // Returns the addresses of the handles, not their values, so that SetUp can fill them and
    // TearDown can clear them. It is public because expectInsideTheDesktop, which is not a member,
    // goes through the same list.
    static std::vector<plat::WindowH*> windows() {
        return {&mainHwnd, &mtView.hwnd, &fullMixerView.hwnd, &zoomMixerView.hwnd, &explodedMixerView.hwnd,
                &sfView.hwnd};
    }

protected:
    // Writes through the host path, while program() gives the same file's path as the program sees
    // it. Truncating matters: a shorter image would otherwise keep the tail of the one before.
    void write(const char* name, const Bytes& bytes) const {
        std::ofstream out(host_ + "/" + name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::string program(const char* name) const { return std::string(programFolder) + name; }
    std::string host_;
};

// A window is inside when cutting it to the desktop changes nothing: one from 1900 to 2200 on a
// desktop 1920 wide would come back as 1900 to 1920 and fail. The assertions leave only this
// function, so callers must look at HasFatalFailure themselves.
void expectInsideTheDesktop(std::uint64_t iteration) {
    const plat::Rect desk = plat::virtualScreen();
    for (plat::WindowH* w : SettingsFuzz::windows()) {
        plat::Rect r;
        ASSERT_TRUE(plat::getWindowRect(*w, r)) << iteration;
        ASSERT_EQ(intersect(r, desk), r) << iteration;
        ASSERT_FALSE(r.empty()) << iteration;
    }
}

}  // namespace

TEST_F(SettingsFuzz, DamagedFKeyFilesRecallInsideTheDesktop) {
    // The defaults are built first, then copied to the slots, and only then encoded, so the
    // mutator starts from a well-formed set.
    SetDefaultFKeyLayouts(0);
    CopyDefaultFKeySlots(0);
    Bytes valid(sizeof(FKeyLayoutSet));
    EncodeFKeyImage(fkeyLayouts[kFKeyNormalSet], valid.data());
    // Brings the encoded set to the full file length; bytes added by resize are zero.
    valid.resize(kFKeyFileBytes);

    std::mt19937 rng(kSeed);
    std::uint64_t iteration = 0, taken = 0;
    for (; iteration < kFKeyFiles; ++iteration) {
        Bytes bytes = valid;
        mutate(bytes, rng);
        write("damaged.fky", bytes);
        const std::int32_t result = ReadFKeyFile(program("damaged.fky").c_str(), 0, 0);
        ASSERT_TRUE(result == 0 || result == 1) << iteration;
        taken += result == 0;
        // The recall runs after a refused file as well, so whatever set a failed read leaves
        // behind must also give usable rectangles.
        const std::int32_t slot = std::int32_t(rng() % kFKeySlots);
        const plat::Rect main = FKeyMainWindowRect(slot);
        ASSERT_EQ(intersect(main, plat::virtualScreen()), main) << iteration;
        ApplyFKeyLayout(slot, std::int32_t(rng() % 2));
        expectInsideTheDesktop(iteration);
        if (HasFatalFailure()) return;
        // Empties the list of dialogs asked for during this round, so they do not pile up over the
        // loop.
        plat::takeDialogRequests();
    }
    RecordProperty("taken", std::to_string(taken));
    // Together these two checks keep the mutator useful: if all files were taken, or all refused,
    // one of the reader's two paths would go untested.
    EXPECT_GT(taken, 0u);
    EXPECT_LT(taken, iteration);
}

TEST_F(SettingsFuzz, DamagedPreferencesStayInTheirRanges) {
    PrefsRecord defaults;
    // Encodes a freshly reset record as the valid image; the resize below then sets the file
    // length the mutator works on.
    ResetPreferencesRecord(defaults);
    Bytes valid(kPrefsImageBytes);
    EncodePreferencesImage(defaults, valid.data());
    valid.resize(4400);

    std::mt19937 rng(kSeed);
    std::uint64_t iteration = 0, taken = 0;
    for (; iteration < kPreferencesFiles; ++iteration) {
        Bytes bytes = valid;
        mutate(bytes, rng);
        write("damaged.prf", bytes);
        const std::int32_t result = LoadPreferencesFrom(program("damaged.prf").c_str());
        ASSERT_TRUE(result == kPrefsRead || result == kPrefsOutdated || result == kPrefsMissing) << iteration;
        taken += result == kPrefsRead;
        // In range: a second range check changes nothing.
        PrefsRecord again = prefs;
        KeepPreferencesInRange(again, PrefsRecord{});
        Bytes loadedImage(kPrefsImageBytes), againImage(kPrefsImageBytes);
        // The two records are compared through their encoded images, since padding bytes inside
        // the structs could differ without any setting being different.
        EncodePreferencesImage(prefs, loadedImage.data());
        EncodePreferencesImage(again, againImage.data());
        ASSERT_EQ(loadedImage, againImage) << iteration;
        const std::pair<const char*, std::size_t> texts[] = {
            {prefs.skinFile, sizeof prefs.skinFile},           {prefs.hostName, sizeof prefs.hostName},
            {prefs.asioDriverName, sizeof prefs.asioDriverName}, {prefs.peakFolder, sizeof prefs.peakFolder},
            {prefs.sessionFolder, sizeof prefs.sessionFolder},   {prefs.waveOutNames[11], sizeof prefs.waveOutNames[11]},
            {prefs.midiControlTemplatePath, sizeof prefs.midiControlTemplatePath}};
        // Searches no further than the field's own size, so a text that runs on into its neighbour
        // fails even if a zero follows later.
        for (const auto& [text, size] : texts) ASSERT_NE(std::memchr(text, 0, size), nullptr) << iteration;
        ApplyPreferences();
        // The built-in layouts follow the desktop the file may have set; they
        // reach the windows inside the real one.
        SetDefaultFKeyLayouts(0);
        CopyDefaultFKeySlots(0);
        ApplyFKeyLayout(std::int32_t(rng() % kFKeySlots), 1);
        expectInsideTheDesktop(iteration);
        if (HasFatalFailure()) return;
        plat::takeDialogRequests();
    }
    RecordProperty("taken", std::to_string(taken));
    EXPECT_GT(taken, 0u);
    EXPECT_LT(taken, iteration);
}
