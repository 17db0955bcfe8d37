// A started workstation, headless, with a session made in the test: sound
// files of known samples in a temporary folder, regions and entries on input
// tracks, the first wave outputs as device pairs, and a hidden window whose
// posted steps run inside whatever modal loop (setup window, prompt) is open.
#pragma once

#include "tests/app/app_fixture.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "engine/build_mix.h"
#include "engine/engine_buffers.h"
#include "engine/sound_file_writer.h"
#include "engine/transport.h"
#include "mixer/mixer_params.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "platform/testing/testing.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/timers.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "session/mt_edits.h"
#include "session/peak_files.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/sound_files.h"
#include "views/multitrack.h"

namespace bmtest {

// One stereo frame as a 16-bit file stores it, left first.
struct Frame16 {
    std::int16_t left, right;
};

// Steps that run inside the next modal loops, in order. A step runs from a
// timer, so only once the loop has taken the input the step before made; a
// step with a condition waits until it holds (the window it answers is up).
class InsideLoop {
public:
    InsideLoop() {
        plat::WindowClass wc;
        // The window class outlives the object, so a later test in the same process finds it and
        // must not register it again.
        if (!plat::getClassInfo("TEST_INSIDE_LOOP", wc)) {
            wc.className = "TEST_INSIDE_LOOP";
            wc.proc = proc;
            plat::registerClass(wc);
        }
        window_ = plat::createWindow(0, "TEST_INSIDE_LOOP", "", plat::kStylePopup, 0, 0, 1, 1, 0, 0, 0, nullptr);
        // The window procedure is a plain function and reaches the object through this one
        // pointer. Only one InsideLoop may therefore exist at a time; a second would take over the
        // first one's timer messages.
        self() = this;
    }
    ~InsideLoop() {
        plat::killTimer(window_, kTimer);
        plat::destroyWindow(window_);
        self() = nullptr;
    }
    // A copy would destroy the same window twice.
    InsideLoop(const InsideLoop&) = delete;
    InsideLoop& operator=(const InsideLoop&) = delete;

