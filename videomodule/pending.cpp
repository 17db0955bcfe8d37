// The viewer's and the media layer's services as the rest of the module sees
// them, with the least behaviour until each is built in its own file: no
// viewer window exists (command 6 answers 0), nothing is sought or shown, a
// file that exists is described with no streams and is never opened.
#include <cstring>

#include "platform/fs/file.h"
#include "platform/ui/window.h"
#include "videomodule/media_files.h"
#include "videomodule/video_tables.h"
#include "videomodule/viewer.h"

namespace ocellar {

// --- viewer ---

plat::WindowH frameWindow = plat::kNoHandle;
plat::WindowH displayWindow = plat::kNoHandle;
plat::WindowH noticeWindow = plat::kNoHandle;
std::atomic<std::int32_t> viewerVisible{0};
std::int32_t viewerRect[4]{};
std::atomic<std::int32_t> viewerEditMode{0};
std::int32_t editInMark = 0;
std::int32_t editOutMark = 0;
std::atomic<std::uint32_t> editFrame{0};
std::int32_t editClip = -1;
std::string editFilePath;
std::atomic<std::int32_t> editPlaybackRunning{0};
std::atomic<std::int32_t> captureRunning{0};
std::atomic<std::int32_t> fireWireOutputOn{0};
std::atomic<std::int32_t> overlayOutputOn{0};
std::atomic<std::int32_t> extendedMonitorOn{0};
std::atomic<std::int32_t> dvRenderArmed{0};
std::int32_t framesAhead = 3;

plat::LResult PluginMsgWndProc(plat::WindowH w, std::uint32_t m, plat::WParam wp, plat::LParam lp) {
    return plat::defWindowProc(w, m, wp, lp);
}
plat::LResult ViewerFrameWndProc(plat::WindowH w, std::uint32_t m, plat::WParam wp, plat::LParam lp) {
    return plat::defWindowProc(w, m, wp, lp);
}
plat::LResult VideoDisplayWndProc(plat::WindowH w, std::uint32_t m, plat::WParam wp, plat::LParam lp) {
    return plat::defWindowProc(w, m, wp, lp);
}

void CreateViewerWindows() {}
void DestroyViewerWindows() {}
void HideViewerWindows() {}
void EnableViewerWindows(bool) {}
void InvalidateViewer() {}
void RefreshViewer() {}
void RepaintStatusStrip() {}
void PullViewerOnScreen() {}
void StopEditPlayback() {}
void LeaveEditMode(bool) { viewerEditMode.store(0); }
void ResetRingPositions() {}
void RealtimeOutputPass() {}
void FollowPass() {}
void ShowFrameNumber(std::uint32_t, std::uint32_t) {}
void RunEditPlayback(bool, bool) {}
void RunCaptureLoop() {}
void NoteTakeStart(std::int32_t) {}
std::int32_t NoteTakeEnd(std::int32_t frame) { return frame; }
void StopOutputsAndGraphs() {}
std::int32_t StartDvRender() { return 0; }
void FinishDvRender() {}
std::int32_t FeedDvRenderAudio(void*) { return 0; }
void RestoreSavedOutputs() {}
void OpenEntryInEditMode(std::int32_t) {}

// --- media ---

std::string CompressionName(std::uint32_t fourCC) {
    std::string name;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>(fourCC >> (8 * i));
        if (c < ' ' || c > '~') return {};
        name += c;
    }
    return name;
}

void EncodeBlackFrame(std::uint8_t* buffer, std::int32_t) { std::memset(buffer, 0, 120000); }

}  // namespace ocellar
