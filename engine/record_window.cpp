// The Record window's columns: labels, hit-testing, scrolling and the width
// snap of its sizing frame. The meter bars are the meter thread's.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/input_state.h"
#include "app/locks.h"
#include "app/preferences.h"
#include "app/view_management.h"
#include "app/skin_drawing.h"
#include "app/startup.h"
#include "engine/record_window.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "sync/control_track.h"
#include "mixer/mixer_params.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"

// Turns meter state into what the Record window shows: text labels, the column under a point, the
// first visible column and a width of whole columns. Two numberings meet here, display positions
// and meter indexes, and recordMeterOrder maps the first to the second. The geometry and scroll
// position live in recordView, so LayoutRecordWindow, the scrolling functions and hit-testing all
// depend on the same fields. ScrollRecordWindowToTrack joins the column arithmetic to a real
// window, taking recordMeterLock and asking for a repaint. The last two functions handle messages
// and keys, and return false for whatever the caller still has to handle.
RecordViewState recordView{};

void RecordTrackLabel(std::int32_t meter, char* out, std::size_t size) {
    // An index out of range becomes track -1 and so gets the dashes, without touching the array.
    // Tracks count from 0 and labels from 1: track 4 reads "T-05".
    const std::int32_t track = meter >= 0 && meter < kMaxRecordMeters ? recordMeters[meter].track : -1;
    if (track == kSoundFileMeterTrack) std::snprintf(out, size, "SF");
    else if (track >= 0) std::snprintf(out, size, "T-%02u", static_cast<unsigned>(track + 1));
    else std::snprintf(out, size, "- - -");
}

void RecordInputLabel(std::int32_t inputWord, std::int32_t inputIndex, std::int32_t consoleChannels, char* out,
                      std::size_t size) {
    // The limit of 47 applies only without the link; with it, the console's channel count divides
    // channels from buses.
    const bool linked = consoleChannels >= 0;
    if (inputIndex < 0 || (!linked && inputIndex > 47)) {
        std::snprintf(out, size, "- - -");
        return;
    }
    // This comes before the switch, so a bus keeps its label whatever the input word holds. With
    // 24 console channels, index 25 gives 25 - 24 + 1, "RB2S".
    if (linked && inputIndex >= consoleChannels) {
        std::snprintf(out, size, "RB%uS", static_cast<unsigned>(inputIndex - consoleChannels + 1));
        return;
    }
    const char* pattern = nullptr;
    switch (static_cast<std::uint32_t>(inputWord)) {
    case kRecordInputStereo: pattern = "D%02uS"; break;
    case kRecordInputLeft: pattern = "D%02uL"; break;
    case kRecordInputRight: pattern = "D%02uR"; break;
    case kRecordInputMixerStereo: pattern = "C%02uS"; break;
    case kRecordInputMixerLeft: pattern = "C%02uL"; break;
    case kRecordInputMixerRight: pattern = "C%02uR"; break;
    default: std::snprintf(out, size, "- - -"); return;
    }
    // Index 3 with the left word gives "D04L", and with the mixer stereo word "C04S".
    std::snprintf(out, size, pattern, static_cast<unsigned>(inputIndex + 1));
}

void RecordMeterName(std::int32_t meter, char* out, std::size_t size) {
    char name[64] = {};
    // The meter index is used unchecked, so the caller must pass one within recordMeters.
    const RecordMeter& m = recordMeters[meter];
    if (m.track == kSoundFileMeterTrack) {
        const char* path = m.takePath;
        const char* start = path;
        for (const char* p = path; *p != '\0'; ++p)
            if (*p == '\\' || *p == '/') start = p + 1;
        // The search starts after the last separator, so a dot in a folder name cannot cut the
        // name. Only the last extension goes: "a/my_take.2.wav" ends up as "MY TAKE.2".
        const char* dot = std::strrchr(start, '.');
        const std::size_t n = dot != nullptr ? static_cast<std::size_t>(dot - start) : std::strlen(start);
        std::snprintf(name, sizeof name, "%.*s", static_cast<int>(n), start);
        for (char& c : name)
            if (c == '_') c = ' ';
    } else if (m.track >= 0 && m.track < kChannelLabels && channelLabels[m.track][0] != '\0') {
        std::snprintf(name, sizeof name, "%.23s", channelLabels[m.track]);
    } else {
        std::snprintf(name, sizeof name, "Track%02u", static_cast<unsigned>(m.track + 1));
    }
    name[24] = '\0';
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::snprintf(out, size, "%s", name);
}

