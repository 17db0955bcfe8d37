// The console link: finding QDV and talking to it, linking and unlinking, the
// commands QDV sends us, the link standing in for the audio devices, and the
// streams through the shared block. Everything in the block comes from
// another program, so every offset and size is checked against the mapped
// view before it is used.
#include "engine/console_link.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/locks.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/startup.h"
#include "app/threads.h"
#include "app/view_management.h"
#include "app/worker_threads.h"
#include "engine/devices.h"
#include "engine/engine_preparation.h"
#include "engine/mix_rings.h"
#include "engine/mix_stages.h"
#include "engine/recording.h"
#include "engine/strip_block.h"
#include "engine/transport.h"
#include "engine/vector_loops.h"
#include "mixer/mixer_params.h"
#include "session/session_file.h"
#include "platform/base/handles.h"
#include "platform/base/thread.h"
#include "platform/ipc/shared_memory.h"
#include "platform/ipc/window_messages.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "views/multitrack.h"

// These words are the state the whole link shares. Linking stores the view's size, then the
// pointer, then this flag. Unlinking clears all of them under mixCycleLock. Any send to QDV can
// find its window gone and unlink on the way, so code that touches the block after a send has to
// load qdvShared again.
std::atomic<std::int32_t> qdvLinkActive{};
std::atomic<QdvLinkBlock*> qdvShared{};
std::uint32_t qdvSharedBytes{};
std::int32_t qdvLinkLatency{};
std::int32_t qdvRecordLatency{};
std::atomic<std::int32_t> qdvTapPoint{};

namespace {

constexpr std::uint32_t kLinkItem = 40350;
constexpr std::uint32_t kSwitchItem = 40357;
constexpr std::uint32_t kExportItem = 40352;
constexpr std::uint32_t kImportItem = 40353;
constexpr std::uint32_t kArmTemplateItem = 40358;
// Indexed by tap point 0 to 2, so the order here must match the values qdvTapPoint takes.
constexpr std::uint32_t kTapItems[3] = {40354, 40355, 40356};
constexpr std::uint32_t kForceHighItem = 40344;
constexpr std::uint32_t kForceRealtimeItem = 40345;
// The threads whose priority follows the link: ApplyQdvPriorities sets them to highest,
// RestoreThreadPriorities puts them back to time critical. A thread that has no handle yet is
// skipped by both.
constexpr WorkerThreadId kLinkThreads[6] = {kWaveDoneThread,    kAsioBufferThread, kTransportClockThread,
                                            kSyncTriggerThread, kMtcOutThread,     kMixThread};

// Held as long as the view is mapped, and closed right after the unmap in UnlinkFromQdv.
plat::SharedMemoryH qdvMapping = 0;
// Each channel's position in its tap ring, which moves with the channel's own steps.
std::uint32_t tapWriteOffset[48]{};

void RedrawMainTitle() {
    if (mainDc != 0) PaintMainTitleBar(mainDc);
}

plat::WindowH FindQdvWindow() {
    plat::WindowH w = plat::findWindow("QDV_MAIN", "QDV");
    if (w == 0) w = plat::findWindow("QDV_MAIN", "QDV-REMOTE");
    return w;
}

// Sets the name text, always terminated inside its 256 bytes.
void SetNameText(const char* text, std::size_t length) {
    QdvLinkBlock* b = qdvShared.load();
    if (b == nullptr) return;
    // At most 255 bytes are copied, so a text of 300 bytes is cut and the clearing below still
    // writes one NUL. With length 0 nothing is copied and the whole field is cleared.
    const std::size_t n = std::min(length, sizeof b->nameText - 1);
    std::memcpy(b->nameText, text, n);
    std::memset(b->nameText + n, 0, sizeof b->nameText - n);
}

void SetLabelText(std::int32_t channel) {
    const char* label = channelLabels[channel];
    // The bounded length keeps a label that fills its row, with no NUL, from running on into the
    // next one.
    SetNameText(label, strnlen(label, sizeof channelLabels[0]));
}

bool TracksArmed() {
    for (std::int32_t t = 0; t < 48; ++t)
        if (trackRecordArmed[t] != 0) return true;
    return sfRecordArmed.load() != 0;
}

void ClearSlots(QdvLinkBlock* b) {
    for (std::int32_t& s : b->recordSlots) SetQdvWord(s, -1);
    for (std::int32_t& s : b->playSlots) SetQdvWord(s, -1);
}

// A ring of the block at the given table offset, whole inside the view.
std::uint8_t* RingAt(std::int32_t offset, std::uint32_t ringBytes) {
    // Frames are 8 bytes, so a ring has to hold a whole number of them. Zero is refused here as
    // well, before a caller can take an offset modulo the ring size.
    if (ringBytes == 0 || ringBytes % 8 != 0) return nullptr;
    return QdvBlockArea(offset, ringBytes);
}

// Rounds QDV's size down to whole frames: 1003 becomes 1000, and 7 or anything negative becomes 0.
// Callers treat 0 as having no ring and must test it before dividing by it.
std::uint32_t PlayRingBytes(QdvLinkBlock* b) {
    const std::int32_t bytes = QdvWord(b->playRingBytes);
    return bytes > 0 ? static_cast<std::uint32_t>(bytes) / 8 * 8 : 0;
}

// Copies frames into a block ring at offset, wrapping at its end.
void CopyIntoRing(std::uint8_t* ring, std::uint32_t ringBytes, std::uint32_t offset, const StereoFrame* frames,
                  std::uint32_t count) {
    // The copy runs in pieces up to the ring's end. With a ring of 32768 bytes, offset 32000 and
    // 200 frames (1600 bytes), 768 bytes go to the end and the other 832 to the start.
    std::uint32_t at = offset % ringBytes;
    std::uint32_t bytes = count * 8;
    const auto* from = reinterpret_cast<const std::uint8_t*>(frames);
    while (bytes > 0) {
        const std::uint32_t run = std::min(bytes, ringBytes - at);
        std::memcpy(ring + at, from, run);
        from += run;
        bytes -= run;
        at = at + run == ringBytes ? 0 : at + run;
    }
}

}  // namespace