    // Adds a step and starts the timer, or restarts it if it is already running. Steps usually
    // capture by reference, so what they use has to live until the modal loop has ended.
    void then(std::function<void()> step, std::function<bool()> when = [] { return true; }) {
        steps_.push_back({std::move(step), std::move(when)});
        plat::setTimer(window_, kTimer, 1, nullptr);
    }
    // Tells a test whether steps were left over when the loop closed, for example because a
    // condition never came true.
    std::size_t pending() const { return steps_.size(); }

private:
    struct Step {
        std::function<void()> run;
        std::function<bool()> when;
    };
    static constexpr std::uintptr_t kTimer = 77;
    static InsideLoop*& self() {
        static InsideLoop* s = nullptr;
        return s;
    }
    static plat::LResult proc(plat::WindowH w, std::uint32_t m, plat::WParam wp, plat::LParam lp) {
        InsideLoop* s = self();
        if (m == plat::kMsgTimer && s != nullptr) {
            // The timer stops on the first tick with nothing left to do, and the next call of then
            // starts it again. While the front step's condition does not hold, the tick does
            // nothing and the steps behind it wait too.
            if (s->steps_.empty()) {
                plat::killTimer(w, kTimer);
            } else if (s->steps_.front().when()) {
                // The step is taken off the queue before it runs, because it may open a modal loop
                // of its own. The timer goes on ticking in there, and the next step has to be at
                // the front by then, or the same step would start again.
                const std::function<void()> step = std::move(s->steps_.front().run);
                s->steps_.pop_front();
                step();
            }
            return 0;
        }
        return plat::defWindowProc(w, m, wp, lp);
    }
    plat::WindowH window_ = 0;
    std::deque<Step> steps_;
};

// Packs y into the upper and x into the lower 16 bits, as mouse messages carry them: point(10, 20)
// is 0x0014000A. The cast of x to 16 bits keeps a negative x from spilling into y.
inline plat::LParam point(std::int32_t x, std::int32_t y) {
    return static_cast<plat::LParam>((static_cast<std::uint32_t>(y) << 16) | static_cast<std::uint16_t>(x));
}

// A press in the middle of a setup field.
inline void clickField(std::int32_t field) {
    // The message is sent, not posted, so the click has been handled in full when this returns. An
    // answer to a popup that the click opens has to be queued beforehand.
    const plat::Rect r = BuildMixFieldRect(field);
    plat::sendMessage(buildMixSetupHwnd, plat::kMsgLButtonDown, 0, point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
}
inline void pressOk() { plat::testing::pressKey(plat::kVkReturn); }

inline std::vector<std::uint8_t> readBytes(const std::string& path) {
    // A file that cannot be opened gives an empty vector.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The top byte is widened to unsigned before the shift, because as an int a byte of 0x80 or more
// would run into the sign bit. The caller has to make sure that four bytes are there.
inline std::uint32_t word32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}
inline std::uint16_t word16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// 16-bit stereo samples of a canonical file from its 44-byte header on.
inline std::vector<Frame16> readFrames16(const std::string& path) {
    const std::vector<std::uint8_t> b = readBytes(path);
    std::vector<Frame16> out;
    // Only whole frames are taken: a file of 52 bytes gives two, and one shorter than 48 gives
    // none.
    for (std::size_t at = 44; at + 4 <= b.size(); at += 4)
        out.push_back({static_cast<std::int16_t>(word16(b, at)), static_cast<std::int16_t>(word16(b, at + 2))});
    return out;
}

// Fixture for the build mix tests. A test writes sound files with writeWav, makes regions of them
// with region, places those with entry, and then calls BuildMix with its input prepared in an
// InsideLoop.
class BuildMixTest : public AppTest {
protected:
    std::string folder;  // host path, ending without a slash

    void SetUp() override {
        AppTest::SetUp();
        start();
        // mkdtemp writes the final name into this array, so it cannot be a string literal.
        char pattern[] = "/tmp/zvbuildmixXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        sessionSampleRate = 44100;
        sessionBits = 16;
        // The default mix names are derived from this path, so an untouched mix goes to
        // Take_Mix.wav in the test's folder.
        std::snprintf(sessionPath, sizeof sessionPath, "%s", program("Take.edl").c_str());
        // The first two outputs get devices 0 and 1. The other outputs and all inputs are set to
        // -1.
        for (std::int32_t d = 0; d < 12; ++d) {
            prefs.waveOutIds[d] = d < 2 ? d : -1;
            prefs.waveInIds[d] = -1;
        }
        prefs.outBufferSamples = prefs.inBufferSamples = 1024;
        prefs.outPreloadBuffers = 4;
        prefs.softClipping = 1;
        prefs.ditherType = 0;
        // The buffers are allocated after the preferences that give their size and number.
        ASSERT_EQ(AllocDeviceBuffers(), 0);
        buildMixRate = 44100;
        buildMixBits = 16;
        buildMixDither = 0;
        ResetBuildMixSettings();
        mtMarks = MarkedArea{};
        mtCursor = MtCursorState{};
        savedPoll = pollUserAbort;
        pollUserAbort = [] { return 0; };
        // Requests left over from the start are dropped, so a test sees only its own.
        plat::takeDialogRequests();
    }
    void TearDown() override {
        // The poll function and the engine state are put back before the base class shuts the
        // application down. The folder goes last.
        pollUserAbort = savedPoll;
        engineState = kEngineIdle;
        engineStopReason = kStopNone;
        AppTest::TearDown();
        std::filesystem::remove_all(folder);
    }

    // The same file under its two names: the host path for the test's own streams, the program
    // path for the functions of the application.
    std::string host(const std::string& name) const { return folder + "/" + name; }
    std::string program(const std::string& name) const { return plat::programPathFromHostPath(host(name)); }

    // A canonical 16-bit WAVE file (stereo unless mono is set).
    void writeWav(const std::string& name, const std::vector<Frame16>& frames, std::uint32_t rate, bool mono = false) {
        const std::uint16_t channels = mono ? 1 : 2, align = static_cast<std::uint16_t>(2 * channels);
        const std::uint32_t data = static_cast<std::uint32_t>(frames.size()) * align;
        std::vector<std::uint8_t> b;
        auto put32 = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
        };
        auto put16 = [&](std::uint32_t v) {
            b.push_back(std::uint8_t(v));
            b.push_back(std::uint8_t(v >> 8));
        };
        // Going through std::string leaves out the closing zero that a loop over the literal would
        // write.
        for (char c : std::string("RIFF")) b.push_back(std::uint8_t(c));
        // This size counts what follows the first 8 bytes: 36 bytes of header and the data. For
        // 2000 stereo frames that is 36 + 8000 = 8036, in a file of 8044 bytes.
        put32(36 + data);
        for (char c : std::string("WAVEfmt ")) b.push_back(std::uint8_t(c));
        put32(16);
        put16(1);
        put16(channels);
        put32(rate);
        put32(rate * align);
        put16(align);
        put16(16);
        for (char c : std::string("data")) b.push_back(std::uint8_t(c));
        put32(data);
        for (const Frame16& f : frames) {
            put16(static_cast<std::uint16_t>(f.left));
            if (!mono) put16(static_cast<std::uint16_t>(f.right));
        }
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and can be opened right after.
        std::ofstream(host(name), std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }

    std::int32_t region(const std::string& file, std::uint32_t start, std::uint32_t end) {
        // Stays -1 if the region cannot be made, as the failed EXPECT does not stop the test.
        std::int32_t index = -1;
        EXPECT_EQ(CreateRegion(program(file).c_str(), nullptr, start, end, -1, &index), 0);
        return index;
    }

    // Placed as the edits place it, so the track's source buffers exist;
    // the entry's length is its region's.
    static void entry(std::int32_t track, std::int32_t regionIndex, std::uint32_t start, std::uint32_t end,
                      std::uint32_t layer = 0, std::uint32_t startEdge = 0, std::uint32_t endEdge = 0) {
        // AddMtEntry takes the row on screen, not the track, so the row that shows the track is
        // looked up first.
        std::int32_t row = 0;
        while (row < kMtTrackCount && trackOrder[row] != track) ++row;
        ASSERT_EQ(AddMtEntry(std::int32_t(layer), row, start, regionIndex, 0, 0, 0, std::int32_t(startEdge),
                             std::int32_t(endEdge), -1, -1, -1, 1),
                  0);
        // The end is not passed on, only checked: the last entry in the track's list has to end
        // where the caller expects from the start and the region's length.
        const MtEntry& e = mtEntryLists[layer][track][mtEntryCount[layer][track] - 1];
        ASSERT_EQ(e.end, end);
    }

    // Takes all waiting requests and keeps the texts of the message boxes, so a call whose result
    // is ignored serves to clear the queue.
    static std::vector<std::string> messageTexts() {
        std::vector<std::string> out;
        for (const plat::DialogRequest& r : plat::takeDialogRequests())
            if (r.kind == plat::DialogKind::MessageBox) out.push_back(r.text);
        return out;
    }

    std::int32_t (*savedPoll)() = nullptr;
};

}  // namespace bmtest