std::int32_t RecordColumnAt(std::int32_t x) {
    if (recordView.meterWidth <= 0 || x < recordView.clientX) return -1;
    // With clientX 60, columns 50 wide and firstMeter 2, x = 170 gives 2 + 110 / 50 = display
    // position 4. The left edge is tested earlier because a small negative difference would divide
    // to 0 and hit the first column.
    const std::int32_t display = recordView.firstMeter + (x - recordView.clientX) / recordView.meterWidth;
    if (display >= recordMeterCount || display >= kMaxRecordMeters) return -1;
    return recordMeterOrder[display];
}

std::int32_t RecordVisibleColumns(std::int32_t areaWidth) {
    if (recordView.meterWidth <= 0) return 1;
    const std::int32_t columns = areaWidth / recordView.meterWidth;
    // At least one column is reported even in a narrow area, which keeps a page step from being 0.
    return columns < 1 ? 1 : columns;
}

void ScrollRecordColumns(std::int32_t direction, bool page, std::int32_t visible) {
    const std::int32_t step = page ? visible : 1;
    if (direction < 0) {
        recordView.firstMeter = recordView.firstMeter - step < 0 ? 0 : recordView.firstMeter - step;
        return;
    }
    if (recordView.firstMeter + visible >= recordMeterCount) return;
    // With 10 meters, 4 visible and firstMeter 4, a page forward gives 8, which the next check
    // pulls back to 6.
    std::int32_t first = recordView.firstMeter + step;
    // The last page stays full.
    if (first + visible > recordMeterCount) first = recordMeterCount - visible;
    recordView.firstMeter = first < 0 ? 0 : first;
}

std::int32_t SnapRecordWindowWidth(std::int32_t width, std::int32_t frame) {
    // Division drops the partial column: width 290, frame 8, clientX 60 and columns of 50 give 222
    // / 50 = 4, and a result of 268.
    std::int32_t columns = recordView.meterWidth > 0 ? (width - frame - recordView.clientX) / recordView.meterWidth : 1;
    // With no meters the limit is still 1, so the window keeps the width of one column.
    const std::int32_t most = std::max(recordMeterCount.load(), 1);
    if (columns > most) columns = most;
    if (columns < 1) columns = 1;
    // Widening can leave empty room after the last meter, so the view moves back: 8 meters,
    // firstMeter 5 and 4 columns give firstMeter 4.
    if (recordView.firstMeter + columns > recordMeterCount) {
        recordView.firstMeter = recordMeterCount - columns;
        if (recordView.firstMeter < 0) recordView.firstMeter = 0;
    }
    return columns * recordView.meterWidth + frame + recordView.clientX;
}

void ScrollRecordColumnsToTrack(std::int32_t track, std::int32_t visible) {
    // A nonzero lock keeps the view where the user left it.
    if (recordMeterCount == 0 || recordView.lock != 0) return;
    const std::int32_t meter = FindMeterOfTrack(track);
    if (meter < 0) return;
    std::int32_t column = -1;
    for (std::int32_t d = 0; d < recordMeterCount && d < kMaxRecordMeters; ++d)
        if (recordMeterOrder[d] == meter) column = d;
    if (column < 0) return;
    // The view moves just far enough: a column to the left becomes the first, one to the right the
    // last. With 4 visible from 0, column 6 gives firstMeter 3.
    if (column < recordView.firstMeter) recordView.firstMeter = column;
    else if (column >= recordView.firstMeter + visible) recordView.firstMeter = column - visible + 1;
}

