// The program's permanent window classes, registered once at start-up from
// one table (registration stops at the first refusal), and the teardown of
// the view windows in their fixed order, found by class so that a view that
// was never made is simply not there.
#include <cctype>
#include <string>
#include <string_view>

#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/program_resources.h"
#include "app/skin_drawing.h"
#include "app/startup.h"
#include "app/worker_threads.h"
#include "engine/recording.h"
#include "mixer/automation.h"
#include "mixer/mixer_views.h"
#include "platform/gfx/stock.h"
#include "platform/ui/cursor.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "plugins/fx_modules.h"
#include "sync/control_track.h"
#include "sync/time_formats.h"
#include "views/list_views.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

namespace {

// One-letter names for the class style bits keep each table row on one line; a row ORs together
// the ones it needs. Without D a window gets no double-click messages, so the full mixer's row
// carries it and the zoom mixer's does not. V and H repaint the whole window when its height or
// width changes.
constexpr std::uint32_t V = plat::kClassVRedraw;
constexpr std::uint32_t H = plat::kClassHRedraw;
constexpr std::uint32_t D = plat::kClassDoubleClicks;
constexpr std::uint32_t O = plat::kClassOwnDc;
constexpr std::uint32_t S = plat::kClassSaveBits;
constexpr std::uint32_t B = plat::kClassByteAlignClient;

// A stock object belongs to the system, so this brush is never deleted here.
plat::BrushH whiteBrush() { return static_cast<plat::BrushH>(plat::getStockObject(plat::kWhiteBrush)); }

// One row of the registration table. The background is held as a pointer because the table is
// built before the brushes are: copying the handle there would freeze whatever value it had then.
// windowExtra is the number of extra bytes reserved in each window of the class.
struct ClassSpec {
    const char* name;
    plat::WindowProc proc;
    std::uint32_t style;
    std::int32_t windowExtra;
    plat::BrushH* background;  // read at registration: the brushes exist by then
};

// Gives the table an address to point at for the stock brush; it stays 0 until
// RegisterWindowClasses fills it.
plat::BrushH stockWhite = 0;

// Rows are registered from top to bottom, so a refusal at the third row leaves the first two
// registered and the rest not.
const ClassSpec kClasses[] = {
    {"ZUNVORKEL_MAIN", MainWndProc, V | H | O | B, 0, &darkBackgroundBrush},
    {"JUX_DEBUG", DebugWndProc, B, 0, &stockWhite},
    {"ZUNVORKEL_MESSAGE", MessageWndProc, O | S | B, 0, &darkBackgroundBrush},
    {"ZUNVORKEL_FULLMIXER", FullMixerWndProc, V | H | D | O | B, 4, &mixerBrush},
    {"ZUNVORKEL_ZOOMMIXER", ZoomMixerWndProc, V | H | O | B, 4, &mixerBrush},
    {"ZUNVORKEL_EPLDMIXER", ExplodedMixerWndProc, V | H | O | B, 4, &mixerBrush},
    {"ZUNVORKEL_WIDEMIXER", WideMixerWndProc, V | H | O | B, 4, &mixerBrush},
    {"ZUNVORKEL_MULTITRACK", MultiTrackWndProc, V | H | D | O | B, 0, &darkBackgroundBrush},
    {"ZUNVORKEL_REGIONS", RegionsWndProc, V | H | D | O | B, 0, &darkBackgroundBrush},
    {"ZUNVORKEL_FXCHOICES", FxChoicesWndProc, V | H | D | O | B, 0, &darkBackgroundBrush},
    {"ZUNVORKEL_FXPREPATCHES", FxPrePatchesWndProc, V | H | D | O | B, 0, &darkBackgroundBrush},
    {"ZUNVORKEL_FXPSTPATCHES", FxPostPatchesWndProc, V | H | D | O | B, 0, &darkBackgroundBrush},
    {"ZUNVORKEL_FXFRESPATCHES", FxFinalResPatchesWndProc, V | H | D | O | B, 0, &darkBackgroundBrush},
    {"Vorkel_DirXPropertyPage", DirectXPropertyPageWndProc, O | B, 4, &skinPatternBrush},
    {"Vorkel_VstPropertyPage", VstEditorWndProc, O | B, 4, &skinPatternBrush},
    {"ZUNVORKEL_PROGRESSBAR", ProgressBarWndProc, O | S | B, 0, &darkBackgroundBrush},
    {"ZUNVORKEL_RECORD", RecordWndProc, O | B, 0, &darkBackgroundBrush},
    {"ZUNVORKEL_RECORDREMOTE", RecordRemoteWndProc, O | B, 0, &darkBackgroundBrush},
    {"ZUNVORKEL_SOUNDFILE", SoundFileWndProc, V | H | D | O | B, 0, &soundFileBrush},
    {"ZUNVORKEL_LIBRARY", LibraryWndProc, V | H | D | O | B, 4, &darkBackgroundBrush},
    {"ZUNVORKEL_AUTOGALLERY", AutomationGalleryWndProc, V | H | D | O | B, 0, &listBackgroundBrush},
    {"ZUNVORKEL_USERINPUTSMPTE", SmpteEntryWndProc, O | S | B, 0, &darkBackgroundBrush},
    {"ZUNVORKEL_USERINPUTCTRLTRACK", CtrlTrackEntryWndProc, O | S | B, 0, &darkBackgroundBrush},
    {"ZUNVORKEL_USERINPUTSHOWCTRL", ShowCtrlEntryWndProc, O | S | B, 0, &darkBackgroundBrush},
    {"ZUNVORKEL_CTRLTRACK", CtrlTrackWndProc, V | H | D | O | B, 0, &darkBackgroundBrush},
    {"ZUNVORKEL_SHOWCTRL", ShowCtrlWndProc, V | H | D | O | B, 0, &darkBackgroundBrush},
    {"ZUNVORKEL_FILEVIEW", FileViewWndProc, V | H | D | O | B, 0, &darkBackgroundBrush},
    {"ZUNVORKEL_POPUPFADER", PopupFaderWndProc, O | B, 0, &darkBackgroundBrush},
};

// Shutdown order of the views; the progress window goes through its own
// routine between the patch views and the Record window.
const char* const kViewClassesBeforeProgress[] = {
    "ZUNVORKEL_FULLMIXER", "ZUNVORKEL_ZOOMMIXER", "ZUNVORKEL_EPLDMIXER",    "ZUNVORKEL_WIDEMIXER",
    "ZUNVORKEL_MULTITRACK", "ZUNVORKEL_REGIONS",  "ZUNVORKEL_FXCHOICES",    "ZUNVORKEL_FXPREPATCHES",
    "ZUNVORKEL_FXPSTPATCHES", "ZUNVORKEL_FXFRESPATCHES",
};
// Destroyed in this order, after the progress window. The main window's class is in neither list,
// so this teardown leaves that window alone.
const char* const kViewClassesAfterProgress[] = {
    "ZUNVORKEL_RECORD",   "ZUNVORKEL_RECORDREMOTE", "ZUNVORKEL_SOUNDFILE",
    "ZUNVORKEL_MESSAGE",  // the SoundFile sample-info window
    "ZUNVORKEL_UDHISTORY", "ZUNVORKEL_LIBRARY", "ZUNVORKEL_AUTOGALLERY", "ZUNVORKEL_CTRLTRACK",
    "ZUNVORKEL_SHOWCTRL", "ZUNVORKEL_FILEVIEW", "ZUNVORKEL_POPUPFADER", "ZUNVORKEL_USERINPUTSMPTE",
    "ZUNVORKEL_USERINPUTCTRLTRACK",
};

// Compares without regard to case, as the system itself does with class names. The length test
// comes first so that b[i] stays in range.
bool sameClassName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts matter: tolower is undefined for a negative char.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Each round searches afresh and destroys one window outside the enumeration, because destroying a
// window can take others with it and a saved list of handles would go stale. Two independent
// windows of a class take three rounds, the last finding none.
void destroyWindowsOfClass(const char* className) {
    for (;;) {
        plat::WindowH found = 0;
        // Before StartWorkerThreads has set uiThreadId it is 0, and the main window's thread
        // stands in for it.
        plat::enumThreadWindows(uiThreadId != 0 ? uiThreadId : plat::getWindowThreadId(mainHwnd),
                                [&](plat::WindowH w) {
                                    // Returning true goes on to the next window; false ends the
                                    // search at the first match.
                                    if (!sameClassName(plat::getClassName(w), className)) return true;
                                    found = w;
                                    return false;
                                });
        // A failed destroy also ends the loop, since the next search would find the same window
        // again and never finish.
        if (found == 0 || !plat::destroyWindow(found)) return;
    }
}

}  // namespace