std::int32_t QdvWord(const std::int32_t& field) {
    // atomic_ref needs a non-const object, hence the cast, though the word is only loaded. The
    // acquire pairs with the release in SetQdvWord: whoever sees a new offset also sees the ring
    // bytes written before it.
    return std::atomic_ref<std::int32_t>(const_cast<std::int32_t&>(field)).load(std::memory_order_acquire);
}

void SetQdvWord(std::int32_t& field, std::int32_t value) {
    std::atomic_ref<std::int32_t>(field).store(value, std::memory_order_release);
}

std::uint8_t* QdvSharedBlock() { return reinterpret_cast<std::uint8_t*>(qdvShared.load()); }

std::uint8_t* QdvBlockArea(std::int32_t offset, std::uint32_t bytes) {
    auto* b = reinterpret_cast<std::uint8_t*>(qdvShared.load());
    if (b == nullptr || offset < 0) return nullptr;
    const auto at = static_cast<std::uint64_t>(offset);
    // The sum is taken in 64 bits, as an offset near the int32 limit plus a large size would wrap
    // in 32 bits and pass. An area may end exactly at the mapped size: in a view of 10000 bytes,
    // offset 9000 allows 1000 bytes but not 1001.
    if (at + bytes > qdvSharedBytes) return nullptr;
    return b + at;
}

// Answers mostly come back in the block, so callers send and then read the reply word. A -1
// returned by QDV itself looks the same as a missing window.
std::int32_t SendQdvCommand(std::int32_t command, std::int32_t lParam) {
    const plat::WindowH w = qdvExecuteMessage == 0 ? 0 : FindQdvWindow();
    if (w == 0) {
        // The unlink must not notify here: telling QDV would come straight back into this
        // function.
        if (qdvLinkActive.load() != 0 || qdvShared.load() != nullptr) UnlinkFromQdv(0);
        return -1;
    }
    return static_cast<std::int32_t>(plat::sendMessage(w, qdvExecuteMessage, static_cast<plat::WParam>(command),
                                                       static_cast<plat::LParam>(lParam)));
}

