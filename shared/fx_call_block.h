// The contract between the workstation and its native effect modules: the
// block the workstation allocates once and hands to every module, the command
// numbers a module's FxMainHandler takes, the request codes a module sends
// back, and the records that travel through the block.
//
// The block's first 516 bytes are 129 little-endian 32-bit words at fixed
// offsets. On a 64-bit build the six pointer words (44, 48 and 92 to 104)
// stay 0; the pointers they stand for travel in the six 8-byte slots that
// follow the words (dataPtr, dataPtr2, reqText0 to reqText3). Window, font and
// device-context handles are the platform's 32-bit handles.
//
// A module calls back only by sending (or posting) the window message
// registered as "ZunFxExecuteFunction" to hostWindow, with the request code as
// wParam and its value as lParam. From inside FxProcessBuffer (the mix thread,
// with the patch lock held) a request must be posted: a send from there would
// wait on a user-interface thread that may be waiting for that lock.
// FxRequestHost below does this: it posts while processThread names the
// calling thread, and sends otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include <atomic>

#include "platform/base/thread.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/send_post.h"
#include "shared/stereo_frame.h"

inline constexpr char kFxExecuteMessageName[] = "ZunFxExecuteFunction";
inline constexpr std::int32_t kFxHostConstant = 31;
inline constexpr std::int32_t kFxMaxBufferBytes = 262144;
inline constexpr std::int32_t kFxModuleNameChars = 48;

