// The effect-module list: the native modules named in "ZunVorkelFx_Native.ini",
// loaded and bound by their four exports, the block they all share, and the
// use counts that decide which modules hear the broadcasts.
#include <cstring>
#include <mutex>

#include "app/fkey_layouts.h"
#include "app/config_files.h"
#include "app/locks.h"
#include "app/main_window.h"
#include "app/popup_painting.h"
#include "app/program_resources.h"
#include "app/startup.h"
#include "app/text_helpers.h"
#include "app/interface_kit.h"
#include "mixer/automation.h"
#include "plugins/directx/directx_host.h"
#include "plugins/vst/vst_host.h"
#include "plugins/fx_modules.h"
#include "plugins/module_hosts.h"
#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "platform/plugin/library.h"
#include "platform/ui/message_queue.h"
#include "session/session_file.h"
#include "sync/stations.h"
#include "sync/tempo_map.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"

// All zero means kind 0, which is native, but with a null main handler, so an unfilled entry is
// not taken for a callable module.
FxModuleList fxModules{};
std::int32_t fxModuleCount = 0;
FxCallBlock fxCallBlock{};
plat::Lock fxCallBlockLock;
// One element longer than the module limit, so the closing -1 has room even with all 500 in use.
std::int32_t activeFxList[kMaxFxModules + 1] = {-1};
std::int32_t activeFxCount = 0;

namespace {

// Raised after each lock and lowered before each unlock, so it equals the thread's depth in the
// re-entrant lock. FxBlockLetGo depends on it to know how many times to unlock.
thread_local std::int32_t blockHolds = 0;  // this thread's holds of fxCallBlockLock

// The holder may be the mix thread sending a module's request to this thread
// from inside a play: the wait answers sends, as a thread waiting in a send does.
void waitForBlock() {
    while (!fxCallBlockLock.tryLock()) plat::waitForMessages(1);
}

}  // namespace

// Holds nest: a thread that already has the lock gets it again at once, and only its outermost
// release frees it for others.
FxBlockHold::FxBlockHold() : held_(true) {
    waitForBlock();
    ++blockHolds;
}

// With tryOnly false the test short-circuits, held_ is true and the lock is taken by the wait
// below. With tryOnly true, held_ is the result of the single try.
FxBlockHold::FxBlockHold(bool tryOnly) : held_(!tryOnly || fxCallBlockLock.tryLock()) {
    if (!tryOnly) waitForBlock();
    if (held_) ++blockHolds;
}

FxBlockHold::~FxBlockHold() {
    // A failed try owns nothing, and unlocking for it would release a hold that belongs to someone
    // else.
    if (!held_) return;
    --blockHolds;
    fxCallBlockLock.unlock();
}

// With three nested holds it unlocks three times and remembers 3. The outer FxBlockHold objects
// still believe they hold the lock, so this object must end before they do.
FxBlockLetGo::FxBlockLetGo() : depth_(blockHolds) {
    for (std::int32_t i = 0; i < depth_; ++i) fxCallBlockLock.unlock();
    blockHolds = 0;
}

FxBlockLetGo::~FxBlockLetGo() {
    // A thread without holds released nothing, so it must not take the lock now.
    if (depth_ == 0) return;
    waitForBlock();
    // The wait above took the first hold, so the loop starts at 1. These locks cannot block,
    // because the thread already owns the lock: a depth of 3 means one wait and two more locks.
    for (std::int32_t i = 1; i < depth_; ++i) fxCallBlockLock.lock();
    blockHolds = depth_;
}