void LinkToQdv() {
    if (qdvLinkActive.load() != 0) return;
    // The second form is sent only when the first returns -1, and the block is opened only once
    // one of them has been accepted.
    if (SendQdvCommand(100, 40) == -1 && SendQdvCommand(100, 80) == -1) return;
    const plat::SharedMemoryH mapping = plat::openSharedMemory(kQdvSharedName, true);
    void* view = mapping != 0 ? plat::mapSharedMemory(mapping, true) : nullptr;
    const std::uint32_t size = mapping != 0 ? plat::sharedMemorySize(mapping) : 0;
    // A block without room for its fixed fields is no block we can use.
    if (view == nullptr || size < sizeof(QdvLinkBlock)) {
        if (view != nullptr) plat::unmapSharedMemory(view);
        if (mapping != 0) plat::closeHandle(mapping);
        qdvLinkActive = 0;
        return;
    }
    qdvMapping = mapping;
    // The size has to be in place before the pointer is published, since QdvBlockArea checks
    // against it as soon as the pointer is set.
    qdvSharedBytes = size;
    auto* block = static_cast<QdvLinkBlock*>(view);
    SetQdvWord(block->mainWindow, static_cast<std::int32_t>(mainHwnd));
    qdvShared = block;
    // Set after the pointer, so code that sees the link active finds a block. ApplyQdvPriorities
    // below returns at once without this flag, so it has to come later still.
    qdvLinkActive = 1;
    SetMenuCheck(kLinkItem, true);
    RedrawMainTitle();
    UpdateQdvMenus();
    ApplyQdvPriorities(-1);
}

void UnlinkFromQdv(std::int32_t notify) {
    // QDV is told while the block is still mapped. If its window is gone, the send runs a complete
    // unlink of its own.
    if (notify != 0 && qdvLinkActive.load() != 0) SendQdvCommand(102, 0);
    // Read after the send: when that already unlinked, this is false, and the stop request, menus
    // and priorities are not gone through twice.
    const bool wasLinked = qdvShared.load() != nullptr || qdvLinkActive.load() != 0;
    {
        // The mix thread touches the view only inside a cycle.
        std::lock_guard<plat::Lock> hold(mixCycleLock);
        qdvLinkActive = 0;
        // The pointer is null before the view is unmapped, so later loads see no block.
        QdvLinkBlock* block = qdvShared.exchange(nullptr);
        if (block != nullptr) plat::unmapSharedMemory(block);
        if (qdvMapping != 0) plat::closeHandle(qdvMapping);
        qdvMapping = 0;
        qdvSharedBytes = 0;
    }
    if (!wasLinked) return;
    // The link was the engine's device: a run on it ends with it.
    if (engineRunning.load() != 0) RequestEngineStop();
    SetMenuCheck(kLinkItem, false);
    RedrawMainTitle();
    UpdateQdvMenus();
    RestoreThreadPriorities();
}

void ToggleQdvLink() {
    if (recordView.hwnd != 0 && plat::isWindowVisible(recordView.hwnd)) CloseRecordWindow();
    if (qdvLinkActive.load() == 0) LinkToQdv();
    else UnlinkFromQdv(1);
    // Stores what came of it, not what was asked for: a failed attempt to link leaves the
    // preference at 0.
    prefs.qdvLink = static_cast<std::uint32_t>(qdvLinkActive.load());
}

void SwitchToQdvWindow() {
    const plat::WindowH w = FindQdvWindow();
    if (w == 0) {
        UnlinkFromQdv(0);
        return;
    }
    plat::showWindow(w, plat::kShowRestore);
    plat::bringWindowToTop(w);
    // Minimised without activating, after QDV has been raised, so that the focus stays with QDV.
    plat::showWindow(mainHwnd, plat::kShowMinNoActive);
    SendQdvCommand(106, 0);
}

void UpdateQdvMenus() {
    const bool linked = qdvLinkActive.load() != 0;
    const bool running = engineRunning.load() != 0;
    SetMenuGrey(kSwitchItem, !linked);
    SetMenuGrey(kExportItem, !linked || running);
    SetMenuGrey(kImportItem, !linked || running);
    // While linked and running, this item keeps whatever state it has. Otherwise it is enabled
    // when linked and grey when not.
    if (!linked || !running) SetMenuGrey(kArmTemplateItem, !linked);
    RedrawMenuBar();
}

void ApplyQdvPriorities(std::int32_t priorityClass) {
    if (qdvLinkActive.load() == 0) return;
    for (const WorkerThreadId id : kLinkThreads)
        if (const plat::ThreadH h = workerThreads[id].handle.load(); h != 0)
            plat::setThreadPriority(h, plat::kThreadPriorityHighest);
    // When QDV gives no answer the value stays -1, matches none of the classes below, and the
    // process class is left alone.
    if (priorityClass == -1) {
        QdvLinkBlock* b = qdvShared.load();
        if (SendQdvCommand(122, 0) != -1 && (b = qdvShared.load()) != nullptr) priorityClass = QdvWord(b->reply);
    }
    const auto c = static_cast<std::uint32_t>(priorityClass);
    // The value comes from the other program, so only these three classes are passed on.
    if (c == plat::kNormalPriorityClass || c == plat::kHighPriorityClass || c == plat::kRealtimePriorityClass)
        plat::setPriorityClass(plat::kCurrentProcess, c);
    SetMenuGrey(kForceHighItem, true);
    SetMenuGrey(kForceRealtimeItem, true);
}

