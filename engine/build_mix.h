// Build Mix, its setup window and output files, export to sound files and
// Remove Silence. The Build Mix settings belong to the session (chunk
// "BUILDMIX DATA  "); the run words live only inside one render.
#pragma once

#include <cstdint>

#include "engine/sample_rate_converter.h"
#include "platform/base/types.h"
#include "shared/stereo_frame.h"

// --- settings (edited by the setup window, stored with the session) ---

extern std::int32_t buildMixRate;
extern std::int32_t buildMixBits;     // 16, 20 or 24
extern std::int32_t buildMixPacking;  // 2 three bytes a sample, 3 four
extern std::int32_t buildMixDither;   // 0 off, 1-3
extern char buildMixBaseName[260];    // without extension; empty: from the session path
extern std::int32_t buildMixBaseMono;  // the base row's choice, 1 Mono
extern char buildMixPath[12][260];
extern std::int32_t buildMixChannelMode[12];  // 0 Stereo, 1 Mono, 4 None

inline constexpr std::int32_t kBuildMixStereo = 0;
inline constexpr std::int32_t kBuildMixMono = 1;
inline constexpr std::int32_t kBuildMixNone = 4;
inline constexpr std::int32_t kBuildMixRateMin = 3000;
inline constexpr std::int32_t kBuildMixRateMax = 400000;

// The empty settings of a closed session.
void ResetBuildMixSettings();

// --- run state ---

extern std::int32_t buildMixTargetRow;  // hot row of a HotTrack build, -1 new files only
extern ResamplerState buildMixConverter[12];
extern std::uint32_t buildMixStartFrame[12];  // frames a file held before this run
extern std::uint32_t buildMixChunkBytes;      // device mix collected before a write
// The preference buffer sizes remembered at a build's start, for the setup's re-size.
extern std::uint32_t buildMixOutputSamples;
extern std::uint32_t buildMixInputSamples;

// --- setup window ---

inline constexpr std::int32_t kBuildMixSetupFiles = 2;
inline constexpr std::int32_t kBuildMixSetupFx = 4;
extern plat::WindowH buildMixSetupHwnd;  // 0 unless the setup runs
// 0 after OK, 1 after Cancel, Esc or a failed file creation.
std::int32_t RunBuildMixSetup(std::int32_t mode);
std::int32_t CreateBuildMixFiles();
// The window's edit copies, for the window and its tests.
struct BuildMixSetupState {
    std::int32_t mode = kBuildMixSetupFiles;
    std::int32_t rate = 0, bits = 0, packing = 2, dither = 0;
    char baseName[260] = {};  // the stored base: empty means the default
    std::int32_t baseMono = 0;
    char paths[12][260] = {};
    std::int32_t modes[12] = {};
    std::int32_t used[12] = {};  // device pairs of the run
    std::int32_t page = 0;       // 0 pairs 1-6, 1 pairs 7-12
    std::int32_t popupField = 0;  // the field whose popup was shown last
    std::int32_t result = 1;
    std::int32_t done = 0;
};
extern BuildMixSetupState buildMixSetup;
plat::LResult BuildMixSetupWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                                   plat::LParam lParam);
// The default base (260 bytes): stored base, else the session path or
// "Untitled.wav" (in the record folder when one is set), "_Mix" for its extension.
void BuildMixDefaultBase(const char* storedBase, char* base);
// Pair d's default file name from base; k counts the used pairs before it.
void BuildMixDefaultName(const char* base, std::int32_t d, std::int32_t k, std::int32_t usedCount,
                         std::int32_t targetRow, char* name);
