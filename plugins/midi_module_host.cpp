// The host of the MIDI module: loading "Vorkel_Midi_Kolvetra.dll" from the
// native plug-ins folder, its sixteen virtual port buffers and names, and the
// wrappers of the commands it takes. Every wrapper does nothing while the
// module has no FxMainHandler.
#include <cstdio>
#include <cstring>
#include <new>

#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/program_resources.h"
#include "app/text_helpers.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "platform/plugin/library.h"
#include "plugins/fx_modules.h"
#include "plugins/module_hosts.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/undo.h"
#include "views/multitrack.h"

// Binds a MIDI module's library and passes commands to it through the shared fxCallBlock.
// LoadMidiModule finds the library, looks up its exports, runs its init and hands over a buffer
// for each port, and RenderMidiModulePort later calls the process export for one port at a time.
// The command wrappers put arguments into the block, call command and read answers from the same
// fields, so those that use the fields take an FxBlockHold first. UnloadMidiModule sends the close
// command while the library is still loaded, then drops library, binding and buffers in that
// order.
FxModuleBinding midiModule{};
std::uint8_t* midiModulePortBuffers[kMidiModulePorts] = {};
char midiModulePortNames[kMidiModulePorts][64] = {};

namespace {

constexpr char kMidiModuleFile[] = "Vorkel_Midi_Kolvetra.dll";
constexpr std::uint32_t kMenuMidiModule = 40268;

// The result 0 may be the module's answer or mean that there is no handler. Wrappers that fill the
// block already have a hold of their own, so holds must be able to nest.
std::int32_t command(std::int32_t number) {
    const FxBlockHold hold;
    return midiModule.main ? midiModule.main(number) : 0;
}

// Can run before the first load and twice in a row, since deleting a null pointer does nothing and
// each slot is set to null afterwards.
void freePorts() {
    for (std::int32_t p = 0; p < kMidiModulePorts; ++p) {
        delete[] midiModulePortBuffers[p];
        midiModulePortBuffers[p] = nullptr;
        midiModulePortNames[p][0] = '\0';
    }
}

// The module gets the address and size but the host keeps ownership: freePorts deletes the buffer.
// The port is counted from 0 here.
void giveMidiPortBuffer(std::int32_t port) {
    const FxBlockHold hold;
    fxCallBlock.cmdArg0 = port;
    fxCallBlock.cmdArg1 = std::int32_t(kMidiModulePortBytes);
    fxCallBlock.dataPtr = midiModulePortBuffers[port];
    command(kMidiPortBuffer);
}

void readMidiPortName(std::int32_t port) {
    const FxBlockHold hold;
    fxCallBlock.cmdArg0 = port;
    // Cleared first, so that a module that gives no name leaves null here, not the buffer address
    // from the command before, and the stored name stays empty.
    fxCallBlock.dataPtr = nullptr;
    command(kMidiPortName);
    if (fxCallBlock.dataPtr)
        std::snprintf(midiModulePortNames[port], sizeof midiModulePortNames[port], "%.63s",
                      static_cast<const char*>(fxCallBlock.dataPtr));
}

}  // namespace