struct FxCallBlock {
    std::uint32_t hostWindow;  // 0: where requests are sent
    std::uint32_t font;        // 4
    std::int32_t hostConstant; // 8: always 31
    std::int32_t cmdArg0;      // 12
    std::int32_t cmdArg1;
    std::int32_t cmdArg2;
    std::int32_t cmdArg3;
    std::int32_t cmdArg4;  // 28
    std::int32_t stateCapacity;  // 32: the room in dataPtr for command 11's state
    std::int32_t reserved36;
    std::int32_t cmdResult;        // 40
    std::uint32_t dataPtrWord;     // 44: 0 on 64-bit builds, see dataPtr
    std::uint32_t dataPtr2Word;    // 48
    std::uint32_t processThread;  // 52: the thread inside FxProcessBuffer, 0 outside
    std::int32_t reserved56;
    std::int32_t reqArg0;  // 60
    std::int32_t reqArg1;
    std::int32_t reqArg2;
    std::int32_t reqArg3;  // 72
    std::int32_t reqArg4;
    std::int32_t reqArg5;
    std::int32_t reqArg6;  // 84
    std::int32_t reserved88;
    std::uint32_t reqTextWords[4];  // 92-104: 0 on 64-bit builds, see reqText
    std::int32_t inputTrackCount;   // 108: 48
    std::int32_t firstOutputTrack;  // 112: 54
    std::int32_t videoTrack;        // 116: 66
    std::int32_t controlTrack;      // 120: 67
    std::int32_t mtTrackCount;      // 124: 68
    std::uint32_t mtWindow;         // 128
    std::int32_t sampleRate;        // 132
    std::int32_t bitsPerSample;
    std::int32_t mtSamplesPerPixel;
    std::int32_t hotWaveformScale;  // 144
    std::uint32_t markBegin;
    std::uint32_t markEnd;                 // 152
    char moduleName[kFxModuleNameChars];   // 156: written by the module in FxInit
    std::int32_t moduleIndex;              // 204
    std::int32_t newInstance;              // 208: command 8's answer, -1 refused
    std::int32_t requestTrack;             // 212
    std::int32_t reserved216;              // 100000000
    std::int32_t reserved220;              // 100000000
    std::int32_t keyInputRequest;          // 224
    std::int32_t startRefused;             // 228
    std::int32_t engineState;              // 232
    std::int32_t bufferBytes;              // 236: a module may change it
    std::int32_t channels;                 // 240
    std::int32_t bytesPerSample;           // 244
    std::int32_t maxBufferBytes;           // 248
    std::uint32_t bufferPosition;          // 252
    std::uint32_t position;                // 256
    std::uint32_t startPosition;           // 260
    std::uint32_t endPosition;             // 264
    std::int32_t tcHours;                  // 268
    std::int32_t tcMinutes;
    std::int32_t tcSeconds;
    std::int32_t tcFrames;
    std::int32_t tcSubframes;              // 284
    std::int32_t smpteStartHours;          // 288
    std::int32_t smpteStartMinutes;
    std::int32_t smpteStartSeconds;
    std::int32_t smpteStartFrames;
    std::int32_t smpteStartSubframes;      // 304
    std::int32_t positionFrames;           // 308
    std::int32_t frameRateCode;            // 312
    std::int32_t syncMode;                 // 316
    std::int32_t sfLanes[20];              // 320-396: the SoundFile lane group
    std::int32_t mtLanes[13];              // 400-448: the MultiTrack lane group
    std::int32_t automationWrite;          // 452
    std::int32_t stationMode;              // 456
    std::int32_t desktopWidth;             // 460
    std::int32_t desktopHeight;            // 464
    std::int32_t reserved468[8];           // 468-496
    std::int32_t tempo;                    // 500: thousandths of a beat per minute
    std::int32_t tempoNumerator;           // 504
    std::int32_t tempoDenominator;         // 508
    std::int32_t ticksPerQuarterX10;       // 512
    // Byte 516: the pointers of the 64-bit build.
    std::int32_t pointerPad;
    void* dataPtr;     // command pointer argument or result
    void* dataPtr2;    // second pointer argument
    void* reqText[4];  // request texts and records
};
inline constexpr std::size_t kFxCallBlockWireBytes = 516;
static_assert(offsetof(FxCallBlock, pointerPad) == kFxCallBlockWireBytes);
static_assert(offsetof(FxCallBlock, cmdArg0) == 12);
static_assert(offsetof(FxCallBlock, cmdArg4) == 28);
static_assert(offsetof(FxCallBlock, cmdResult) == 40);
static_assert(offsetof(FxCallBlock, dataPtrWord) == 44);
static_assert(offsetof(FxCallBlock, dataPtr2Word) == 48);
static_assert(offsetof(FxCallBlock, reqArg0) == 60);
static_assert(offsetof(FxCallBlock, reqArg3) == 72);
static_assert(offsetof(FxCallBlock, reqArg6) == 84);
static_assert(offsetof(FxCallBlock, reqTextWords) == 92);
static_assert(offsetof(FxCallBlock, inputTrackCount) == 108);
static_assert(offsetof(FxCallBlock, mtTrackCount) == 124);
static_assert(offsetof(FxCallBlock, mtWindow) == 128);
static_assert(offsetof(FxCallBlock, sampleRate) == 132);
static_assert(offsetof(FxCallBlock, hotWaveformScale) == 144);
static_assert(offsetof(FxCallBlock, markEnd) == 152);
static_assert(offsetof(FxCallBlock, moduleName) == 156);
static_assert(offsetof(FxCallBlock, moduleIndex) == 204);
static_assert(offsetof(FxCallBlock, newInstance) == 208);
static_assert(offsetof(FxCallBlock, requestTrack) == 212);
static_assert(offsetof(FxCallBlock, reserved216) == 216);
static_assert(offsetof(FxCallBlock, keyInputRequest) == 224);
static_assert(offsetof(FxCallBlock, startRefused) == 228);
static_assert(offsetof(FxCallBlock, engineState) == 232);
static_assert(offsetof(FxCallBlock, bufferBytes) == 236);
static_assert(offsetof(FxCallBlock, bytesPerSample) == 244);
static_assert(offsetof(FxCallBlock, maxBufferBytes) == 248);
static_assert(offsetof(FxCallBlock, bufferPosition) == 252);
static_assert(offsetof(FxCallBlock, position) == 256);
static_assert(offsetof(FxCallBlock, endPosition) == 264);
static_assert(offsetof(FxCallBlock, tcHours) == 268);
static_assert(offsetof(FxCallBlock, tcSubframes) == 284);
static_assert(offsetof(FxCallBlock, smpteStartHours) == 288);
static_assert(offsetof(FxCallBlock, smpteStartSubframes) == 304);
static_assert(offsetof(FxCallBlock, positionFrames) == 308);
static_assert(offsetof(FxCallBlock, frameRateCode) == 312);
static_assert(offsetof(FxCallBlock, syncMode) == 316);
static_assert(offsetof(FxCallBlock, sfLanes) == 320);
static_assert(offsetof(FxCallBlock, mtLanes) == 400);
static_assert(offsetof(FxCallBlock, automationWrite) == 452);
static_assert(offsetof(FxCallBlock, stationMode) == 456);
static_assert(offsetof(FxCallBlock, desktopHeight) == 464);
static_assert(offsetof(FxCallBlock, tempo) == 500);
static_assert(offsetof(FxCallBlock, ticksPerQuarterX10) == 512);