void RestoreThreadPriorities() {
    plat::setPriorityClass(plat::kCurrentProcess, prefs.priorityClass);
    for (const WorkerThreadId id : kLinkThreads)
        if (const plat::ThreadH h = workerThreads[id].handle.load(); h != 0)
            plat::setThreadPriority(h, plat::kThreadPriorityTimeCritical);
    SetMenuGrey(kForceHighItem, false);
    SetMenuGrey(kForceRealtimeItem, false);
}

void HandleQdvCommand(plat::WParam command, plat::LParam argument) {
    QdvLinkBlock* b = qdvShared.load();
    // A console we are not linked to commands nothing.
    if (qdvLinkActive.load() == 0 || b == nullptr) return;
    const auto a = static_cast<std::int32_t>(argument);
    switch (static_cast<std::int32_t>(command)) {
        case 102: UnlinkFromQdv(0); break;
        // The counts answered by 200 and 202 are the ranges that 204 and 206 accept: channels 0 to
        // 47 and output devices 0 to 11.
        case 200: SetQdvWord(b->reply, 48); break;
        case 202: SetQdvWord(b->reply, 12); break;
        case 204:
            if (a >= 0 && a < 48) SetLabelText(a);
            else SetNameText("", 0);
            break;
        case 206:
            // Output device labels start at 54, so device 3 has label 57. WriteQdvPlayRings
            // publishes its strip blocks under the same numbers.
            if (a >= 0 && a < 12) SetLabelText(54 + a);
            else SetNameText("", 0);
            break;
        case 210: StopMultiTrackButton(); break;
        case 212:
            // The user's own class goes in first and stands if the reply word holds no class that
            // ApplyQdvPriorities accepts. A reply of -1 makes that function ask QDV.
            plat::setPriorityClass(plat::kCurrentProcess, prefs.priorityClass);
            ApplyQdvPriorities(QdvWord(b->reply));
            break;
        case 220: plat::postMessage(mainHwnd, MsgFocusView, static_cast<plat::WParam>(focusedView), 0); break;
        case 222: CenterMtViewOnCursor(); break;
        case 230:
            // The same command records when something is armed and only plays when nothing is.
            if (TracksArmed()) PlayRecordTransport();
            else PlayMultiTrackButton();
            break;
        case 232:
            if (TracksArmed()) StartRecording();
            break;
        case 234: PlayRecordTransport(); break;
        default: break;
    }
}

void SetQdvInputTapPoint(std::int32_t tap) {
    // The range check also guards the index into kTapItems. Choosing the current point again
    // changes nothing.
    if (tap < 0 || tap > 2 || tap == qdvTapPoint) return;
    for (const std::uint32_t item : kTapItems) SetMenuCheck(item, false);
    qdvTapPoint = tap;
    prefs.qdvInputTapPoint = tap;
    SetMenuCheck(kTapItems[tap], true);
}

// QDV can vanish at each send, so the pointer is loaded anew after each one. A lost link lets the
// start go on, while an engine that is not live or a different rate stops it.
std::int32_t CheckQdvEngineStart(std::int32_t takeLatency) {
    if (qdvLinkActive.load() == 0) return 0;
    SendQdvCommand(116, 0);
    QdvLinkBlock* b = qdvShared.load();
    if (b == nullptr) return 0;  // the console went away: the start runs on the devices
    if (QdvWord(b->reply) == 0) {
        ShowEngineWarning("QDV Link Is Active But The QDV Engine Is Not Live!");
        return 1;
    }
    SendQdvCommand(118, 0);
    if ((b = qdvShared.load()) == nullptr) return 0;
    if (QdvWord(b->reply) != static_cast<std::int32_t>(sessionSampleRate)) {
        ShowEngineWarning("QDV Link Is Active And The Zun And QDV SampleRate Do Not Match!");
        return 1;
    }
    if (takeLatency != 0) {
        // Cleared first, so that a query QDV leaves unanswered gives latency 0 and not the sample
        // rate left from 118. Negative answers also become 0.
        SetQdvWord(b->reply, 0);
        SendQdvCommand(124, 0);
        if ((b = qdvShared.load()) != nullptr) qdvLinkLatency = std::max(QdvWord(b->reply), 0);
    }
    return 0;
}