namespace {

constexpr char kListFileName[] = "ZunVorkelFx_Native.ini";
constexpr std::size_t kListFileBytes = 65536;
// The same length as a fileName field, so an accepted line has at most 127 characters and its
// terminator.
constexpr std::size_t kLineChars = 128;

// The words the host keeps in the block; everything else starts at 0.
void fillHostWords() {
    // Overwrites the block in place, so its address, which each module receives at init, stays the
    // same.
    fxCallBlock = FxCallBlock{};
    FxCallBlock& b = fxCallBlock;
    b.hostWindow = mainAltWindow;
    b.font = kit::font();
    b.hostConstant = kFxHostConstant;
    b.inputTrackCount = 48;
    b.firstOutputTrack = 54;
    b.videoTrack = 66;
    b.controlTrack = 67;
    b.mtTrackCount = 68;
    b.mtWindow = mtView.hwnd;
    b.sampleRate = static_cast<std::int32_t>(sessionSampleRate);
    b.bitsPerSample = static_cast<std::int32_t>(sessionBits);
    b.mtSamplesPerPixel = static_cast<std::int32_t>(mtView.samplesPerPixel);
    b.hotWaveformScale = 0x800000;
    b.reserved216 = b.reserved220 = 100000000;
    b.channels = 2;
    b.bytesPerSample = 4;
    b.maxBufferBytes = kFxMaxBufferBytes;
    b.frameRateCode = static_cast<std::int32_t>(frameRateCode.load());
    b.syncMode = syncMode;
    b.sfLanes[(364 - 320) / 4] = 1;  // divisors 1, groups not valid
    b.mtLanes[kMtLaneDivisor] = 1;
    b.automationWrite = automationWrite;
    b.stationMode = 0;
    b.desktopWidth = desktopWidth;
    b.desktopHeight = desktopHeight;
    b.tempo = static_cast<std::int32_t>(tempoSegment.tempo);
    b.tempoNumerator = static_cast<std::int32_t>(tempoSegment.numerator);
    b.tempoDenominator = static_cast<std::int32_t>(tempoSegment.denominator);
    b.ticksPerQuarterX10 = static_cast<std::int32_t>(tempoSegment.ticksPerQuarterX10);
}

// Only forgets the handles and pointers. Libraries that are still loaded must have been freed
// before, as nothing can find them afterwards.
void clearList() {
    for (std::int32_t i = 0; i < kMaxFxModules; ++i) {
        fxModules.kind[i] = 0;
        fxModules.groupMask[i] = 0;
        fxModules.library[i] = 0;
        fxModules.initEntry[i] = nullptr;
        fxModules.mainEntry[i] = nullptr;
        fxModules.processEntry[i] = nullptr;
        fxModules.positionEntry[i] = nullptr;
        // An empty first character is enough to end each name; the rest of the field is left as it
        // was.
        fxModules.displayName[i][0] = fxModules.fileName[i][0] = fxModules.missingName[i][0] = '\0';
        fxModules.hostHasModule[i] = 0;
    }
    ResetFxUses();
    fxModuleCount = 0;
}

void emptyAllPatches() {
    // The tables decay to pointers to their rows, so the 66 channels have to be counted here,
    // while the inner loop knows its 64 slots. The slot's default initialisers also reset the key
    // input, its buffer pointer and the running flag.
    for (auto* table : {prePatchSlots, postPatchSlots})
        for (std::int32_t c = 0; c < 66; ++c)
            for (FxPatchSlot& s : table[c]) s = FxPatchSlot{-1, -1};
    for (auto& output : finalResPatchSlots)
        for (FxPatchSlot& s : output) s = FxPatchSlot{-1, -1};
}

// One line of the list: the library beside the list file, bound by name.
void loadListedModule(const char* line) {
    char path[260];
    if (!JoinPath(path, nativePlugInsFolder, line)) return;
    // A name whose library is missing or will not load takes no number.
    const plat::LibraryH library = plat::loadLibrary(path);
    if (library == 0) return;
    // The one export a module must have. The other three may be absent and are stored as null.
    const auto init = reinterpret_cast<FxInitFn>(plat::findExport(library, kFxInitName));
    if (init == nullptr) {
        plat::freeLibrary(library);  // not a module: it takes no number
        return;
    }
    // The count goes up only at the end, so a name that fails above leaves no gap and the next
    // module gets the same number.
    const std::int32_t index = fxModuleCount;
    fxModules.library[index] = library;
    fxModules.initEntry[index] = init;
    fxModules.mainEntry[index] = reinterpret_cast<FxMainHandlerEntry>(plat::findExport(library, kFxMainHandlerName));
    fxModules.processEntry[index] =
        reinterpret_cast<FxProcessBufferFn>(plat::findExport(library, kFxProcessBufferName));
    fxModules.positionEntry[index] =
        reinterpret_cast<FxChangePositionFn>(plat::findExport(library, kFxChangePositionName));
    // A module must not inherit the name the previous one wrote.
    std::memset(fxCallBlock.moduleName, 0, sizeof fxCallBlock.moduleName);
    // Set before init, so the module can read its number from the block during the call.
    fxCallBlock.moduleIndex = index;
    init(&fxCallBlock);
    std::snprintf(fxModules.fileName[index], sizeof fxModules.fileName[index], "%s", line);
    // The precision limits how much is read, so a name that the module filled to the brim without
    // a terminator cannot run on into the next field.
    std::snprintf(fxModules.displayName[index], sizeof fxModules.displayName[index], "%.*s",
                  kFxModuleNameChars - 1, fxCallBlock.moduleName);
    fxModules.kind[index] = kFxNative;
    fxModules.groupMask[index] = 0;
    ++fxModuleCount;
}

// 0, or 3 when the file exists but cannot be read.
std::int32_t readListFile() {
    char path[260];
    if (!JoinPath(path, nativePlugInsFolder, kListFileName)) return 0;
    // Having no list file is normal and gives 0, so loading goes on without native modules.
    if (plat::getFileAttributes(path) == plat::kInvalidFileAttributes) return 0;
    const plat::FileH file = plat::createFile(path, plat::kGenericRead, plat::kShareRead, plat::kOpenExisting, 0);
    if (file == plat::kInvalidFile) return 3;
    // Static, which keeps 64 KB off the stack. It is cleared on each call because an earlier list
    // would otherwise remain in it.
    static char text[kListFileBytes + 1];
    std::memset(text, 0, sizeof text);
    std::uint32_t got = 0;
    const bool read = plat::readFile(file, text, kListFileBytes, &got);
    // Closed before the result is tested, so a failed read does not leak the handle.
    plat::closeHandle(file);
    if (!read) return 3;
    const char* p = text;
    const char* const end = text + got;
    // Blank lines and comments count towards the 500 lines as well, so a list that opens with
    // three comments can name at most 497 modules.
    for (std::int32_t lines = 0; lines < kMaxFxModules && p < end && fxModuleCount < kMaxFxModules; ++lines) {
        std::size_t n = 0;
        while (n < kLineChars && p + n < end && p[n] != '\0' && p[n] != '\r' && p[n] != '\n') ++n;
        if (p + n < end && p[n] == '\0') break;  // a NUL ends the list
        // At 128 characters no room is left for the terminator; 127 is the longest name taken.
        const bool tooLong = n == kLineChars;
        if (tooLong) {
            // A name that cannot fit its field is skipped, never cut to another name.
            while (p + n < end && p[n] != '\0' && p[n] != '\r' && p[n] != '\n') ++n;
        }
        char line[kLineChars] = {};
        if (!tooLong) std::memcpy(line, p, n);
        if (!tooLong && n > 0 && line[0] != ';') loadListedModule(line);
        // Moves past the name and then at most one CR and one LF, so both kinds of line end work.
        // In "a.dll" CR LF "b.dll", n is 5, p advances by 7 and stands on the b.
        p += n;
        if (p < end && *p == '\r') ++p;
        if (p < end && *p == '\n') ++p;
        if (p < end && *p == '\0') break;
    }
    return 0;
}

}  // namespace

