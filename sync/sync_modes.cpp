// The sync mode with its device checks, and the trigger settings of the
// "Smpte / Mtc Sync" menu: advance, delay and latency prompts, and the three
// switches.
#include <algorithm>
#include <atomic>
#include <cstdio>

#include "app/interface_kit.h"
#include "app/main_menu.h"
#include "app/preferences.h"
#include "mixer/mixer_params.h"
#include "plugins/fx_modules.h"
#include "sync/midi_devices.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"

// Keeps the chosen sync mode as one number and as a set of atomic flags, which code such as the
// waits in sync/sync_trigger.cpp reads. SetSyncMode ends a running wait, clears the flags and menu
// checks, lets refusal test the frame rate and output devices, then sets the new flags and starts
// a chase wait. The trigger numbers and switches live in prefs; they are written with atomic
// stores, and a change is shown in the menu at once.
std::atomic<std::int32_t> smpteOutEnabled{};
std::atomic<std::int32_t> mtcOutEnabled{};
std::atomic<std::int32_t> smpteTriggerEnabled{};
std::atomic<std::int32_t> mtcTriggerEnabled{};
std::atomic<std::int32_t> smpteChaseEnabled{};
std::atomic<std::int32_t> mtcChaseEnabled{};
std::atomic<std::int32_t> syncGenerateActive{};
std::atomic<std::int32_t> syncTriggerActive{};
std::atomic<std::int32_t> syncChaseActive{};
std::int32_t syncMode{};
std::int32_t rememberedSyncMode{};