// Returns 0 when the whole table is registered and 1 at the first refusal; classes registered
// before that stay registered. The brushes the table points to must exist before the call.
std::int32_t RegisterWindowClasses() {
    // Must come before the loop, which reads this brush through the table's pointer.
    stockWhite = whiteBrush();
    const plat::CursorH arrow = plat::loadCursor(plat::kCursorArrow);
    for (const ClassSpec& c : kClasses) {
        plat::WindowClass wc;
        wc.style = c.style;
        wc.proc = c.proc;
        wc.windowExtra = c.windowExtra;
        wc.instance = appInstance;
        wc.cursor = arrow;
        wc.background = *c.background;
        wc.className = c.name;
        // The window procedure marks the main window's row, the one class given a menu.
        if (c.proc == MainWndProc) {
            wc.menuName = "MainMenu";
        }
        if (plat::registerClass(wc) == 0) return 1;
    }
    return 0;
}

// Results are ignored, so rows that were never registered do no harm. Windows refuses to
// unregister a class that still has a window, so the windows have to go first.
void UnregisterWindowClasses() {
    for (const ClassSpec& c : kClasses) plat::unregisterClass(c.name, appInstance);
}

void DestroyViewWindows() {
    for (const char* name : kViewClassesBeforeProgress) destroyWindowsOfClass(name);
    DestroyProgressBar();
    for (const char* name : kViewClassesAfterProgress) destroyWindowsOfClass(name);
}
