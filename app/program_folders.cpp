// MeasureWindowFrames: the screen and work area, the frames of sizing and
// dialog-framed pop-ups as the window system really draws them, the nine
// program folders with the path defaults they give, and the start state of
// the tables other subsystems index from the first message on.
#include "app/program_folders.h"

#include <cstdio>
#include <cstring>

#include "app/interface_kit.h"
#include "app/preferences.h"
#include "app/program_resources.h"
#include "app/startup.h"
#include "app/text_helpers.h"
#include "engine/recording.h"
#include "mixer/mixer_params.h"
#include "platform/fs/folders.h"
#include "platform/ui/messages.h"
#include "platform/ui/metrics.h"
#include "platform/ui/window.h"
#include "plugins/fx_modules.h"
#include "session/session_file.h"
#include "sync/stations.h"
#include "views/multitrack.h"

// Gathers the screen sizes, window border sizes and default folder paths that the rest of the
// program takes as given. MeasureWindowFrames does this in one pass: system metrics first,
// corrected by probe windows, then the folders, then the start values of the mixer, station and
// selection tables. The paths are all built from programFolder, so that text has to be filled
// before any of them. The results are plain globals; OpenSetupFrame, for one, adds dlgFrameWidth
// and dlgFrameHeight to its window size, so the measuring must come first.
char programFolder[260] = {};
char nativePlugInsFolder[260] = {};
char directXPresetsFolder[260] = {};
char vstPlugInsFolder[260] = {};
char vstPresetsFolder[260] = {};
char lastMixTemplateFolder[260] = {};
char channelTemplateFolder[260] = {};
char lastSoundFileFolder[260] = {};
char recordFolder[260] = {};
char librarySessionFolder[260] = {};
char fkeyFileFolder[260] = {};
char prefsFileFolder[260] = {};
char midiControlTemplateFolder[260] = {};
char skinFolder[260] = {};
char lastOpenSoundFilePath[260] = {};
char lastRegionExportFolder[260] = {};
char lastTemplatePath[260] = {};

namespace {

// programFolder + name, with or without the closing backslash.
void folderPath(char (&out)[260], const char* name, bool backslash) {
    // The backslash is joined to the name before the path is made, so "Shades" with the flag set
    // is passed on as "Shades\".
    char tail[260];
    std::snprintf(tail, sizeof tail, "%s%s", name, backslash ? "\\" : "");
    ProgramFolderPath(out, tail);
}

// Makes the folder when it cannot be entered; a folder that can be neither
// entered nor made is not reported, and the defaults still name it.
void ensureFolder(const char* name) {
    char path[260];
    folderPath(path, name, false);
    // Entering the folder serves as the test for its existence. A successful test leaves the
    // process in that folder, which is why MeasureWindowFrames goes back to programFolder after
    // its loop.
    if (!plat::setCurrentFolder(path)) plat::createFolder(path);
}

// One side's border of a window of this style, measured from a real window;
// false when the window cannot be made.
bool measureFrame(std::uint32_t style, std::int32_t& sideX, std::int32_t& sideY) {
    // EDIT is a window class the system provides, so nothing has to be registered first. The style
    // lacks the visible flag, so the probe is not shown.
    const plat::WindowH w = plat::createWindow(0, "EDIT", "Junk", style, 10, 10, 200, 200, 0, 0, 0, nullptr);
    if (w == 0) return false;
    plat::Rect outer, inner;
    plat::getWindowRect(w, outer);
    plat::getClientRect(w, inner);
    // The difference covers two opposite borders, hence the halving: 200 outside and 184 inside
    // gives 8 a side. Without a caption in the style, the vertical difference is border too.
    sideX = (outer.width() - inner.width()) / 2;
    sideY = (outer.height() - inner.height()) / 2;
    plat::destroyWindow(w);
    return true;
}

}  // namespace

bool ProgramFolderPath(char* out, const char* name) { return JoinPath(out, programFolder, name); }

void ReadSystemDesktopSize() {
    const plat::Size screen = plat::screenSize();
    desktopWidth = screen.cx;
    desktopHeight = screen.cy;
    // The virtual screen spans all monitors, so two 1920-pixel screens side by side give 3840. A
    // metric of 0 leaves the plain screen size in place.
    if (const std::int32_t w = plat::getSystemMetrics(plat::kSmCxVirtualScreen); w != 0) desktopWidth = w;
    if (const std::int32_t h = plat::getSystemMetrics(plat::kSmCyVirtualScreen); h != 0) desktopHeight = h;
}