void QdvPrime() {
    if (engineRunning.load() != 0) return;
    engineRunning = 1;
    UpdateQdvMenus();
    // With syncStartDeferred set, the engine only counts as running, and the threads wait for a
    // later QdvStart.
    if (syncStartDeferred.load() == 0) QdvStart();
}

void QdvStart() { ResumeTransportThreads(); }

void QdvStop() {
    if (engineRunning.load() == 0) return;
    // The threads are suspended before the running flag drops, and the menus follow it because
    // they read that flag. A deferred start still waiting is cancelled as well.
    SuspendTransportThreads();
    engineRunning = 0;
    UpdateQdvMenus();
    syncStartDeferred = 0;
}

void StartQdvStream() {
    QdvLinkBlock* b = qdvShared.load();
    if (qdvLinkActive.load() == 0 || b == nullptr) return;
    SetQdvWord(b->recordStreamActive, 1);
    // Both words are cleared so that no answer yields (0 + 1) * 0 = 0. With a reply of 3 and 1024
    // in the first word, the latency is 4 * 1024 = 4096.
    SetQdvWord(b->reply, 0);
    SetQdvWord(b->words[0], 0);
    SendQdvCommand(126, 0);
    if ((b = qdvShared.load()) != nullptr)
        qdvRecordLatency = (QdvWord(b->reply) + 1) * QdvWord(b->words[0]);
}

void StopQdvStream() {
    QdvLinkBlock* b = qdvShared.load();
    if (b == nullptr) return;
    // Only the flag and the slots change here; unlike the play stream's stop, no command is sent.
    SetQdvWord(b->recordStreamActive, 0);
    for (std::int32_t& s : b->recordSlots) SetQdvWord(s, -1);
}

void StartQdvSecondStream() {
    QdvLinkBlock* b = qdvShared.load();
    if (qdvLinkActive.load() == 0 || b == nullptr) return;
    SetQdvWord(b->playStreamActive, 1);
    SendQdvCommand(236, 0);
}

void StopQdvSecondStream() {
    QdvLinkBlock* b = qdvShared.load();
    if (qdvLinkActive.load() == 0 || b == nullptr) return;
    // The block already shows the stream stopped and its slots empty before QDV gets the commands.
    // Nothing reads the block after the sends, so no reload is needed.
    SetQdvWord(b->playStreamActive, 0);
    for (std::int32_t& s : b->playSlots) SetQdvWord(s, -1);
    SendQdvCommand(104, 0);
    SendQdvCommand(238, 0);
}

void PublishQdvPlaySlots() {
    QdvLinkBlock* b = qdvShared.load();
    if (qdvLinkActive.load() == 0 || b == nullptr) return;
    ClearSlots(b);
    // Both lists end at -1. Track 5 sets playSlots[5] to 5, and a track in both lists just writes
    // the same value twice.
    for (const std::int32_t* list : {static_cast<const std::int32_t*>(activePlayTracks),
                                     static_cast<const std::int32_t*>(liveInputTracks)})
        for (const std::int32_t* t = list; *t != -1; ++t) SetQdvWord(b->playSlots[*t], *t);
    // The shared offset and the private tap offsets go back to 0 together, so every ring starts
    // from its beginning.
    SetQdvWord(b->playWriteOffset, 0);
    for (std::uint32_t& w : tapWriteOffset) w = 0;
}

std::uint32_t QdvPlayFill() {
    QdvLinkBlock* b = qdvShared.load();
    if (b == nullptr) return 0;
    const std::uint32_t ring = PlayRingBytes(b);
    if (ring == 0) return 0;
    const auto write = static_cast<std::uint32_t>(QdvWord(b->playWriteOffset)) % ring;
    const auto read = static_cast<std::uint32_t>(QdvWord(b->playReadOffset)) % ring;
    // With a ring of 32768, write at 1000 and read at 32000, the fill is 1000 + 32768 - 32000 =
    // 1768. Equal offsets count as empty, so a completely full ring would also read as 0.
    return write >= read ? write - read : write + ring - read;
}