// The MultiTrack lane group's words (mtLanes index = (offset - 400) / 4).
enum FxMtLane : std::int32_t {
    kMtLaneDivisor = 0,
    kMtLaneCentre1 = 1,
    kMtLaneCentre2 = 2,
    kMtLaneBottom1 = 3,
    kMtLaneTop = 4,
    kMtLaneBottom = 5,
    kMtLaneLeft = 6,
    kMtLaneRight = 7,
    kMtLaneZero = 8,
    kMtLaneHotTrack = 9,
    kMtLaneCursor = 10,
    kMtLaneOrigin = 11,
    kMtLaneValid = 12,
};

// The numbers FxMainHandler takes.
enum FxCommand : std::int32_t {
    kFxClose = 1,
    kFxEngineStart = 2,
    kFxEngineStop = 3,
    kFxShowEditor = 6,
    kFxHideEditor = 7,
    kFxCreateInstance = 8,
    kFxDeleteInstance = 9,
    kFxLoadState = 10,
    kFxSaveState = 11,
    kFxNewSession = 12,
    kFxSampleRate = 13,
    kFxBitDepth = 14,
    kFxHotTrack = 15,
    kFxSmpteFormat = 17,
    kFxTempo = 18,
    kFxTempoMap = 19,
    kFxDisableWindows = 50,
    kFxEnableWindows = 51,
    kFxMergeSessionData = 60,
    kFxAutoBegin = 100,
    kFxAutoSetValue = 101,
    kFxAutoRefresh = 102,
    kFxAutoRefreshPatch = 103,
    kFxAutoPlayValue = 104,
    kFxAutoShowValue = 105,
};

// The MIDI module's own commands.
enum FxMidiCommand : std::int32_t {
    kMidiEndPosition = 400,
    kMidiZeroLocate = 401,
    kMidiTakeStart = 402,
    kMidiTakeEnd = 403,
    kMidiPortBuffer = 404,
    kMidiFunctionKey = 405,
    kMidiFileName = 406,
    kMidiPortName = 407,
};