namespace {

constexpr std::uint32_t kFirstModeItem = 40167;  // mode 1; modes 2-7 follow

void clearFlags() {
    for (std::atomic<std::int32_t>* f : {&smpteOutEnabled, &mtcOutEnabled, &smpteTriggerEnabled, &mtcTriggerEnabled,
                                         &smpteChaseEnabled, &mtcChaseEnabled, &syncGenerateActive,
                                         &syncTriggerActive, &syncChaseActive})
        f->store(0);
}

void setFlags(std::int32_t mode) {
    // The last three flags are worked out from the first six, so they must stay below them.
    // kSyncGenerateBoth, for example, sets both output flags and syncGenerateActive.
    smpteOutEnabled = mode == kSyncGenerateSmpte || mode == kSyncGenerateBoth;
    mtcOutEnabled = mode == kSyncGenerateMtc || mode == kSyncGenerateBoth;
    smpteTriggerEnabled = mode == kSyncTriggerSmpte;
    mtcTriggerEnabled = mode == kSyncTriggerMtc;
    smpteChaseEnabled = mode == kSyncChaseSmpte;
    mtcChaseEnabled = mode == kSyncChaseMtc;
    syncGenerateActive = smpteOutEnabled != 0 || mtcOutEnabled != 0;
    syncTriggerActive = smpteTriggerEnabled != 0 || mtcTriggerEnabled != 0;
    syncChaseActive = smpteChaseEnabled != 0 || mtcChaseEnabled != 0;
}

// Returns the first reason found against the mode, or null when it may start. A negative slot or
// device number means un-assigned; trigger and chase modes have just the frame rate to pass.
const char* refusal(std::int32_t mode) {
    if (frameRateCode.load() > 8) return "Sync Format Must Be 30N or Lower!";
    if ((mode == kSyncGenerateSmpte || mode == kSyncGenerateBoth) && syncSmpteOutSlot.load() < 0)
        return "Sync Smpte Device Out Is Un-Assigned!";
    if ((mode == kSyncGenerateMtc || mode == kSyncGenerateBoth) && prefs.mtcOutDevice < 0)
        return "Sync MTC Device Out Is Un-Assigned!";
    return nullptr;
}

// The output that carries the time code as audio takes its name and its own
// device; without time code as audio it loses the name.
void labelSmpteOutput() {
    const std::int32_t k = syncSmpteOutSlot.load();
    if (k < 0 || k >= 12) return;
    if (smpteOutEnabled.load() != 0) {
        SetTrackLabel(54 + k, "Smpte LTC");
        AssignOutputToSyncDevice(k);
    } else {
        SetTrackLabel(54 + k, "");
    }
}

std::uint32_t& setting(std::int32_t which) {
    return which == 0 ? prefs.mtcTriggerAdvanceSeconds
                      : which == 1 ? prefs.mtcTriggerDelayFrames : prefs.mtcTriggerLatencySubframes;
}

// The sync monitor reads some of these words through atomic_ref while the menu changes them, so
// writes go through it too.
void store(std::uint32_t& word, std::uint32_t value) { std::atomic_ref<std::uint32_t>(word).store(value); }

// One of the three prompts; the typed number is brought into its range.
void askSetting(std::int32_t which, const char* title, const char* hint, std::int32_t digits, std::uint32_t low,
                std::uint32_t high) {
    std::snprintf(textBuffer, sizeof textBuffer, "%u", setting(which));
    if (PromptAtMouse(title, hint, 360, 80, digits, 1) != 0) return;
    std::uint32_t value = 0;
    // Reading stops at the first character that is not a digit, and an empty text counts as 0. The
    // clamp then decides: for the advance, empty gives 1 and 12 gives 10.
    for (const char* p = textBuffer; *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<std::uint32_t>(*p - '0');
    store(setting(which), std::clamp(value, low, high));
    UpdateMtcTriggerMenuText(which);
}

void toggle(std::uint32_t& word, std::uint32_t item) {
    store(word, word != 0 ? 0 : 1);
    SetMenuCheck(item, word != 0);
}

}  // namespace

void SetSyncMode(std::int32_t mode) {
    if (mode == syncMode || mode < kSyncOff || mode > kSyncChaseMtc) return;
    // Both stops must come before clearFlags: they look at mtcTriggerEnabled and mtcChaseEnabled
    // to know whether a wait has to be ended.
    StopSyncChase();
    StopChaseTrigger();
    syncMode = mode;
    for (std::uint32_t item = kFirstModeItem; item < kFirstModeItem + 7; ++item) SetMenuCheck(item, false);
    clearFlags();
    if (mode != kSyncOff) {
        // The old mode is already stopped by now, so a refused mode leaves sync off with no item
        // checked.
        if (const char* text = refusal(mode)) {
            ShowWarning(text);
            syncMode = kSyncOff;
            DrawTimeModeCaption();
            NotifyFxSmpteFormat();
            return;
        }
        setFlags(mode);
        SetMenuCheck(kFirstModeItem + static_cast<std::uint32_t>(mode) - 1, true);
        SetTimeDisplayMode(kDisplaySmpte);
        DrawTimeModeCaption();
        NotifyFxSmpteFormat();
    }
    labelSmpteOutput();
    // Does nothing unless the mode is kSyncChaseMtc; a wait for kSyncTriggerMtc is not begun here.
    StartChaseTrigger();
}

// At least 1, because the trigger time is the incoming time plus these seconds, and
// FinishSyncTriggerStart stops a start whose trigger time has already been reached.
void AskMtcTriggerAdvance() { askSetting(0, "Set Sync Trigger Advance Seconds...", "(1 - 10 secs)", 2, 1, 10); }
void AskMtcTriggerDelay() { askSetting(1, "Set Sync Delay Frame Count...", "(0 - 100 Frames)", 3, 0, 100); }
// StartTriggeredPlay counts 80 subframes to a frame, so 400 is five frames: at 48000 Hz and 30
// frames per second, 1600 * 400 / 80 = 8000 samples.
void AskMtcTriggerLatency() { askSetting(2, "Set Sync Latency Adjust SubFrames...", "(0 - 400 SubFrames)", 3, 0, 400); }

void UpdateMtcTriggerMenuText(std::int32_t which) {
    char text[64];
    switch (which) {
    case 0:
        std::snprintf(text, sizeof text, "Mtc Trigger Sync Advance \t%u secs", prefs.mtcTriggerAdvanceSeconds);
        SetMenuItemText(40204, text);
        break;
    case 1:
        std::snprintf(text, sizeof text, "Mtc Trigger Sync Delay Frame Count \t%u Frames", prefs.mtcTriggerDelayFrames);
        SetMenuItemText(40205, text);
        break;
    case 2:
        std::snprintf(text, sizeof text, "Mtc Trigger Sync Latency Adjust \t%u SubFrames",
                      prefs.mtcTriggerLatencySubframes);
        SetMenuItemText(40203, text);
        break;
    default: break;
    }
}

void ToggleSyncAutoFormatDetect() { toggle(prefs.syncAutoFormatDetect, 40206); }
void ToggleSyncAutoStopDetect() { toggle(prefs.syncAutoStopDetect, 40214); }
void ToggleSyncTriggerRecordSrp() { toggle(prefs.syncTriggerRecordSrp, 40207); }
