// A stand-in for the console QDV, in the test's own process: a window of the
// console's class and title on a thread of its own that answers the link's
// commands, and the shared block it creates, with its play rings (one per
// device pair) and tap rings (one per play slot) laid out after the fixed
// fields, and areas for the mix data. The test reads what the workstation
// wrote and moves the console's read offset as the console would.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "engine/console_link.h"
#include "platform/base/handles.h"
#include "platform/base/sync.h"
#include "platform/base/thread.h"
#include "platform/ipc/shared_memory.h"
#include "platform/ipc/window_messages.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window_class.h"

// Run, Proc and Answer work on the console's own thread, the rest on the test's. The two meet
// mainly in the atomic answers, in commands_ under lock_, and in the shared block, whose words go
// through Word and SetWord.
class FakeConsole {
public:
    static constexpr std::uint32_t kPlayRingBytes = 16 * 1024 * 8;
    static constexpr std::uint32_t kRingsAt = 4096;
    // Each area starts where the one before ends, so a changed size moves all that follow. A ring
    // is 16384 frames of 8 bytes, 131072 bytes, which puts the tap rings at 4096 + 12 * 131072 =
    // 1576960.
    static constexpr std::uint32_t kTapRingsAt = kRingsAt + 12 * kPlayRingBytes;
    static constexpr std::uint32_t kValuesAt = kTapRingsAt + 48 * kPlayRingBytes;
    static constexpr std::uint32_t kValuesBytes = 64 * kQdvInputRecordBytes + 32768;
    static constexpr std::uint32_t kLabelsAt = kValuesAt + kValuesBytes;
    static constexpr std::uint32_t kOrderAt = kLabelsAt + 128 * 24;
    static constexpr std::uint32_t kUsedAt = kOrderAt + 128 * 4;
    static constexpr std::uint32_t kBytes = kUsedAt + 130 * 8;

    struct Command {
        std::int32_t command, argument;
    };

    // What the console answers; change before the workstation asks.
    std::atomic<std::int32_t> answerProbe40{-1};
    std::atomic<std::int32_t> answerProbe80{1};
    std::atomic<std::int32_t> engineLive{1};
    std::atomic<std::int32_t> rate{48000};
    std::atomic<std::int32_t> priorityClass{128};
    std::atomic<std::int32_t> latency{256};
    std::atomic<std::int32_t> answerImport{0};
    // Words 0-6 as they stood when command 130 arrived.
    std::int32_t exportWords[6] = {};

    explicit FakeConsole(std::uint32_t bytes = kBytes) {
        // Another test program's console must not be found.
        plat::setSharedMemoryScope("fake-console-" + std::to_string(plat::currentProcessId()));
        memory_ = plat::createSharedMemory(kQdvSharedName, bytes);
        block_ = static_cast<std::uint8_t*>(plat::mapSharedMemory(memory_, true));
        if (bytes >= sizeof(QdvLinkBlock)) {
            // Offsets count from the start of the block, as At expects: device pair 1 has its ring
            // at 4096 + 131072 = 135168.
            for (std::int32_t d = 0; d < 12; ++d) Table(3)[d] = static_cast<std::int32_t>(kRingsAt + d * kPlayRingBytes);
            for (std::int32_t s = 0; s < 48; ++s) Table(2)[s] = static_cast<std::int32_t>(kTapRingsAt + s * kPlayRingBytes);
            Block().playRingBytes = kPlayRingBytes;
        }
        // Set before the thread starts, because Proc finds its object through instance_ as soon as
        // messages arrive.
        instance_ = this;
        ready_ = plat::createEvent(true, false);
        thread_ = plat::createThread([this] { return Run(); }, false, &threadId_);
        // Once the event is set the window exists and message_ is registered, so the test can look
        // for the console straight away. The wait gives up after 5 seconds.
        plat::waitForObject(ready_, 5000);
    }
    ~FakeConsole() {
        // The thread has to end before the block is unmapped, since Answer writes to it. Run
        // destroys the window itself, on the thread that created it.
        plat::postThreadMessage(threadId_, plat::kMsgQuit, 0, 0);
        plat::waitForObject(thread_, 5000);
        plat::closeHandle(thread_);
        plat::closeHandle(ready_);
        plat::unmapSharedMemory(block_);
        plat::closeHandle(memory_);
        plat::setSharedMemoryScope("");
        instance_ = nullptr;
    }
    FakeConsole(const FakeConsole&) = delete;
    FakeConsole& operator=(const FakeConsole&) = delete;