void LoadMidiModule() {
    const FxBlockHold hold;
    // Must be set before init runs; the end of this function puts mainAltWindow back whether or
    // not a library was found.
    fxCallBlock.hostWindow = mainHwnd;
    // Begins from the state of no module, which is what remains if nothing loads: no exports, an
    // empty name and a grey menu item. A module still loaded has to go through UnloadMidiModule
    // first, as its handle is overwritten here.
    midiModule = FxModuleBinding{};
    fxModules.midiModuleName[0] = '\0';
    SetMenuGrey(kMenuMidiModule, true);
    freePorts();
    char path[260];
    std::string host;
    // The tests run left to right and stop at the first failure, so loading is tried only for a
    // path that fits and a file that exists; otherwise the handle is 0.
    const plat::LibraryH library =
        JoinPath(path, nativePlugInsFolder, kMidiModuleFile) && plat::hostLibraryPath(path, host) &&
                plat::getFileAttributes(plat::programPathFromHostPath(host)) != plat::kInvalidFileAttributes
            ? plat::loadLibrary(path)
            : 0;
    if (library != 0) {
        midiModule.library = library;
        // A missing export leaves null, which is why init, main and process are each tested before
        // they are called.
        midiModule.init = reinterpret_cast<FxInitFn>(plat::findExport(library, kFxInitName));
        midiModule.main = reinterpret_cast<FxMainHandlerEntry>(plat::findExport(library, kFxMainHandlerName));
        midiModule.process = reinterpret_cast<FxProcessBufferFn>(plat::findExport(library, kFxProcessBufferName));
        midiModule.position = reinterpret_cast<FxChangePositionFn>(plat::findExport(library, kFxChangePositionName));
        fxCallBlock.moduleIndex = 0;
        if (midiModule.init) {
            // Keeps a name left in the block by another module from being taken for this one's
            // when init writes none.
            std::memset(fxCallBlock.moduleName, 0, sizeof fxCallBlock.moduleName);
            midiModule.init(&fxCallBlock);
            std::snprintf(fxModules.midiModuleName, sizeof fxModules.midiModuleName, "%.*s", kFxModuleNameChars - 1,
                          fxCallBlock.moduleName);
        }
        SetMenuGrey(kMenuMidiModule, false);
        for (std::int32_t p = 0; p < kMidiModulePorts; ++p) {
            // A failed allocation gives null instead of throwing; that port stays without buffer
            // and name, and the loop goes on with the next.
            midiModulePortBuffers[p] = new (std::nothrow) std::uint8_t[kMidiModulePortBytes];
            if (!midiModulePortBuffers[p]) continue;
            // Four bytes of 0xFF read as the 32-bit value -1, the end mark, so the list is already
            // empty when the module first gets it.
            std::memset(midiModulePortBuffers[p], 0xFF, 4);
            giveMidiPortBuffer(p);
            readMidiPortName(p);
        }
    }
    // Only the MIDI module sees the main window as its host window.
    fxCallBlock.hostWindow = mainAltWindow;
}

void UnloadMidiModule() {
    const FxBlockHold hold;
    // Makes a second unload, or one without a module, do nothing.
    if (midiModule.library == 0) return;
    fxCallBlock.cmdArg0 = 0;
    command(kFxClose);
    // The export addresses are invalid from here on, so the binding is cleared at once. The port
    // buffers go last, when the module can no longer write to them.
    plat::freeLibrary(midiModule.library);
    midiModule = FxModuleBinding{};
    fxModules.midiModuleName[0] = '\0';
    freePorts();
}

void RenderMidiModulePort(std::int32_t port, std::uint32_t bytes, std::uint32_t position) {
    // Ports keep their outer numbers 100 to 115 in this call, while the buffer and name commands
    // count from 0 to 15.
    if (!midiModule.process || port < 100 || port >= 100 + kMidiModulePorts) return;
    fxCallBlock.bufferBytes = std::int32_t(bytes);
    fxCallBlock.bufferPosition = std::int32_t(position);
    midiModule.process(port, nullptr);
}

void ClearMidiModulePortLists() {
    // Resetting the first word is enough, because a reader stops at the end mark; older records
    // behind it stay in memory.
    for (std::uint8_t* list : midiModulePortBuffers)
        if (list) std::memset(list, 0xFF, 4);
}

void ShowMidiModuleWindow() {
    const FxBlockHold hold;
    if (!midiModule.main) return;
    fxCallBlock.cmdArg0 = 0;
    fxCallBlock.cmdArg1 = trackOrder[hotTrack.hotRow];
    fxCallBlock.cmdArg2 = 0;
    // Sessions of up to 16 bits give 2, and wider ones, 24 or 32 bits for instance, give 4.
    fxCallBlock.cmdArg3 = sessionBits <= 16 ? 2 : 4;
    command(kFxShowEditor);
}

void HideMidiModuleWindow() { command(kFxHideEditor); }

void ResetMidiModuleSession() {
    const FxBlockHold hold;
    if (!midiModule.main) return;
    fxCallBlock.cmdArg0 = 0;
    fxCallBlock.cmdArg1 = undoRestoring;
    command(kFxNewSession);
}