void LayoutRecordWindow(const plat::Rect* windowRect) {
    if (windowRect == nullptr) return;
    // Only the width counts: the strips sit at the client's own origin.
    const std::int32_t width = windowRect->width() - thickFrameWidth;
    const std::int32_t closeWidth = SkinWidth(skin::JUX_TitleBar_Close);
    recordView.closeRect = {width - closeWidth, 0, width, recordView.clientY};
    recordView.titleBarRect = {0, 0, recordView.closeRect.left, recordView.clientY};
    // The zones are fixed and do not follow the window size. The meter zone covers rows 104 to
    // 371, the same rows that kRecordBars paints, so the two must change together.
    recordView.trackZoneRect = {12, 12, 55, 28};
    recordView.inputZoneRect = {12, 58, 55, 73};
    recordView.meterZoneRect = {30, 104, 42, 372};
}

void ScrollRecordWindowToTrack(std::int32_t track) {
    if (recordView.hwnd == 0) return;
    plat::Rect client;
    if (!plat::getClientRect(recordView.hwnd, client)) return;
    const std::int32_t before = recordView.firstMeter;
    {
        // The meter thread reads the first column while it paints bars.
        std::lock_guard<plat::Lock> hold(recordMeterLock);
        ScrollRecordColumnsToTrack(track, RecordVisibleColumns(client.right - recordView.clientX));
    }
    // A changed first column shifts every strip, so the whole client is repainted; otherwise
    // nothing is, which avoids flicker.
    if (recordView.firstMeter != before) plat::invalidateRect(recordView.hwnd, nullptr, true);
}

bool HandleRecordWindowCommon(std::uint32_t message, plat::WindowH window, void (*paint)(), plat::WindowH& hwnd,
                              plat::DcH& dc, plat::LResult& result) {
    switch (message) {
    case plat::kMsgPaint: {
        plat::PaintStruct ps;
        // paint takes no arguments and must find its own window and DC. The begin and end calls
        // validate the region, without which the system would keep sending paint messages.
        plat::beginPaint(window, ps);
        paint();
        plat::endPaint(window, ps);
        result = 0;
        return true;
    }
    case plat::kMsgDestroy: {
        std::lock_guard<plat::Lock> hold(recordMeterLock);
        // Both are references, so the caller's own handles are cleared.
        hwnd = 0;
        dc = 0;
        result = 0;
        return true;
    }
    case plat::kMsgSetCursor:
        if (waitCursorActive.load() == 0) return false;
        // A result of 1 tells the system that the cursor is settled, so the wait cursor stays.
        result = 1;
        return true;
    default: return false;
    }
}

bool HandleRecordTransportKey(plat::WParam key) {
    const bool shift = IsKeyDown(plat::kVkShift) != 0;
    const bool ctrl = IsKeyDown(plat::kVkControl) != 0;
    switch (key) {
    // Ctrl wins over Shift here, while for Q below Shift wins over Ctrl.
    case plat::kVkBack: ShowRetakeMenu(ctrl ? 2 : shift ? 1 : 0); return true;
    case plat::kVkReturn:
        // The preference covers Enter as well as Space. When it is set, the key is still reported
        // as handled and does nothing.
        if (prefs.noSpaceBarEngineToggle == 0) ToggleRecord(1);
        return true;
    case plat::kVkSpace:
        if (prefs.noSpaceBarEngineToggle == 0) ToggleRecordPause(1);
        return true;
    case 'Q':
        AddCtrlTrackEntry(shift ? 21 : ctrl ? 22 : 20, 0);
        FocusView(ctrlTrackView.hwnd);
        return true;
    default: return false;
    }
}
