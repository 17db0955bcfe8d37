// A stand-in for the workstation as the video module sees it: a window on a
// thread of its own that receives the module's requests, records each one,
// converts frames and samples at a given rate, answers prompts and message
// boxes from a queue, fills the session path of request 16 and maps paths to
// the host drive for request 42. Also loads the real module library from a
// program folder of the test's own.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/handles.h"
#include "platform/base/sync.h"
#include "platform/plugin/library.h"
#include "platform/fs/paths.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "shared/fx_call_block.h"

namespace vmtest {

namespace fs = std::filesystem;

// Requests reach the window as a registered message. Its procedure hands them to the host on the
// window's thread, which writes any reply into the shared call block and then appends a record to
// the log. A test works from its own thread: it queues answers before the module asks, settles if
// requests were posted, then reads copies of the log. The mutex covers the log and the answers,
// not the block or the public settings. The loader class drives the module library through the
// same kind of block.
struct Request {
    std::int32_t code;
    std::int32_t value;
    bool posted;
    std::string text0, text1;  // the texts of 40 and 41
};

class TestHost {
public:
    // Session samples per frame: 48000 Hz at 30 frames.
    std::int64_t sampleRate = 48000;
    // The window's thread reads these settings without the lock, so a test changes them before it
    // triggers the request that depends on them.
    double frameRate = 30.0;
    std::string sessionPath = "D:\\sessions\\song.edl";
    std::string hostDrive = "H:";

    TestHost() {
        std::memset(&block, 0, sizeof block);
        block.hostConstant = kFxHostConstant;
        block.videoTrack = 66;
        block.inputTrackCount = 48;
        block.sampleRate = 48000;
        block.bitsPerSample = 16;
        block.maxBufferBytes = kFxMaxBufferBytes;
        block.frameRateCode = 1;
        // Without this wait the constructor could copy window_ into the block while it is still
        // kNoHandle.
        const plat::EventH ready = plat::createEvent(true, false);
        thread_ = std::thread([this, ready] { run(ready); });
        plat::waitForObject(ready, plat::kInfinite);
        plat::closeHandle(ready);
        block.hostWindow = window_;
    }
    ~TestHost() {
        // Posted, so requests already in the queue are handled first. The join must finish before
        // any member goes, because the thread uses them all along.
        plat::postMessage(window_, kQuit, 0, 0);
        thread_.join();
    }

    FxCallBlock block;

    // Message boxes and prompts draw from one queue, so answers must be queued in the order the
    // module will ask.
    void answer(std::int32_t a) {
        std::lock_guard hold(lock_);
        answers_.push_back({a, {}});
    }
    // The text is typed into the prompt only when the answer is 0.
    void answerPrompt(std::int32_t a, const std::string& text) {
        std::lock_guard hold(lock_);
        answers_.push_back({a, text});
    }
    // Returns a copy, so a caller can walk it while the window's thread goes on appending.
    std::vector<Request> requests() {
        std::lock_guard hold(lock_);
        return log_;
    }
    std::vector<Request> requestsOf(std::int32_t code) {
        std::vector<Request> out;
        for (const Request& r : requests())
            if (r.code == code) out.push_back(r);
        return out;
    }
    // Forgets the records only; queued answers and the block stay. A posted request still on its
    // way is logged after the clear, so settle first where that matters.
    void clear() {
        std::lock_guard hold(lock_);
        log_.clear();
    }
    // Posted requests arrive after the command returned; a marker posted
    // behind them is handled only after they are (a sent message would
    // overtake them).
    void settle() {
        const plat::EventH done = plat::createEvent(true, false);
        plat::postMessage(window_, kSettle, 0, static_cast<plat::LParam>(done));
        plat::waitForObject(done, 10000);
        plat::closeHandle(done);
    }

private:
    // The message loop picks both of these out before dispatching, so the window procedure has no
    // case for them.
    static constexpr std::uint32_t kQuit = 0x0400 + 77;
    static constexpr std::uint32_t kSettle = 0x0400 + 78;

