// Edits of the MultiTrack entries: placing, splitting, clearing and deleting,
// layers, entry-edge adjusts, soft edges, selections, moves, slides and
// drag-and-drop, and the Regions-list selection the edits read.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

// While non-zero, edits skip their "Are You Sure?" questions.
extern std::int32_t confirmSuppressCount;

// layer -1 is the track's current layer; rows are MultiTrack display rows;
// region -1 is the region selected in the Regions list; soft edges of -1 are 0.
std::int32_t AddMtEntry(std::int32_t layer, std::int32_t row, std::uint32_t start,
                        std::int32_t region, std::int32_t selected, std::int32_t reserved,
                        std::uint32_t selectGroups, std::int32_t startSoftEdge,
                        std::int32_t endSoftEdge, std::int32_t variSpeed, std::int32_t offset,
                        std::int32_t reverse, std::int32_t noAsk);
// Clears the area first instead of moving later entries.
std::int32_t InsertMtEntry(std::int32_t layer, std::int32_t row, std::uint32_t start,
                           std::int32_t region, std::int32_t selected, std::int32_t reserved,
                           std::uint32_t selectGroups, std::int32_t startSoftEdge,
                           std::int32_t endSoftEdge, std::int32_t variSpeed, std::int32_t offset,
                           std::int32_t reverse, std::int32_t noAsk);
// region -1: the regions selected in the Regions list.
void AddMtEntriesFromRegions(std::int32_t layer, std::int32_t row, std::uint32_t start,
                             std::int32_t region, std::int32_t selected, std::int32_t reserved,
                             std::uint32_t selectGroups, std::int32_t startSoftEdge,
                             std::int32_t endSoftEdge);
// mode 0 keeps both parts, 1 removes the left, 2 deletes the left (pulling
// butted entries), 3 deletes the right (pulling), 4 removes the right;
// markLeft non-zero selects the left part.
std::int32_t SplitMtEntry(std::int32_t layer, std::int32_t row, std::uint32_t position,
                          std::int32_t mode, std::int32_t markLeft);
void ClearMtArea(std::int32_t layer, std::int32_t row, std::uint32_t from, std::uint32_t to,
                 std::int32_t pullMode);
// Limits an entry's soft edges to its length, its region and its neighbours.
void ClampSoftEdges(std::int32_t layer, std::int32_t track, std::uint32_t index);
// pullMode 0 remove, 1 pull butted entries, 2 pull all.
void ClearMarkedMtArea(std::int32_t pullMode);
std::int32_t DeleteMtEntryAtPosition(std::int32_t layer, std::int32_t row, std::uint32_t position,
                                     std::int32_t pullMode);
void ApplyRecordSoftEdges(std::int32_t row, std::uint32_t position, std::uint32_t milliseconds);
void SplitKeepMtEntries(std::int32_t flag);
void SplitMarkMtEntries(std::int32_t flag);
void SplitRemoveMtEntries(std::int32_t flag);
void SplitDeleteMtEntries(std::int32_t flag);
void ReplaceMtEntry(std::int32_t flag);
void ClearTrackSoftEdges(std::int32_t row, std::int32_t layer);
void SetSoftEdgesToMarkedArea();
void CreateRegionFromMtMark();
void CreateRegionFromMark();
void ImportRegion();
void UpdateRegion();
void FindNextRegionUse();
void SnapMtCursorToZeroCross(std::uint32_t position);
void SnapSfCursorToZeroCross(std::uint32_t position);

void SetTrackLayer(std::int32_t layer, std::int32_t row);
// Nothing for a layer above 3 or the video row; row -1 is the hot row.
void SelectTrackLayer(std::int32_t layer, std::int32_t row);
void DrawTrackLayerIndicator(std::int32_t row);
void ShowMtEntryMenu();
void ShowTrackMenu(std::int32_t row);
void ShowRegionGroupMenu();
void ShowSelectGroupMenu();

// Entry-edge adjust shared by audio and video entries and sent between stations.
struct EntryAdjustSide {
    std::int32_t index;
    std::int32_t source;  // region or video clip
    std::uint32_t start;
    std::uint32_t end;
};
struct EntryAdjust {
    std::int32_t mode;
    std::uint32_t anchor;
    EntryAdjustSide before;  // the entry whose end moves; source -1: that side does not move
    EntryAdjustSide after;   // the entry whose start moves
    std::int32_t track;
    std::int32_t layer;
    std::int32_t push;
    std::int32_t movingEarlier;
    std::uint32_t leftDelta;  // each side's share after the region clamps
    std::uint32_t rightDelta;
};
extern EntryAdjust entryAdjust;
extern std::int32_t entryAdjustActive;
std::int32_t BeginMtEntryAdjust(std::int32_t mode, std::int32_t oneEdgeOnly, std::int32_t ripple);
void FinishMtEntryAdjust(std::int32_t mode);
void AdjustMtEntriesToPosition(std::uint32_t position, std::int32_t noZeroCrossSnap);

// Select Mode.
extern std::uint32_t keyEntryStart;
extern std::uint32_t keyEntryEnd;
extern std::int32_t keyEntryOffset;  // -1 none
extern std::int32_t keyEntryCursorOffset;
extern std::uint32_t lastSelectedStart;
void ToggleSelectMode();
void SelectMtEntryAt(std::int32_t row, std::uint32_t position);
// from -3 reaches back over the butted run before to; to -2 covers one butted run.
void SelectMtEntryRange(std::int32_t firstRow, std::int32_t lastRow, std::int32_t from,
                        std::int32_t to);
void SelectAllMtEntries(std::int32_t redraw);
void DeselectAllMtEntries(std::int32_t redraw);
void DeselectMtEntryAtPoint(std::int32_t fromMouse);
void ExtendMtEntrySelection(std::int32_t singleOnly, std::int32_t fromMouse);
void MoveSelectedMtEntriesToCursor(std::int32_t copy, std::int32_t overwrite, std::int32_t keyEnd);

// Moves, slides and drag-and-drop.
extern std::int32_t mtEntryMoveActive;
extern std::int32_t mtMoveCopy;
extern std::int32_t mtSlideActive;
extern std::int32_t mtDragDropActive;
std::int32_t CheckMtEntryMove();
std::int32_t MoveMtEntries();
std::int32_t StartMarkedAreaDrag();
void FinishMarkedAreaDrag();
void TrackMtEntryDrag();
void DropMtEntryDrag();
void DrawMtDragFrame();
void StartMtEntrySlide();
void SlideMtEntryContent();
// source -2 selected region, -3 SoundFile marks, -4 marked part of the entry, -5 a Library item.
void StartRegionDragDrop(std::int32_t source, std::int32_t slot);
void TrackRegionDragDrop();
void DropRegionOnMt();

// The Regions list selection.
std::int32_t GetSelectedRegions(plat::WindowH list);
std::int32_t GetSelectedRegion(plat::WindowH list);
void UnselectRegionInList(std::int32_t region);
std::int32_t SelectRegionInList(std::int32_t region);

// Region naming, the wheel mode and the edit options of the menus.
void RenameRegions();
void SetSequentialAppendFormat(std::int32_t format);  // 0 "  {001}", 1 " - 001"
void SetMouseWheelMode(std::int32_t mode);            // 0 hot track, 1 zoom
void ToggleAutoZeroCross();
void AskAutoRecordSoftEdge();
void UpdateAutoRecordSoftEdgeMenu();  // the value after a tab on 40278