// The codes a module sends as wParam of "ZunFxExecuteFunction".
enum FxHostRequest : std::int32_t {
    kRequestPrescan = 1,
    kRequestRender = 2,
    kRequestMarkIn = 3,
    kRequestMarkOut = 4,
    kRequestClearMarks = 5,
    kRequestSplitKeep = 6,
    kRequestSplitMark = 7,
    kRequestSplitRemove = 8,
    kRequestSplitDelete = 9,
    kRequestSelectModeOn = 10,
    kRequestSelectModeOff = 11,
    kRequestHoldUndo = 12,
    kRequestReleaseUndo = 13,
    kRequestUndoPoint = 14,
    kRequestUndo = 15,
    kRequestBlockInfo = 16,
    kRequestLocateSample = 17,
    kRequestLocateFrame = 18,
    kRequestPlay = 19,
    kRequestRecord = 20,
    kRequestRecordPlay = 21,
    kRequestStop = 22,
    kRequestModified = 23,
    kRequestSelectTrack = 24,
    kRequestUpdateViews = 27,
    kRequestHoldDraw = 28,
    kRequestReleaseDraw = 29,
    kRequestFramesToSamples = 30,
    kRequestSamplesToFrames = 31,
    kRequestSnapToGrid = 32,
    kRequestSetGrid = 33,
    kRequestDrawLayer = 34,
    kRequestTempoMap = 35,
    kRequestTextPrompt = 40,
    kRequestMessageBox = 41,
    kRequestDriveToNetworkPath = 42,
    kRequestNetworkPathToDrive = 43,
    kRequestAvoidSeam = 44,
    kRequestSolo = 50,
    kRequestModal = 51,
    kRequestLocateSnapped = 52,
    kRequestSetTempo = 53,
    kRequestSetTempoMap = 54,
    kRequestRedrawTrack = 60,
    kRequestLiveInput = 70,
    kRequestAutomation = 100,
    kRequestRedrawVideo = 200,
    kRequestVideoShown = 201,
    kRequestVideoHidden = 202,
    kRequestAddFile = 300,
    kRequestMidiShown = 400,
    kRequestMidiHidden = 401,
    kRequestSilenceInactive = 402,
    kRequestCancelAltTap = 403,
    kRequestShowSynthEditor = 404,
    kRequestFKeyFile = 405,
};

// One row of the tempo map as commands 19 and request 54 carry it.
struct FxTempoMapRow {
    std::int32_t startSample;  // -1 ends the map
    std::int32_t measure;      // 0-based
    std::int32_t beat;
    std::int32_t tick;
    std::int32_t tempo;        // 20000-350000
    std::int32_t numerator;    // 1-16
    std::int32_t denominator;  // 2, 4, 8 or 16
    std::int32_t measureOffset;
    std::int32_t measureCountChange;  // -1 none
};
static_assert(sizeof(FxTempoMapRow) == 36);
inline constexpr std::int32_t kFxTempoMapRows = 500;

// One event of a MIDI port's buffer.
struct MidiPortEvent {
    std::int32_t position;  // -1 ends the list
    std::uint8_t bytes[4];
};
static_assert(sizeof(MidiPortEvent) == 8);


// The four exports, bound by these names.
extern "C" {
using FxInitFn = void (*)(FxCallBlock* block);
using FxMainHandlerEntry = std::int32_t (*)(std::int32_t command);
using FxProcessBufferFn = void (*)(std::int32_t instance, void* buffer);
using FxChangePositionFn = void (*)();
}
inline constexpr char kFxInitName[] = "FxInit";
inline constexpr char kFxMainHandlerName[] = "FxMainHandler";
inline constexpr char kFxProcessBufferName[] = "FxProcessBuffer";
inline constexpr char kFxChangePositionName[] = "FxChangePosition";

// A request to the host: sent, so its answer is in the block when this
// returns; posted (answer not awaited) when called from inside FxProcessBuffer.
inline void FxRequestHost(FxCallBlock* block, std::int32_t code, std::int32_t value) {
    // Registered on each call: a static here would make a module's library
    // impossible to unload.
    const std::uint32_t message = plat::registerWindowMessage(kFxExecuteMessageName);
    const std::uint32_t inside = std::atomic_ref<std::uint32_t>(block->processThread).load(std::memory_order_acquire);
    const auto window = static_cast<plat::WindowH>(block->hostWindow);
    if (inside != 0 && inside == plat::currentThreadId())
        plat::postMessage(window, message, static_cast<plat::WParam>(code), static_cast<plat::LParam>(value));
    else
        plat::sendMessage(window, message, static_cast<plat::WParam>(code), static_cast<plat::LParam>(value));
}