    // A window procedure gets no instance argument, so it finds its host here. The single slot and
    // the fixed class name allow one live host at a time.
    static TestHost*& self() {
        static TestHost* host = nullptr;
        return host;
    }

    static plat::LResult proc(plat::WindowH w, std::uint32_t m, plat::WParam wp, plat::LParam lp) {
        TestHost* h = self();
        if (h != nullptr && m == plat::registerWindowMessage(kFxExecuteMessageName)) {
            // The code travels in wp and the value in lp. Results go back through the block, which
            // is why the message itself returns 0.
            h->request(static_cast<std::int32_t>(wp), static_cast<std::int32_t>(lp), !plat::inSendMessage());
            return 0;
        }
        return plat::defWindowProc(w, m, wp, lp);
    }

    void request(std::int32_t code, std::int32_t value, bool posted) {
        FxCallBlock& b = block;
        Request r{code, value, posted, {}, {}};
        auto text = [&b](int i) { return b.reqText[i] != nullptr ? std::string(static_cast<const char*>(b.reqText[i])) : std::string(); };
        switch (code) {
        case kRequestFramesToSamples:
            // Rounds to the nearest sample: at 48000 Hz and 29.97 fps, frame 1 is 1601.6 and gives
            // 1602, frame 2 is 3203.2 and gives 3203.
            b.reqArg0 = static_cast<std::int32_t>(static_cast<std::int64_t>(value * sampleRate / frameRate + 0.5));
            break;
        case kRequestSamplesToFrames:
            // Cuts down to whole frames: at the same rates 1601 samples come to 0.9996 and give 0,
            // 1602 come to 1.0003 and give 1.
            b.reqArg0 = static_cast<std::int32_t>(static_cast<std::int64_t>(value * frameRate / sampleRate));
            break;
        case kRequestBlockInfo:
            if (value == 6) {
                std::snprintf(pathBuffer_, sizeof pathBuffer_, "%s", sessionPath.c_str());
                // The block points into the host's own buffer, so the text lasts until the next
                // such request rewrites it.
                b.reqText[0] = pathBuffer_;
            }
            break;
        case kRequestAddFile: r.text0 = text(0); break;
        case kRequestMessageBox:
            r.text0 = text(0);
            r.text1 = text(1);
            b.reqArg3 = next().first;
            break;
        case kRequestTextPrompt: {
            r.text0 = text(1);
            // Copied before the answer overwrites text 3, so the log keeps what the field held
            // when the prompt came up.
            r.text1 = text(3);
            const auto [a, typed] = next();
            b.reqArg3 = a;
            if (a == 0 && b.reqText[3] != nullptr) {
                // reqArg1 caps the characters and the terminator goes after them: a cap of 4 turns
                // "hello" into "hell", and the buffer needs 5 bytes.
                const std::size_t n = std::min<std::size_t>(typed.size(), static_cast<std::size_t>(b.reqArg1));
                std::memcpy(b.reqText[3], typed.data(), n);
                static_cast<char*>(b.reqText[3])[n] = '\0';
            }
            break;
        }
        case kRequestDriveToNetworkPath:
            if (b.reqText[0] != nullptr) {
                char* p = static_cast<char*>(b.reqText[0]);
                r.text0 = p;
                // Swaps the drive in place, so "D:\a.avi" becomes "H:\a.avi" at the same length.
                // The log already holds the path as it was asked, and a path without a drive
                // letter is left alone.
                if (std::strlen(p) >= 2 && p[1] == ':') std::memcpy(p, hostDrive.data(), 2);
            }
            break;
        default: break;
        }
        // Locked only now because next() takes the same mutex, which is not recursive.
        std::lock_guard hold(lock_);
        log_.push_back(r);
    }

    std::pair<std::int32_t, std::string> next() {
        std::lock_guard hold(lock_);
        // With nothing queued the answer is 1, so an unexpected box or prompt returns at once
        // instead of hanging the test.
        if (answers_.empty()) return {1, {}};
        auto a = answers_.front();
        answers_.pop_front();
        return a;
    }

