// The mixer's way back to its default: the default mix template when there is
// one, else the built-in defaults of every channel kind; and the marks of which
// input device halves the mixer and the record meters use.
#include <algorithm>
#include <cstdio>

#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/program_resources.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"
#include "platform/fs/file.h"
#include "plugins/fx_modules.h"
#include "session/templates.h"
#include "views/multitrack.h"

// Resets the mixer along one of two paths, reading the default template or setting the built-in
// values step by step, and works out which input halves are in use from the channel parameters.
// Both paths call MarkUsedInputSources once the parameters are in place. The two names here are
// shared with the template reader and writer.
char currentMixTemplate[260]{};
char mixTemplateName[260]{};

bool DefaultMixTemplatePath(char* out) { return ProgramFolderPath(out, "ZunVorkel.mxt"); }

void ClearMixerToDefault(std::int32_t ask) {
    if (ask != 0 && ShowMessageBox(mainHwnd, "Clear All Mixer Settings To Default!\nAre You Sure?", "WARNING!",
                                   kBoxQuestionFlags, kBoxOkCancel, -1, -1) != kAnswerOk)
        return;
    // Cleared ahead of both paths, since an older template may end before its signal-flow chunk
    // and would then leave these switches alone.
    std::fill(std::begin(preFxBeforeEqDyn), std::end(preFxBeforeEqDyn), 0);
    std::fill(std::begin(dynBeforeEq), std::end(dynBeforeEq), 0);
    SetRecordTapBeforeEqDyn(0);
    char path[260];
    // A path that can't be built counts as a missing file, and a folder of that name is passed
    // over too.
    const std::uint32_t attributes = DefaultMixTemplatePath(path) ? plat::getFileAttributes(path)
                                                                   : plat::kInvalidFileAttributes;
    if (attributes != plat::kInvalidFileAttributes && (attributes & plat::kFileAttributeDirectory) == 0) {
        ReadMixTemplate(path, 0);
        return;
    }
    ClearAllFxPatches();
    ResetMixerToKindDefaults();
    // Must follow the reset, because it reads the sources just set.
    MarkUsedInputSources();
    ResyncMixerValues(1);
    ResetMixerChannelOrder();
    if (startupComplete.load() != 0) {
        ResetTrackTextures();
        ApplyTrackOrderPreset();
    }
    RebuildSolos();
    currentMixTemplate[0] = '\0';
    DrawFullMixerTitle(0);
    DrawZoomMixerTitle(0);
}

void MarkUsedInputSources() {
    // Devices 1 to 12 map to indexes 0 to 11; other numbers mark nothing. Mode 4 uses the right
    // half only, mode 0 both, other modes the left: device 3 in mode 4 sets inputRightInUse[2] to
    // 1.
    std::fill(std::begin(inputLeftInUse), std::end(inputLeftInUse), 0);
    std::fill(std::begin(inputRightInUse), std::end(inputRightInUse), 0);
    for (std::int32_t c = 0; c < 48; ++c) {
        const std::int32_t device = mixerStaticParams[c][kInParamSource];
        if (device < 1 || device > 12) continue;
        const std::int32_t mode = mixerStaticParams[c][kInParamMode];
        if (mode != 4) inputLeftInUse[device - 1] = 1;
        if (mode == 0 || mode == 4) inputRightInUse[device - 1] = 1;
    }
    // These channels mark both halves with 2 and run last, so their mark replaces a 1 left by an
    // input on the same device.
    for (std::int32_t c = 48; c < 54; ++c) {
        const std::int32_t device = mixerStaticParams[c][kRetParamSource];
        if (device < 1 || device > 12) continue;
        inputLeftInUse[device - 1] = inputRightInUse[device - 1] = 2;
    }
}