    QdvLinkBlock& Block() { return *reinterpret_cast<QdvLinkBlock*>(block_); }
    std::int32_t* Table(std::int32_t n) {
        QdvLinkBlock& b = Block();
        return n == 1 ? b.offsetTable1 : n == 2 ? b.offsetTable2 : b.offsetTable3;
    }
    std::uint8_t* At(std::uint32_t offset) { return block_ + offset; }
    // The fields are plain integers used from both sides at once, so each access is made atomic
    // here. A load with acquire also sees what the writer stored before its release.
    std::int32_t Word(std::int32_t& field) { return std::atomic_ref<std::int32_t>(field).load(std::memory_order_acquire); }
    void SetWord(std::int32_t& field, std::int32_t v) { std::atomic_ref<std::int32_t>(field).store(v, std::memory_order_release); }

    // Returns a copy, so the caller can walk the list while the console's thread adds to it.
    std::vector<Command> Commands() {
        std::lock_guard<std::mutex> hold(lock_);
        return commands_;
    }
    std::vector<std::int32_t> CommandNumbers() {
        std::vector<std::int32_t> numbers;
        for (const Command& c : Commands()) numbers.push_back(c.command);
        return numbers;
    }
    void ClearCommands() {
        std::lock_guard<std::mutex> hold(lock_);
        commands_.clear();
    }
    plat::WindowH Window() const { return window_; }

private:
    std::uint32_t Run() {
        plat::WindowClass wc;
        wc.className = "QDV_MAIN";
        wc.proc = Proc;
        plat::registerClass(wc);
        message_ = plat::registerWindowMessage(kQdvMessageName);
        window_ = plat::createWindow(0, "QDV_MAIN", "QDV", plat::kStylePopup, 0, 0, 10, 10, plat::kNoHandle, 0,
                                     plat::kNoHandle, nullptr);
        plat::setEvent(ready_);
        plat::Message m;
        while (plat::getMessage(m, 0, 0, 0) > 0) plat::dispatchMessage(m);
        plat::destroyWindow(window_);
        plat::unregisterClass("QDV_MAIN", plat::kNoHandle);
        return 0;
    }

    // A window procedure is handed no object, hence instance_. Anything but the link's own
    // message, including what arrives while the window is being created, gets the default
    // handling.
    static plat::LResult Proc(plat::WindowH w, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
        FakeConsole* self = instance_;
        if (self == nullptr || message != self->message_) return plat::defWindowProc(w, message, wParam, lParam);
        return self->Answer(static_cast<std::int32_t>(wParam), static_cast<std::int32_t>(lParam));
    }

    // Each command is recorded, known or not, and then answered in one of two ways: 100 and 140 by
    // the return value, 116 to 126 through words in the block with a return of 0. The lock covers
    // only the append.
    std::int32_t Answer(std::int32_t command, std::int32_t argument) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            commands_.push_back({command, argument});
        }
        QdvLinkBlock& b = Block();
        switch (command) {
            case 100: return argument == 40 ? answerProbe40.load() : answerProbe80.load();
            case 116: SetWord(b.reply, engineLive.load()); break;
            case 118: SetWord(b.reply, rate.load()); break;
            case 122: SetWord(b.reply, priorityClass.load()); break;
            case 124: SetWord(b.reply, latency.load()); break;
            case 126:
                SetWord(b.reply, 3);
                SetWord(b.words[0], 256);
                break;
            case 130:
                // Copied at once, because a later command such as 116 overwrites the reply word.
                // Entry 0 is the reply, entries 1 to 5 are words 0 to 4.
                exportWords[0] = Word(b.reply);
                for (std::int32_t i = 0; i < 5; ++i) exportWords[1 + i] = Word(b.words[i]);
                break;
            case 140: return answerImport.load();
            default: break;
        }
        return 0;
    }

    // There is one pointer for the whole program, so use one FakeConsole at a time: a second would
    // take over the first one's messages, and its destructor would clear the pointer for both.
    static inline FakeConsole* instance_ = nullptr;
    plat::SharedMemoryH memory_ = 0;
    std::uint8_t* block_ = nullptr;
    plat::EventH ready_ = 0;
    plat::ThreadH thread_ = 0;
    std::uint32_t threadId_ = 0;
    plat::WindowH window_ = 0;
    std::uint32_t message_ = 0;
    std::mutex lock_;
    std::vector<Command> commands_;
};
