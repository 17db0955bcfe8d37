// The video module's front door: the words it keeps from the host's block at
// FxInit, its position and engine words, the one module lock, and the
// requests it sends back to the host. All of the module's state is
// process-global; there is one viewer and one set of tables.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/base/types.h"
#include "shared/fx_call_block.h"
#include "shared/video_queries.h"

namespace ocellar {

inline constexpr char kDisplayName[] = "Vorkel Ocellar";
inline constexpr char kWarningCaption[] = "WARNING!";

// Kept from the block at FxInit.
extern FxCallBlock* callBlock;
extern plat::WindowH hostWindow;
extern plat::FontH font;
extern std::int32_t videoTrack;
extern plat::WindowH mtWindow;
extern std::int32_t inputTrackCount;
extern std::int32_t sampleRate;
extern std::int32_t bitsPerSample;
extern std::int32_t maxBufferBytes;
extern std::int32_t moduleIndex;
extern std::int32_t hostConstant;
extern plat::LibraryH moduleInstance;

// Position and engine words. The frames are read by the follow and playback
// threads while the host's threads write them.
extern std::atomic<std::uint32_t> currentFrame;
extern std::atomic<std::uint32_t> pendingFrame;
extern std::atomic<std::int32_t> engineState;
extern std::int32_t engineBytesPerSample;
extern std::int32_t frameRateCode;
extern std::atomic<double> framesPerSecond;
extern std::int32_t hotTrack;
extern std::atomic<std::uint32_t> timecode[4];
extern std::uint32_t positionCallParity;
extern std::int32_t undoRestoreLoad;

// The module lock guards the tables, the working layer and the seek state.
// The user-interface thread takes it for every edit, the follow and playback
// threads for each locate-and-seek. It is never held across a request to the
// host: the host's answer may need a thread that is waiting for the lock.
class ModuleLock {
public:
    void lock();
    void unlock();
    // Gives up every hold of the calling thread and takes them back.
    std::int32_t releaseAll();
    void reacquire(std::int32_t depth);

private:
    std::mutex mutex_;
    std::atomic<std::uint32_t> owner_{0};
    std::int32_t depth_ = 0;  // touched only by the owner
};
extern ModuleLock moduleLock;
using ModuleHold = std::lock_guard<ModuleLock>;

// Requests to the host. Sends wait for the host's user-interface thread; the
// module lock is let go meanwhile.
void SendRequest(std::int32_t code, std::int32_t value);
void PostRequest(std::int32_t code, std::int32_t value);
// Frames to session samples and back (requests 30 and 31).
std::int32_t FramesToSamples(std::int32_t frames);
std::int32_t SamplesToFrames(std::int32_t samples);

// Message box styles and button sets of request 41.
inline constexpr std::int32_t kBoxWarning = 0x00042030;   // top-most, task-modal, exclamation
inline constexpr std::int32_t kBoxQuestion = 0x00042020;  // the same with the question icon
inline constexpr std::int32_t kBoxInformation = 0x00042040;
inline constexpr std::int32_t kButtonsOk = 0;
inline constexpr std::int32_t kButtonsOkCancel = 1;
inline constexpr std::int32_t kButtonsYesNo = 4;
inline constexpr std::int32_t kAnswerOk = 1;
inline constexpr std::int32_t kAnswerCancel = 2;
inline constexpr std::int32_t kAnswerYes = 6;
inline constexpr std::int32_t kAnswerNo = 7;
// x or y of -1 centres; other negative values become 10.
std::int32_t ShowHostMessageBox(const std::string& text, const char* caption, std::int32_t style,
                                std::int32_t buttons, std::int32_t x = -1, std::int32_t y = -1);
inline std::int32_t ShowWarning(const std::string& text) {
    return ShowHostMessageBox(text, kWarningCaption, kBoxWarning, kButtonsOk);
}
// The one-line prompt (request 40): text is in and out; 0 accepted.
std::int32_t ShowHostTextPrompt(plat::Rect rectangle, const char* caption, const char* hint, std::string& text,
                                std::int32_t maxChars, std::int32_t flag);
// The prompt rectangle of the module's clip prompts, from the cursor.
plat::Rect PromptRectAtCursor();

// The command dispatch of FxMainHandler and the position feed.
std::int32_t RunCommand(std::int32_t command);
void ChangePosition();
std::int32_t ProcessBuffer(void* buffer);
// FxInit's work after the block is kept.
void InitModule(FxCallBlock* block);
// Command 12's sequence and command 6's.
void NewSession();
std::int32_t ShowViewer();

// Frame rates of the frame-rate codes.
double FramesPerSecondOfCode(std::int32_t code);

}  // namespace ocellar