// Host words come first because each module's init is handed the block, and the list is emptied
// before reading so that native modules are numbered from 0 in file order.
std::int32_t LoadNativeFxModules() {
    {
        const FxBlockHold hold;
        fillHostWords();
    }
    clearList();
    const std::int32_t result = readListFile();
    // An unreadable list ends the loading here, before the DirectX and VST hosts are started.
    if (result != 0) return result;
    InitDirectXHost();
    InitVstHost();
    // An empty slot has to say -1, since a zeroed one would name module 0.
    emptyAllPatches();
    ReadFxGroupFile();
    FillFxChoices();
    LoadVideoModule();
    LoadMidiModule();
    return 0;
}

// The count and handles are needed by the loop, so the list is cleared last.
void UnloadFxModules() {
    UnloadVideoModule();
    UnloadMidiModule();
    ShutdownDirectXHost();
    ShutdownVstHost();
    for (std::int32_t i = 0; i < fxModuleCount; ++i) {
        // The close command runs code inside the library, so it must come before the library is
        // freed.
        CloseFxModule(i);
        FreeFxModuleLibrary(i);
    }
    clearList();
}

void ResetFxUses() {
    // Counts, list and length change together under this lock, so a reader that holds it never
    // sees a list without its closing -1.
    std::lock_guard<plat::Lock> hold(activeFxLock);
    for (std::int32_t& c : fxModules.useCount) c = 0;
    activeFxList[0] = -1;
    activeFxCount = 0;
}

void AddFxUse(FxModuleIndex module) {
    if (module < 0 || module >= kMaxFxModules) return;
    std::lock_guard<plat::Lock> hold(activeFxLock);
    // Only the step from 0 to 1 adds the module to the list; later uses just raise the count.
    if (fxModules.useCount[module]++ != 0 || activeFxCount >= kMaxFxModules) return;
    activeFxList[activeFxCount++] = module;
    activeFxList[activeFxCount] = -1;
}

void ReleaseFxUse(FxModuleIndex module) {
    if (module < 0 || module >= kMaxFxModules) return;
    std::lock_guard<plat::Lock> hold(activeFxLock);
    // A release without a use is ignored, so the count cannot go below zero. While uses remain the
    // list stays as it is.
    if (fxModules.useCount[module] == 0 || --fxModules.useCount[module] != 0) return;
    activeFxCount = 0;
    // Rebuilt from the counts in index order: with 2, 5 and 9 in use, the last release of 5 leaves
    // 2, 9, -1.
    for (std::int32_t i = 0; i < kMaxFxModules; ++i)
        if (fxModules.useCount[i] != 0) activeFxList[activeFxCount++] = i;
    activeFxList[activeFxCount] = -1;
}
