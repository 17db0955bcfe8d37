// ReTake: the last recording undone in place. Its regions and entries go, and
// each take file (and its peak file) is cut back so the next take is written
// over the discarded audio: back to the last take's start, back to the cursor
// (keeping what came before it), or the whole file. The same menu switches
// multi-take loop recording and sets its pass count.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <strings.h>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/view_management.h"
#include "engine/recording.h"
#include "engine/sound_file_writer.h"
#include "engine/transport.h"
#include "mixer/ctrl_surfaces.h"
#include "platform/fs/file.h"
#include "platform/ui/cursor.h"
#include "platform/ui/menu.h"
#include "platform/ui/window.h"
#include "session/mt_edits.h"
#include "session/peak_files.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/sound_files.h"
#include "sync/stations.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

// Control enters at ShowRetakeMenu, which tests the engine state and then opens the popup or
// passes a depth to Retake: 0 for the last start, 1 for the cursor, 2 for the whole file. Retake
// asks for confirmation, and on a remote station sends the request off instead of doing the work.
// Otherwise OpenTakeFiles must succeed before the sound file take or the multitrack takes are cut.
// Both paths end in CutTakeFiles, and in the multitrack path each meter's regions go before its
// file is shortened. The variable here is where depth 0 puts the multitrack cursor back.
std::uint32_t lastRecordStart = 0;