std::int32_t LoadMidiModuleSessionData(const std::uint8_t* data, std::int32_t size, const char* path) {
    const FxBlockHold hold;
    if (!midiModule.main) return 0;
    fxCallBlock.cmdArg0 = 0;
    fxCallBlock.cmdArg1 = size;
    // Goes in as 1 and is read back as the result, so a module that leaves it alone yields 1,
    // while 0 is returned without a module.
    fxCallBlock.cmdArg2 = 1;
    fxCallBlock.cmdArg3 = undoRestoring;
    fxCallBlock.dataPtr = const_cast<std::uint8_t*>(data);
    fxCallBlock.dataPtr2 = const_cast<char*>(path);
    command(kFxLoadState);
    return fxCallBlock.cmdArg2;
}

// The answer comes back in cmdArg1, which is cleared beforehand so that a module that does not set
// it yields 0. No capacity is passed on: the buffer must have room for what the module writes.
std::int32_t SaveMidiModuleSessionData(std::uint8_t* buffer, const char* path) {
    const FxBlockHold hold;
    if (!midiModule.main) return 0;
    fxCallBlock.cmdArg0 = 0;
    fxCallBlock.cmdArg1 = 0;
    fxCallBlock.cmdArg2 = undoWriting;
    fxCallBlock.dataPtr = buffer;
    fxCallBlock.dataPtr2 = const_cast<char*>(path);
    command(kFxSaveState);
    return fxCallBlock.cmdArg1;
}

// Commands without arguments need neither a hold nor a test here, since command does both.
void NotifyMidiEngineStart() { command(kFxEngineStart); }

void NotifyMidiEngineStop() {
    const FxBlockHold hold;
    if (!midiModule.main) return;
    fxCallBlock.cmdArg0 = 0;
    command(kFxEngineStop);
}

void NotifyMidiSampleRate(std::int32_t rate) {
    const FxBlockHold hold;
    if (!midiModule.main) return;
    fxCallBlock.cmdArg0 = rate;
    command(kFxSampleRate);
}

void NotifyMidiSmpteFormat() { command(kFxSmpteFormat); }
std::int32_t NotifyMidiTempo() { return command(kFxTempo); }
void NotifyMidiTempoMap() { command(kFxTempoMap); }
std::int32_t DisableMidiModule() { return command(kFxDisableWindows); }
std::int32_t EnableMidiModule() { return command(kFxEnableWindows); }

void ExtendEndByMidi(std::uint32_t* position) {
    const FxBlockHold hold;
    if (!midiModule.main || !position) return;
    command(kMidiEndPosition);
    // Can only move the end later: with 48000 given, an answer of 96000 replaces it and 24000 does
    // not. The comparison is unsigned because positions use the full 32 bits.
    if (std::uint32_t(fxCallBlock.cmdArg0) > *position) *position = std::uint32_t(fxCallBlock.cmdArg0);
}

void NotifyMidiZeroLocate(std::uint32_t position) {
    const FxBlockHold hold;
    if (!midiModule.main) return;
    // Positions cross the block as signed words, so the module has to read them back as unsigned.
    fxCallBlock.cmdArg0 = std::int32_t(position);
    command(kMidiZeroLocate);
}

void NotifyMidiTakeStart(std::uint32_t position) {
    const FxBlockHold hold;
    if (!midiModule.main) return;
    fxCallBlock.cmdArg0 = std::int32_t(position);
    command(kMidiTakeStart);
}

void NotifyMidiTakeEnd(std::uint32_t position) {
    const FxBlockHold hold;
    if (!midiModule.main) return;
    fxCallBlock.cmdArg0 = std::int32_t(position);
    command(kMidiTakeEnd);
}

void NotifyMidiFunctionKey(std::int32_t key, std::int32_t alt, std::int32_t shift, std::int32_t ctrl) {
    const FxBlockHold hold;
    if (!midiModule.main) return;
    fxCallBlock.cmdArg0 = key;
    fxCallBlock.cmdArg1 = alt;
    fxCallBlock.cmdArg2 = shift;
    fxCallBlock.cmdArg3 = ctrl;
    command(kMidiFunctionKey);
}

// The text is emptied before the test for a module, so the caller gets a valid empty string
// without one. The module writes straight into the buffer and is not told its size.
void GetMidiModuleFileName(char* buffer) {
    const FxBlockHold hold;
    if (!buffer) return;
    buffer[0] = '\0';
    if (!midiModule.main) return;
    fxCallBlock.dataPtr = buffer;
    command(kMidiFileName);
}
