// The grid fill: each selected region fills the marked area on its own row
// with one entry on every grid point, each cut where the next begins.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/interface_kit.h"
#include "app/main_window.h"
#include "session/mt_edit_frame.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/snap_grid.h"
#include "session/undo.h"
#include "sync/tempo_map.h"
#include "sync/time_formats.h"
#include "views/list_views.h"
#include "views/multitrack.h"

void AddMtEntriesToGrid(std::int32_t layer, std::int32_t startRow, std::uint32_t, std::int32_t region,
                        std::int32_t selected, std::int32_t reserved, std::uint32_t selectGroups,
                        std::int32_t startSoftEdge, std::int32_t endSoftEdge) {
    std::vector<std::int32_t> regions;
    if (region == -1) {
        const std::int32_t count = GetSelectedRegions(regionsView.listHwnd);
        if (count < 0) return;
        regions.assign(listSelection, listSelection + count);
    } else {
        regions.push_back(region);
    }
    const std::uint32_t begin = mtMarks.markBegin, end = mtMarks.markEnd;
    if (begin == end) {
        ShowMessageBox(mainHwnd, "No Currently Marked MT Area!", "NOTICE!", kBoxQuestionFlags, kBoxOk, -1, -1);
        return;
    }
    RegionCachePause pause;
    StoreMtUndo("_Add-MTEntries-To-Grid", kUndoFiles);
    {
        MtEditBatch batch(false, true);
        // Cutting an earlier entry must not shorten the region being filled
        // in: each split gives the cut entry its own copy.
        auto clear = [&](std::int32_t row, std::uint32_t from, std::uint32_t length) {
            forceRegionCopy = 1;
            ClearMtArea(layer, row, from, std::uint32_t(std::min<std::uint64_t>(std::uint64_t(from) + length, kLastPosition)), 0);
            forceRegionCopy = 0;
        };
        auto add = [&](std::int32_t row, std::int32_t r, std::uint32_t at) {
            return AddMtEntry(layer, row, at, r, selected, reserved, selectGroups, startSoftEdge, endSoftEdge, -1, -1,
                              -1, 0);
        };
        for (std::size_t k = 0; k < regions.size(); ++k) {
            const std::int32_t row = startRow + std::int32_t(k);
            // Regions beyond the last row are left out.
            if (row >= kMtTrackCount) break;
            RegionInfo ri{};
            ri.index = regions[k];
            if (GetRegionInfo(&ri) != 0) break;
            SoundFileInfo fi{};
            fi.index = ri.file;
            if (GetSoundFileInfo(&fi) != 0) break;
            const std::uint32_t length = RescaleRounded(ri.end - ri.start, fi.sampleRate, sessionSampleRate);
            std::uint32_t position = begin - 1;
            if (begin == 0) {
                clear(row, 0, length);
                if (add(row, regions[k], 0) != 0) break;
                position = 0;
            }
            for (;;) {
                const std::uint32_t before = position;
                SnapToGrid(&position, 0);
                SeekTempoSegmentByPosition(position - std::min(position, zeroLocate), &tempoSegment, 1, 0);
                // A grid that does not advance would fill forever.
                if (position <= before) break;
                if (position >= end) break;
                clear(row, position, length);
                if (add(row, regions[k], position) != 0) break;
            }
            mtView.dirtyRows[row] = 1;
        }
    }
    RedrawMtTracks(-2, 1);
}
