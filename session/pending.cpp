// The session document's services as the other subsystems see them, with the
// least behaviour they rely on until each one is built in its own file: with
// no tables yet, lookups find nothing, edits and file operations refuse, and
// the pure helpers already do their whole job.
#include <algorithm>
#include <array>

#include "engine/build_mix.h"
#include "engine/engine_buffers.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "plugins/fx_modules.h"
#include "session/library_slots.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/snap_grid.h"
#include "session/sound_files.h"
#include "session/templates.h"
#include "session/undo.h"

// --- library slots ---

LibrarySlot librarySlots[2]{};

void ClearLibrarySlot(std::int32_t) {}
void FreeLibraryTables(std::int32_t) {}

// --- mt edits ---

std::int32_t confirmSuppressCount{};
EntryAdjust entryAdjust{};
std::int32_t entryAdjustActive{};
std::uint32_t keyEntryStart{};
std::uint32_t keyEntryEnd{};
std::int32_t keyEntryCursorOffset{};
std::uint32_t lastSelectedStart{};
std::int32_t mtEntryMoveActive{};
std::int32_t mtMoveCopy{};
std::int32_t mtSlideActive{};
std::int32_t mtDragDropActive{};

std::int32_t AddMtEntriesFromRegions(std::int32_t, std::int32_t, std::uint32_t, std::int32_t,
                                     std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                     std::int32_t) {
    return 0;
}
std::int32_t SplitMtEntry(std::int32_t, std::int32_t, std::uint32_t, std::int32_t, std::int32_t) {
    return 0;
}
std::int32_t ClearMtArea(std::int32_t, std::int32_t, std::uint32_t, std::uint32_t, std::int32_t) {
    return 0;
}
void ClearMarkedMtArea(std::int32_t) {}
std::int32_t DeleteMtEntryAtPosition(std::int32_t, std::int32_t, std::uint32_t, std::int32_t) {
    return 0;
}
void ApplyRecordSoftEdges(std::int32_t, std::uint32_t, std::uint32_t) {}
void SplitKeepMtEntries(std::int32_t) {}
void SplitMarkMtEntries(std::int32_t) {}
void SplitRemoveMtEntries(std::int32_t) {}
void SplitDeleteMtEntries(std::int32_t) {}
void ReplaceMtEntry(std::int32_t) {}
void ClearTrackSoftEdges(std::int32_t, std::int32_t) {}
void SetSoftEdgesToMarkedArea() {}
void CreateRegionFromMtMark() {}
void CreateRegionFromMark() {}
void ImportRegion() {}
void UpdateRegion() {}
void FindNextRegionUse() {}
void SnapMtCursorToZeroCross(std::uint32_t) {}
void SnapSfCursorToZeroCross(std::uint32_t) {}
void SetTrackLayer(std::int32_t, std::int32_t) {}
void SelectTrackLayer(std::int32_t, std::int32_t) {}
void DrawTrackLayerIndicator(std::int32_t) {}
void ShowMtEntryMenu() {}
void ShowTrackMenu(std::int32_t) {}
void ShowRegionGroupMenu() {}
void ShowSelectGroupMenu() {}
void FinishMtEntryAdjust(std::int32_t) {}
void AdjustMtEntriesToPosition(std::uint32_t, std::int32_t) {}
void ToggleSelectMode() {}
void SelectMtEntryAt(std::int32_t, std::uint32_t) {}
void SelectMtEntryRange(std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
void SelectAllMtEntries(std::int32_t) {}
void DeselectAllMtEntries(std::int32_t) {}
void DeselectMtEntryAtPoint(std::int32_t) {}
void ExtendMtEntrySelection(std::int32_t, std::int32_t) {}
void MoveSelectedMtEntriesToCursor(std::int32_t, std::int32_t, std::int32_t) {}
std::int32_t CheckMtEntryMove() { return 0; }
std::int32_t MoveMtEntries() { return 0; }
std::int32_t StartMarkedAreaDrag() { return 0; }
void FinishMarkedAreaDrag() {}
void TrackMtEntryDrag() {}
void DropMtEntryDrag() {}
void DrawMtDragFrame() {}
void StartMtEntrySlide() {}
void SlideMtEntryContent() {}
void StartRegionDragDrop(std::int32_t, std::int32_t) {}
void TrackRegionDragDrop() {}
void DropRegionOnMt() {}
std::int32_t GetSelectedRegions(plat::WindowH) { return 0; }
void UnselectRegionInList(std::int32_t) {}

// --- session file ---

std::int32_t sessionModified{};
char sessionPath[260]{};
char lastSessionFolder[260]{};
char lastImportPath[260]{};

void AddRecentSession(const char*) {}
void AddRecentShowCtrlFile(const char*) {}
void ShowRecentShowCtrlMenu() {}

// --- session tables ---

SoundFileRecord* soundFileTable{};
std::int32_t soundFileCount{};
RegionRecord* regionTable{};
std::int32_t regionCount{};
MtEntry* mtEntryLists[kLayers][kInputTracks]{};
std::int32_t mtEntryCount[kLayers][kInputTracks]{};
std::uint32_t trackLayer[kMtTrackCount]{};
std::int32_t trackDisabled[kInputTracks]{};
std::int32_t channelLayoutConversion{};

std::int32_t GrowCustomCtrlTable(std::int32_t) { return 0; }
std::int32_t AllocShowCtrlTable() { return 0; }
void FreeShowCtrlTable() {}
std::int32_t GrowShowCtrlTable(std::int32_t) { return 0; }
void ResetEditTables() {}
void AllocTrackSourceBuffers(std::int32_t, std::int32_t, std::int32_t) {}
void CountActiveRegions() {}
std::int32_t IsRegionUsedWithOtherSettings(std::int32_t, std::uint32_t, std::uint32_t, std::int32_t,
                                           std::int32_t) {
    return 0;
}
std::int32_t IsRegionShared(std::int32_t) { return 0; }
std::int32_t CountOtherUsedLayers(std::int32_t) { return 0; }
std::int32_t DeleteRegion(std::int32_t, std::int32_t) { return 0; }
std::int32_t DeleteRegions(std::int32_t) { return 0; }
void DeleteRegionsOfFile(const char*) {}
void FreeRegionCachesOfFile(const char*) {}

// --- snap grid ---

std::int32_t snapGridSize{};
std::int32_t gridBeforeAutoSnap{};
std::int32_t autoSnapWhenShifting{};

void SetSnapGrid(std::int32_t, std::int32_t, std::int32_t) {}
void ToggleSnapToGrid() {}
void SnapToGrid(std::uint32_t*, std::int32_t) {}
void EditGridSize() {}

// --- sound files ---

PeakReducer peakReducers[kPeakReducerSlots]{};

std::int32_t WriteWaveHeader(SoundFileInfo*, std::int32_t, std::uint32_t) { return 0; }
std::int32_t FixWaveHeader(plat::FileH) { return 0; }
std::int32_t RereadSoundFileHeader(const char*) { return 0; }
void GetSampleFormatName(std::int32_t, char*, std::int32_t) {}
std::uint32_t SeekFileEnd(plat::FileH, std::uint32_t*) { return 0; }
void CloseSoundFileView(std::int32_t) {}
void CloseSoundFileHandles() {}
void ReopenSoundFiles() {}
std::int32_t ReducePeakBlock(std::int32_t, const std::uint8_t*, std::uint32_t, std::int32_t) {
    return 0;
}

// --- templates ---

char mixTemplateName[260]{};

void ClearMixerToDefault(std::int32_t) {}
void ResetTrackTextures() {}
void MarkUsedInputSources() {}

// --- undo ---

char pendingUndoLabel[96]{};
std::int32_t undoSuppressCount{};
std::int32_t undoRestoring{};
std::int32_t undoWriting{};

void SaveEdlUndoState(std::int32_t, std::int32_t) {}
void UndoEdl(std::int32_t) {}
void RedoEdl(std::int32_t) {}

// --- what callers rely on already ---

std::int32_t inputTrackCount = 0;
std::int32_t firstOutputTrack = 0;
std::int32_t videoTrack = 0;
std::int32_t controlTrack = 0;
std::int32_t mtTrackCount = 0;
std::int32_t keyEntryOffset = -1;
std::uint32_t sessionSampleRate = 44100;
std::uint32_t sessionBits = 16;

namespace {
constexpr std::array<std::int32_t, kMtTrackCount> identityOrder() {
    std::array<std::int32_t, kMtTrackCount> order{};
    for (std::int32_t row = 0; row < kMtTrackCount; ++row) order[row] = row;
    return order;
}
}  // namespace
std::int32_t trackOrder[kMtTrackCount] = {};
static const bool trackOrderReady = [] {
    auto order = identityOrder();
    std::copy(order.begin(), order.end(), trackOrder);
    return true;
}();

// Only the automation lists grow here yet; their tracks stop at 65.
std::int32_t GrowEditTable(std::int32_t kind, std::int32_t, std::int32_t, std::int32_t track) {
    return kind == kEditTableAutomation && track > 65 ? 1 : 0;
}

std::int32_t InitEditSystem() {
    inputTrackCount = kInputTracks;
    firstOutputTrack = kFirstOutputTrackNumber;
    videoTrack = kVideoTrackNumber;
    controlTrack = kControlTrackNumber;
    mtTrackCount = kMtTrackCount;
    for (std::int32_t& level : recordInputLevels) level = 320;
    for (auto alloc :
         {AllocSourceBuffers, AllocDeviceRings, AllocWaveHeaders, AllocDeviceStatusTables}) {
        if (std::int32_t failed = alloc()) return failed;
    }
    return LoadNativeFxModules();
}

void FreeEditSystem() {
    FreeSourceBuffers();
    FreeDeviceRings();
    FreeWaveHeaders();
    FreeDeviceStatusTables();
}

std::int32_t IsSoundFileUnused(std::int32_t fileIndex) {
    if (fileIndex == kMissingFile) return 0;
    for (std::int32_t i = 0; i < regionCount; ++i) {
        if (regionTable[i].state >= 0 && regionTable[i].file == fileIndex) return 0;
    }
    return 1;
}

std::int32_t GetRegionInfo(RegionInfo*) { return 1; }
std::int32_t GetSoundFileInfo(SoundFileInfo*) { return 1; }
std::int32_t GetMtEntryAtIndex(std::int32_t, std::int32_t, MtEntryCursor*) { return 1; }

// With no entries the cursor stands past the end; tracks above 47 hold none.
std::int32_t FindMtEntryAt(std::int32_t, std::int32_t track, std::uint32_t, MtEntryCursor* cursor) {
    *cursor = MtEntryCursor{};
    if (track >= kInputTracks) {
        cursor->end = 0xFFFFFFFFu;
        return 0;
    }
    cursor->pastEnd = 1;
    return 0;
}

std::int32_t CreateRegion(const char*, const char*, std::uint32_t, std::uint32_t, std::int32_t,
                          std::int32_t*) {
    return 1;
}

namespace {
std::uint32_t mulDivHalfUp(std::uint32_t value, std::uint32_t mul, std::uint32_t div) {
    std::uint64_t product = std::uint64_t(value) * mul;
    std::uint64_t q = product / div;
    if (product % div >= div / 2) ++q;
    return std::uint32_t(q);
}
}  // namespace

std::uint32_t RescaleRounded(std::uint32_t value, std::uint32_t from, std::uint32_t to) {
    if (from == 0 || from == to) return value;
    return mulDivHalfUp(value, to, from);
}

std::uint32_t MulDivRounded(std::uint32_t value, std::uint32_t multiplier, std::uint32_t divisor) {
    if (divisor == 0 || divisor == multiplier) return value;
    return mulDivHalfUp(value, multiplier, divisor);
}

std::int32_t SampleFormatFromBits(std::int32_t bits, std::int32_t mono, std::int32_t packing) {
    std::int32_t stereo;
    switch (bits) {
        case 8:
            stereo = kFormat8Stereo;
            break;
        case 16:
            stereo = kFormat16Stereo;
            break;
        case 20:
            stereo = packing == 2 ? kFormat20In3Stereo : kFormat20In4Stereo;
            break;
        case 24:
            stereo = packing == 2 ? kFormat24In3Stereo : kFormat24In4Stereo;
            break;
        default:
            return kFormat16Stereo;
    }
    return mono ? stereo + 1 : stereo;
}

std::int32_t ReadSoundFileHeader(SoundFileInfo*) { return -1; }
std::int32_t QueryFileSize(plat::FileH, std::uint64_t*) { return 1; }
std::int32_t OpenSoundFile(const char*, std::int32_t, std::int32_t) { return 1; }
std::int32_t OpenSoundFileQuiet(const char*) { return 1; }
std::int32_t RefreshPeakDataFile(const char*, std::int32_t) { return 1; }
std::int32_t AddSoundFileToTrack(const char*, std::int32_t, std::uint32_t) { return 1; }
std::int32_t ExportRegionToFile(const RegionInfo*, const SoundFileInfo*, const char*,
                                std::int32_t) {
    return 1;
}
std::int32_t CopyRegionToFile(RegionInfo*, SoundFileInfo*, const char*, std::uint32_t) { return 1; }
std::int32_t InsertMtEntry(std::int32_t, std::int32_t, std::uint32_t, std::int32_t, std::int32_t,
                           std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                           std::int32_t, std::int32_t, std::int32_t) {
    return 1;
}
std::int32_t AddMtEntry(std::int32_t, std::int32_t, std::uint32_t, std::int32_t, std::int32_t,
                        std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                        std::int32_t, std::int32_t, std::int32_t) {
    return 1;
}
std::int32_t BeginMtEntryAdjust(std::int32_t, std::int32_t, std::int32_t) { return 1; }
std::int32_t GetSelectedRegion(plat::WindowH) { return -1; }
std::int32_t SelectRegionInList(std::int32_t) { return 1; }
std::int32_t LoadLibraryEdl(std::int32_t, const char*) { return 1; }

// Nothing is written or read yet: a save counts as cancelled, so no caller
// clears sessionModified for a file that does not exist.
std::int32_t WriteSessionFile(const char*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
    return 1;
}
std::int32_t ReadSessionFile(const char*) { return 1; }
std::int32_t ReadUndoSessionFile(const char*) { return 1; }
std::int32_t BlendSessionFile(const char*) { return 1; }
std::int32_t ReadMixTemplate(const char*) { return 1; }
std::int32_t WriteMixTemplate(const char*) { return 1; }
std::int32_t ReadMidiControlTemplate(const char*) { return 1; }
std::int32_t WriteMidiControlTemplate(const char*) { return 1; }

std::int32_t CloseSession(std::int32_t, std::int32_t, std::int32_t) {
    sessionPath[0] = '\0';
    mixTemplateName[0] = '\0';
    takeBaseName[0] = '\0';
    sessionModified = 0;
    return 0;
}

// The engine's copies of the session format follow every change.
void SetSessionSampleRate(std::uint32_t rate, std::int32_t, std::int32_t) {
    sessionSampleRate = rate;
    buildMixRate = std::int32_t(rate);
    engineSampleRate = std::int32_t(rate);
    RefreshAllTakeFileNames(0);
}

void SetSessionBitDepth(std::uint32_t bits, std::int32_t) {
    sessionBits = bits;
    buildMixBits = std::int32_t(bits);
    engineBits = std::int32_t(bits);
    RefreshAllTakeFileNames(0);
}