namespace {

// Item n gets id 10000 + n and the switch subtracts the base again, so items 0 to 2 double as
// Retake depths.
constexpr std::int32_t kMenuIds = 10000;
constexpr char kBeforeStart[] = "Current Position Is Before Last Record Position!";

// An idle state is not enough by itself, since engineRunning must also be zero; record-ready
// passes without that second test.
bool Allowed() {
    const std::int32_t state = engineState.load();
    return state == kEngineRecordReady || (state == kEngineIdle && engineRunning.load() == 0);
}

// Tells work done on behalf of another station from a command given here: the host then skips the
// question, while a remote forwards only its own user's command.
bool HostExecuting() { return stationMode.load() == kStationHost && netExecuting != 0; }
bool RemoteAsks() { return stationMode.load() == kStationRemote && netExecuting == 0; }

// The question of each depth; false when it was declined or is disabled.
bool Confirmed(std::int32_t option) {
    // Depths 0, 1 and 2 post 1023, 1024 and 1025, so a larger option would collide with the 1026
    // posted after the answer.
    PostCtrlOut(0, 0, 1023 + option, 0);
    std::int32_t answer = kAnswerCancel;
    if (option == 2) {
        if (prefs.noRetakeAll != 0) {
            ShowMessageBox(mainHwnd, "ReTake All Has Been Disabled... (Toggle This Option In The MultiTrack Menu)", "WARNING!",
                           kBoxStopFlags, kBoxOk, -1, -1);
            return false;
        }
        answer = ShowMessageBox(mainHwnd, "ReTake All... (This Erases The Entire File Contents)!\nAre You Sure?", "WARNING!",
                                kBoxStopFlags, kBoxOkCancel, -1, -1);
    } else {
        const char* text = option == 0 ? "ReTake To Last Record Start Position!\nAre You Sure?"
                           : sfRecordArmed.load() != 0 ? "ReTake To Current SF Cursor Position!\nAre You Sure?"
                                                      : "ReTake To Current MT Cursor Position!\nAre You Sure?";
        answer = ShowMessageBox(mainHwnd, text, "WARNING!", kBoxWarningFlags, kBoxOkCancel, -1, -1);
    }
    PostCtrlOut(0, 0, 1026, 0);
    return answer == kAnswerOk;
}

// Does nothing unless this station is a host with at least one remote. The shared net fields must
// be filled before the send; region is -1 when no single region was deleted.
void TellRemotes(std::int32_t option, std::int32_t region, std::int32_t track, const char* path) {
    if (stationMode.load() != kStationHost || remoteCount.load() <= 0) return;
    netParams[0] = option, netParams[1] = region, netParams[2] = track;
    netText = path;
    SendHostMessage(MsgRetake + kToStations, 0, kToAllRemotes);
}

// The take and peak files end at the cut; the next take is appended there.
void CutTakeFiles(std::int32_t meter, std::uint32_t cut) {
    RecordMeter& m = recordMeters[meter];
    // Keeps the cut from lengthening the file: a cut at 5000 in a file of 3000 frames becomes
    // 3000.
    cut = std::min(cut, m.framesInFile);
    m.framesInFile = cut;
    std::uint64_t at = 0;
    // The offset is computed in 64 bits because a long take can pass 32. With data at byte 44 and
    // 6 bytes a frame, a cut at 1000 ends the file at 6044. The end is set only if the seek
    // succeeded, or the file would be cut at some other position.
    if (m.takeFile != 0 && plat::setFilePointer(m.takeFile, std::int64_t(m.dataOffset) + std::int64_t(cut) * m.blockAlign,
                                                plat::kFileBegin, &at))
        plat::setEndOfFile(m.takeFile);
    // One peak frame stands for 256 audio frames and only whole blocks are kept: a cut at 1000
    // leaves 3.
    if (m.peakFile != 0 && plat::setFilePointer(m.peakFile, std::int64_t(cut / 256) * PeakFrameBytes(m.takeFormat),
                                                plat::kFileBegin, &at))
        plat::setEndOfFile(m.peakFile);
    BlockWriterSlot& slot = blockWriters[meter];
    // Puts the writer at the same place within a peak block as the cut. At 1000, 232 frames of the
    // block are used and 24 are left; at 1024 a full 256 are left.
    slot.peakBlockFramesLeft = 256 - cut % 256;
    // Peaks gathered from the discarded audio must not reach the next take's peak file.
    slot.peakAccumLeft = slot.peakAccumRight = 0;
    slot.peakBufferFill = 0;
    if (m.takeFile != 0) FixWaveHeader(m.takeFile);
    RereadSoundFileHeader(m.takePath);
    if (sfView.info.handle != 0 && strcasecmp(sfView.path, m.takePath) == 0) {
        OpenSoundFileQuiet(m.takePath);
        GotoSfFileEnd();
    }
}

void CutSoundFileTake(std::int32_t option) {
    const std::int32_t meter = FindMeterOfTrack(kSoundFileMeterTrack);
    if (meter < 0) return;
    const RecordMeter& m = recordMeters[meter];
    std::uint32_t cut = 0;
    // Depth 2 matches neither test and keeps cut at 0, which drops all the audio.
    if (option == 0) cut = m.lastTakeFileStart;
    if (option == 1) {
        if (sfView.cursor < m.lastTakeFileStart) {
            ShowWarning(kBeforeStart);
            return;
        }
        // The view's cursor already counts frames in the file, so it needs no conversion, unlike
        // the multitrack cursor.
        cut = sfView.cursor;
    }
    CutTakeFiles(meter, cut);
}

// Searches trackOrder backwards, from track to row; -1 means that no row holds the track.
std::int32_t RowOf(std::int32_t track) {
    for (std::int32_t row = 0; row < kMtTrackCount; ++row)
        if (trackOrder[row] == track) return row;
    return -1;
}

void CutMultiTrackTakes(std::int32_t option) {
    // Read once, so that the check and all the cuts use the same position.
    const std::uint32_t cursor = mtCursor.cursor;
    // Every meter is checked before any is cut: a refusal leaves all of them whole.
    if (option == 1)
        for (std::int32_t d = 0; d < recordMeterCount && d < kMaxRecordMeters && recordMeterOrder[d] >= 0; ++d)
            if (cursor < recordMeters[recordMeterOrder[d]].lastTakeStart) {
                ShowWarning(kBeforeStart);
                return;
            }
    ++redrawBatchDepth;
    for (std::int32_t d = 0; d < recordMeterCount && d < kMaxRecordMeters; ++d) {
        const std::int32_t meter = recordMeterOrder[d];
        if (meter < 0) break;
        RecordMeter& m = recordMeters[meter];
        const std::int32_t row = RowOf(m.track);
        std::uint32_t cut = 0;
        if (option == 0) {
            // A meter without a last region has nothing to delete, but its file is still cut.
            if (m.lastTakeRegion >= 0) {
                // The lock covers the deletion alone and is released before the remotes are
                // messaged.
                std::lock_guard<plat::Lock> edit(editDataLock);
                DeleteRegion(m.lastTakeRegion, 0);
            }
            TellRemotes(option, m.lastTakeRegion, m.track, m.takePath);
            if (prefs.autoRewind == 0) {
                mtCursor.cursor = mtCursor.playStart = lastRecordStart;
                MoveMtCursorLine();
                // At rest the play clock still stands where the run stopped.
                ShowPosition(mtCursor.cursor, sessionSampleRate, 0, 0, 0);
            }
            cut = m.lastTakeFileStart;
        } else if (option == 1) {
            std::int32_t region = -1;
            // A track without a row skips the session edit; its file is cut all the same.
            if (row >= 0) {
                const std::int32_t layer = trackLayer[m.track];
                ++confirmSuppressCount;
                // The split makes the part after the cursor an entry of its own, so deleting that
                // region spares what came before. The search accepts only an entry starting
                // exactly at the cursor; otherwise region stays -1.
                SplitMtEntry(layer, row, cursor, 0, 0);
                --confirmSuppressCount;
                MtEntryCursor at{};
                FindMtEntryAt(layer, m.track, cursor, &at);
                if (at.entry != nullptr && at.atStart != 0 && at.region >= 0) {
                    region = at.region;
                    std::lock_guard<plat::Lock> edit(editDataLock);
                    DeleteRegion(region, 0);
                }
            }
            TellRemotes(option, region, m.track, m.takePath);
            // Turns a session position into a file position. With the take at 100000 in the
            // session and 48000 in the file, a cursor at 124000 cuts at 72000. The check above
            // keeps the unsigned difference from wrapping.
            cut = m.lastTakeFileStart + (cursor - m.lastTakeStart);
        } else {
            {
                std::lock_guard<plat::Lock> edit(editDataLock);
                DeleteRegionsOfFile(m.takePath);
            }
            TellRemotes(option, -1, m.track, m.takePath);
        }
        CutTakeFiles(meter, cut);
        // The number is stale once the region is gone, and a later pass must not delete by it.
        m.lastTakeRegion = -1;
    }
    --redrawBatchDepth;
}

void Retake(std::int32_t option) {
    // The host does not ask again for a remote's request, because the remote confirms before it
    // sends.
    if (!HostExecuting() && !Confirmed(option)) return;
    if (RemoteAsks()) {
        netParams[0] = option;
        SendRemoteMessage(MsgRetake);
        return;
    }
    const bool soundFile = sfRecordArmed.load() != 0;
    engineSampleRate = std::int32_t(soundFile ? sfRecordRate : sessionSampleRate);
    engineBits = std::int32_t(soundFile ? sfRecordBits : sessionBits);
    plat::setCursor(plat::loadCursor(plat::kCursorWait));
    // A failure leaves before any region or file has been touched.
    if (OpenTakeFiles() != 0) {
        plat::setCursor(plat::loadCursor(plat::kCursorArrow));
        return;
    }
    if (soundFile) CutSoundFileTake(option);
    else CutMultiTrackTakes(option);
    plat::setCursor(plat::loadCursor(plat::kCursorArrow));
    // The rows are drawn over the cursor line, which the redraw puts back.
    RedrawMtTracks(-1, 1);
    // Depths 0 and 1 stay greyed and refused until the flag is set again; depth 2 does not depend
    // on it.
    retakeAvailable = 0;
    if (mtView.hwnd != 0) FocusView(mtView.hwnd);
}

void AskPassCount() {
    std::snprintf(textBuffer, sizeof textBuffer, "%u", static_cast<unsigned>(multiTakePassCount));
    if (PromptAtMouse("Enter Multi-Take Rec Loop Count...", "(1 - 100)", 360, 80, 3, 1) != 0) return;
    // Text without a number parses as 0 and becomes 1, and 250 becomes 100.
    multiTakePassCount = static_cast<std::int32_t>(std::clamp<long>(std::strtol(textBuffer, nullptr, 10), 1, 100));
}

void ShowMenu() {
    const plat::MenuH menu = plat::createPopupMenu();
    const std::uint32_t grey = retakeAvailable.load() != 0 ? plat::kMenuString : plat::kMenuGrayed;
    auto separators = [menu](int n) {
        for (int i = 0; i < n; ++i) plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    };
    plat::appendMenu(menu, grey, kMenuIds + 0, "ReTake To Last Record Position\t{Backspace}");
    separators(1);
    plat::appendMenu(menu, grey, kMenuIds + 1,
                     sfRecordArmed.load() != 0 ? "ReTake To Current SF Cursor Position\t{Shift-Backspace}"
                                               : "ReTake To Current MT Cursor Position\t{Shift-Backspace}");
    separators(3);
    plat::appendMenu(menu, plat::kMenuString, kMenuIds + 2, "ReTake All\t{Ctrl-Backspace}");
    separators(3);
    plat::appendMenu(menu, multiTakeMode == 1 ? plat::kMenuChecked : plat::kMenuString, kMenuIds + 3, "Multi-Take Loop Record");
    plat::appendMenu(menu, multiTakeMode == 2 ? plat::kMenuChecked : plat::kMenuString, kMenuIds + 4,
                     "Multi-Take Layer Loop Record");
    char count[64];
    std::snprintf(count, sizeof count, "Multi-Take Loop Record Count\t%u", static_cast<unsigned>(multiTakePassCount));
    plat::appendMenu(menu, plat::kMenuString, kMenuIds + 5, count);
    const std::int32_t id = TrackPopupAtMouse(menu, 0);
    switch (id - kMenuIds) {
    case 0:
    case 1:
    case 2: Retake(id - kMenuIds); break;
    case 3:
    case 4: {
        // Items 3 and 4 stand for modes 1 and 2. Choosing the active mode switches it off, and
        // choosing the other replaces it, so both are never on together.
        const std::int32_t mode = id - kMenuIds - 2;
        multiTakeMode = multiTakeMode == mode ? 0 : mode;
        PostCtrlOut(0, 0, 1178, multiTakeMode);
        break;
    }
    case 5: AskPassCount(); break;
    default: break;
    }
}

}  // namespace

// Option -1 opens the menu, and 0 to 2 run a depth directly.
void ShowRetakeMenu(std::int32_t option) {
    if (!Allowed() || option < -1 || option > 2) return;
    if (option == -1) return ShowMenu();
    if (option < 2 && retakeAvailable.load() == 0) return;
    Retake(option);
}