void MeasureWindowFrames() {
    const plat::Size screen = plat::screenSize();
    ReadSystemDesktopSize();
    // The losses below are written only when the work area differs from the screen, so they must
    // start at 0 or a repeated call would keep old values. A 1080-line screen with a 40-line
    // taskbar gives a height loss of 40.
    workAreaLeft = workAreaTop = workAreaWidthLoss = workAreaHeightLoss = 0;
    const plat::Rect work = plat::workArea();
    workAreaLeft = work.left;
    workAreaTop = work.top;
    if (work.width() != screen.cx) workAreaWidthLoss = screen.cx - work.width();
    if (work.height() != screen.cy) workAreaHeightLoss = screen.cy - work.height();

    systemCaptionHeight = plat::getSystemMetrics(plat::kSmCyCaption);
    systemMenuBarHeight = plat::getSystemMetrics(plat::kSmCyMenu);
    // These metrics are the fallback: each set is replaced below only if its probe window can be
    // made. A border is one side and a frame is both, so a border of 3 means a frame of 6.
    dlgBorderWidth = plat::getSystemMetrics(plat::kSmCxDlgFrame);
    dlgBorderHeight = plat::getSystemMetrics(plat::kSmCyDlgFrame);
    dlgFrameWidth = 2 * dlgBorderWidth;
    dlgFrameHeight = 2 * dlgBorderHeight;
    thickFrameWidth = 2 * plat::getSystemMetrics(plat::kSmCxFrame);
    thickFrameHeight = 2 * plat::getSystemMetrics(plat::kSmCyFrame);
    std::int32_t x = 0, y = 0;
    if (measureFrame(plat::kStylePopup | plat::kStyleThickFrame, x, y)) {
        thickFrameWidth = 2 * x;
        thickFrameHeight = 2 * y;
    }
    if (measureFrame(plat::kStylePopup | plat::kStyleDialogFrame, x, y)) {
        dlgBorderWidth = x;
        dlgBorderHeight = y;
        dlgFrameWidth = 2 * x;
        dlgFrameHeight = 2 * y;
    }

    std::snprintf(programFolder, sizeof programFolder, "%s", plat::executableFolder().c_str());
    for (const char* name : kProgramFolderNames) ensureFolder(name);
    folderPath(lastMixTemplateFolder, "Mix", false);
    folderPath(channelTemplateFolder, "Mix", false);
    folderPath(lastSoundFileFolder, "Audio", false);
    folderPath(recordFolder, "Audio", false);
    folderPath(lastSessionFolder, "Audio", false);
    folderPath(librarySessionFolder, "Audio", false);
    // This path goes into the preferences record itself, so whatever rewrites prefs later replaces
    // it.
    folderPath(prefs.peakFolder, "AltPeakData", true);
    folderPath(fkeyFileFolder, "Configuration", false);
    folderPath(prefsFileFolder, "Configuration", false);
    folderPath(midiControlTemplateFolder, "Configuration", false);
    folderPath(nativePlugInsFolder, "Native_PlugIns", true);
    folderPath(directXPresetsFolder, "DirectX_Presets", true);
    folderPath(vstPlugInsFolder, "VST_PlugIns", true);
    folderPath(vstPresetsFolder, "VST_Presets", true);
    folderPath(skinFolder, "Shades", true);

    lastExportFolder[0] = '\0';
    lastOpenSoundFilePath[0] = '\0';
    lastRegionExportFolder[0] = '\0';
    lastTemplatePath[0] = '\0';
    // Undoes the folder changes made by the tests in ensureFolder.
    plat::setCurrentFolder(programFolder);

    for (std::int32_t i = 0; i < kMixerChannels; ++i) {
        // Both tables start as the identity, so they are each other's inverse from the outset:
        // entry 5 holds 5 in both. Code that reorders channels has to change the two together.
        mixerChannelOrder[i] = i;
        mixerChannelOrderInverse[i] = i;
        groupGangList[i] = -1;
        mixerSelection[i] = 0;
    }
    for (StationSlot& slot : stationSlots) slot = StationSlot{};
    for (auto& output : trackSynthOutputs) output = 0;
    for (auto& stereo : trackSynthStereo) stereo = 0;
    std::memset(trackSelection.labelSelected, 0, sizeof trackSelection.labelSelected);
    std::memset(trackSelection.numberSelected, 0, sizeof trackSelection.numberSelected);
}