    void run(plat::EventH ready) {
        // Set before the window exists, so the procedure finds its host from the first message.
        // The window is created on this thread because its messages go to the creating thread's
        // queue.
        self() = this;
        plat::WindowClass wc;
        wc.proc = proc;
        wc.className = "VideoTestHost";
        plat::registerClass(wc);
        window_ = plat::createWindow(0, "VideoTestHost", "", 0, 0, 0, 10, 10, plat::kNoHandle, 0, plat::kNoHandle, nullptr);
        plat::setEvent(ready);
        plat::Message msg;
        while (plat::getMessage(msg, plat::kNoHandle, 0, 0) > 0) {
            if (msg.message == kQuit) break;
            if (msg.message == kSettle) {
                plat::setEvent(static_cast<plat::EventH>(msg.lParam));
                continue;
            }
            plat::dispatchMessage(msg);
        }
        plat::destroyWindow(window_);
        plat::unregisterClass("VideoTestHost", plat::kNoHandle);
        self() = nullptr;
    }

    // Started in the constructor's body, not its initialiser list, so the members declared below
    // it already exist when run() touches them.
    std::thread thread_;
    plat::WindowH window_ = plat::kNoHandle;
    std::mutex lock_;
    std::vector<Request> log_;
    std::deque<std::pair<std::int32_t, std::string>> answers_;
    char pathBuffer_[260]{};
};

// The module library, copied with its bitmaps into a program folder of the
// test's own (its preferences file lands there) and loaded through the
// platform's library loader.
class LoadedModule {
public:
    explicit LoadedModule(const fs::path& programFolder) {
        const fs::path plugins = programFolder / "Native_PlugIns";
        fs::create_directories(plugins);
        for (const char* name : {"ZunVorkelFx_Ocellar.so", "ZunVorkelFx_Ocellar.res"})
            fs::copy_file(fs::path(ZV_BIN_DIR) / "Native_PlugIns" / name, plugins / name, fs::copy_options::overwrite_existing);
        library = plat::loadLibrary((plugins / "ZunVorkelFx_Ocellar.dll").string());
        // A failed load leaves every entry pointer null, so a test checks library before it calls
        // anything.
        if (library == plat::kNoHandle) return;
        init = reinterpret_cast<char* (*)(FxCallBlock*)>(plat::findExport(library, kFxInitName));
        handler = reinterpret_cast<FxMainHandlerEntry>(plat::findExport(library, kFxMainHandlerName));
        process = reinterpret_cast<std::int32_t (*)(std::int32_t, void*)>(plat::findExport(library, kFxProcessBufferName));
        position = reinterpret_cast<FxChangePositionFn>(plat::findExport(library, kFxChangePositionName));
    }
    ~LoadedModule() {
        if (library == plat::kNoHandle) return;
        // The close command runs only if start() was called, and before the library that holds the
        // handler is freed.
        if (initialised && handler != nullptr) handler(kFxClose);
        plat::freeLibrary(library);
    }
    char* start(FxCallBlock& block) {
        initialised = true;
        return init(&block);
    }
    std::int32_t operator()(std::int32_t command) { return handler(command); }

    plat::LibraryH library = plat::kNoHandle;
    char* (*init)(FxCallBlock*) = nullptr;
    FxMainHandlerEntry handler = nullptr;
    std::int32_t (*process)(std::int32_t, void*) = nullptr;
    FxChangePositionFn position = nullptr;
    bool initialised = false;
};

// A fresh folder under the test temporary directory.
inline fs::path freshFolder(const std::string& name) {
    // The process id keeps test programs running side by side apart. Asking twice for one name
    // within a process wipes the first folder.
    const fs::path p = fs::path(::testing::TempDir()) / ("zv_video_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

// The program form of a Linux path.
inline std::string programPath(const fs::path& p) { return plat::programPathFromHostPath(p.string()); }

}  // namespace vmtest