// The skin-free layout: fields the clicks hit, in window client coordinates.
enum BuildMixField : std::int32_t {
    kBmFieldNone = -1,
    kBmFieldRate = 0,
    kBmFieldBits,
    kBmFieldDither,
    kBmFieldPageUp,
    kBmFieldPageDown,
    kBmFieldCancel,
    kBmFieldOk,
    kBmFieldBaseName,
    kBmFieldBaseMode,
    kBmFieldDeviceName,  // + row 0-5, two apart: name, mode
};
plat::Rect BuildMixFieldRect(std::int32_t field);
inline constexpr std::int32_t kBuildMixSetupWidth = 560;
inline constexpr std::int32_t kBuildMixSetupHeight = 330;

// --- commands ---

// layer -1 the track's current layer, -6 asks; row -1 new sound files, else
// the display row whose track receives the entries.
void BuildMix(std::int32_t layer, std::int32_t row);
void BuildMixToFx();
void ExportRegionsToSoundFiles();
void ExportTracksToSoundFiles(std::int32_t withMixer);
// 1 when cancelled, else 0.
std::int32_t ExportTrackLayer(const char* path, std::int32_t track, std::int32_t withMixer);
void RemoveSilence(std::int32_t splitMark);
void SetSilenceGateFromHotChannel();

// --- what the renders share (run on the user-interface thread) ---

// Start modes of the effect instances.
inline constexpr std::int32_t kFxStartBuildMix = 2;
inline constexpr std::int32_t kFxStartBuildMixToFx = 4;
inline constexpr std::int32_t kFxStartRender = 5;
// Sources positioned, automation chased, strip states reset, effect
// instances started for the range, two refills.
void PrepareBuildMixRender(std::uint32_t start, std::uint32_t end, std::int32_t fxMode);
// State 30 with the source-wait count armed (preload 1) and the disk-stream
// thread refilling every millisecond; Leave suspends it and returns to idle.
void EnterRenderState(std::int32_t preload);
void LeaveRenderState();
void SetRenderProgress(const char* text, std::uint32_t start, std::uint32_t end);
// Progress moved to pos; true on Esc or a stop reason (its text shown, the reason cleared).
bool RenderShouldEnd(std::uint32_t pos);

// --- track export ---

extern char exportBaseFolder[260];
extern std::uint32_t exportChunkBytes;
extern std::int32_t exportPacking;
extern std::int32_t exportWithMixer;
extern std::int32_t exportFormat;
extern plat::FileH exportFile;
// The writer slot of the running track export.
inline constexpr std::int32_t kExportWriterSlot = 39;
// Converts to exportFormat and writes to exportFile, no peaks: bytes written or -1.
std::int32_t WriteExportBlock(const StereoFrame* frames, std::uint32_t bytes, std::int32_t final);
void PrepareExportEngine(std::int32_t track, std::uint32_t outputSamples, std::uint32_t inputSamples);
// Frames pulled into the mix work buffer: up to one mix buffer, 0 when the
// track's source is exhausted.
std::uint32_t PullExportFrames();

// --- remove silence ---

// The detector's gate (attack, release, threshold steps) is prefs.removeSilenceGate.
// 0 off, 1 Automatic, 2 Split/Mark: non-zero only during a run's prescan.
extern std::int32_t removeSilencePrescan;
struct SilenceSplit {
    std::uint32_t position;
    std::uint32_t kind;  // 1 silence begins here, 0 sound begins here
};
inline constexpr std::uint32_t kSilenceSplitBytes = 196608;
struct SilenceTrack {
    SilenceSplit* splits = nullptr;  // ended by a record of position 0
    SilenceSplit* write = nullptr;
    SilenceSplit* limit = nullptr;
    std::int32_t full = 0;
    std::uint32_t lastSplit = 0;
    std::uint32_t openStart = 0;  // 0 none
    std::int32_t attacking = 0;
};
extern SilenceTrack silenceTracks[48];
// The dynamics stage's detector: the key signal of the current strip block.
void DetectSilence(std::int32_t track, const StereoFrame* key, std::uint32_t frames, std::uint32_t position);
void ApplySilenceSplits(std::int32_t track, std::int32_t row);