namespace {

// A device's play ring at the shared write offset; the offset itself moves
// once every device of the cycle is in.
void copyToPlayRing(QdvLinkBlock* b, std::uint32_t ring, std::int32_t device, const StereoFrame* frames,
                    std::uint32_t count) {
    const auto write = static_cast<std::uint32_t>(QdvWord(b->playWriteOffset)) % ring;
    // A table entry that does not fit in the view costs only this device its frames; the others
    // still play.
    if (std::uint8_t* out = RingAt(QdvWord(b->offsetTable3[device]), ring); out != nullptr)
        CopyIntoRing(out, ring, write, frames, count);
}

void advancePlayWrite(QdvLinkBlock* b, std::uint32_t ring, std::uint32_t bytes) {
    // Both parts are below the ring size, so one subtraction is enough. At 32000 in a ring of
    // 32768, 8192 bytes more make 40192, which becomes 7424.
    const std::uint32_t next = static_cast<std::uint32_t>(QdvWord(b->playWriteOffset)) % ring + bytes % ring;
    SetQdvWord(b->playWriteOffset, static_cast<std::int32_t>(next >= ring ? next - ring : next));
}

}  // namespace

void WriteQdvPlayRings() {
    QdvLinkBlock* b = qdvShared.load();
    // Once a stop has a reason, nothing is written and neither the sum rings nor the shared offset
    // move.
    if (b == nullptr || engineStopReason.load(std::memory_order_relaxed) != kStopNone) return;
    const std::uint32_t ring = PlayRingBytes(b);
    if (ring == 0) return;
    for (const std::int32_t* dp = outputDeviceList; *dp != -1; ++dp) {
        const std::int32_t d = *dp;
        SumRing& sum = deviceSumRings[d];
        ExtendRingHighWater(sum, sum.readOffset, mixBytes);  // a pair nothing fed plays silence
        // The position passed is that of the block's first frame, so it has to be used before
        // devicePosition moves on below.
        PublishStripBlock(54 + d, devicePosition[d], mixFrames);
        // Taken out into a straight buffer first, since the sum ring and the play ring wrap at
        // different places.
        CopyFramesFromRing(sum.base, sum.bytes, sum.readOffset, mixWorkBuffer, mixFrames);
        copyToPlayRing(b, ring, d, mixWorkBuffer, mixFrames);
        sum.readOffset = RingAdvance(sum.readOffset, mixBytes, kDeviceSumRingBytes);
        devicePosition[d] += mixFrames;
    }
    // The devices share one write offset. Moving it inside the loop would put each later device
    // one buffer further on than the one before.
    advancePlayWrite(b, ring, mixBytes);
}

void PublishQdvSoundFileSlot(std::int32_t device) {
    QdvLinkBlock* b = qdvShared.load();
    if (qdvLinkActive.load() == 0 || b == nullptr || device < 0 || device >= 12) return;
    // Slots left from an earlier multitrack run go too, leaving this device as the only play slot.
    ClearSlots(b);
    SetQdvWord(b->playSlots[device], device);
    SetQdvWord(b->playWriteOffset, 0);
    for (std::uint32_t& w : tapWriteOffset) w = 0;
}

void WriteQdvDeviceFrames(std::int32_t device, const StereoFrame* frames, std::uint32_t count) {
    QdvLinkBlock* b = qdvShared.load();
    if (b == nullptr || device < 0 || device >= 12) return;
    const std::uint32_t ring = PlayRingBytes(b);
    if (ring == 0) return;
    copyToPlayRing(b, ring, device, frames, count);
    // Only one device is fed here, so the offset moves at once, but after the copy, so that it
    // does not cover frames not yet written.
    advancePlayWrite(b, ring, count * 8);
}

void TapChannelToQdv(std::int32_t channel, std::int32_t tap) {
    if (tap != qdvTapPoint.load(std::memory_order_relaxed) || qdvLinkActive.load(std::memory_order_relaxed) == 0) return;
    if (channel < 0 || channel >= 48 || stripBlock.frameCount == 0) return;
    QdvLinkBlock* b = qdvShared.load();
    if (b == nullptr) return;
    const std::int32_t slot = QdvWord(b->playSlots[channel]);
    // The slot is read back from memory QDV can write, and playSlots has 256 entries while the
    // offset table has 128, so it is checked before it is used as an index.
    if (slot < 0 || slot >= 128) return;
    const std::uint32_t ring = PlayRingBytes(b);
    std::uint8_t* out = RingAt(QdvWord(b->offsetTable2[slot]), ring);
    // This also covers a ring size of 0, which RingAt refuses, so the modulo below cannot divide
    // by zero.
    if (out == nullptr) return;
    CopyIntoRing(out, ring, tapWriteOffset[channel], stripBlock.frames, stripBlock.frameCount);
    // Each channel moves its own offset by its own block, apart from the shared play offset. In a
    // ring of 8192, 8000 plus 800 bytes wraps to 608.
    tapWriteOffset[channel] = (tapWriteOffset[channel] + stripBlock.byteCount) % ring;
}
