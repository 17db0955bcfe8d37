// Restoring an undo state: a whole session file written before an edit, with
// the edit's kind in its head. Kind 0 reads as a session that keeps its path;
// other kinds empty the tables and read the state over the open session,
// leaving its sound files and module states in place where the kind says the
// edit did not touch them. A state that is not sound is refused before
// anything is emptied, so a failed undo leaves the session as it was.
#include <cstdint>
#include <limits>
#include <vector>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "mixer/mixer_params.h"
#include "session/session_file.h"
#include "session/session_file_layout.h"
#include "session/session_tables.h"
#include "session/sound_files.h"
#include "session/undo.h"
#include "views/multitrack.h"

namespace {

// What a state of the kind keeps of the open session.
SessionReadFlags flagsForKind(std::int32_t kind) {
    SessionReadFlags flags;
    flags.undoState = true;
    flags.keepFiles = kind >= 1 && kind <= 4;
    flags.keepFx = kind == 1 || kind == 3 || kind == 4 || kind == 5 || kind == 6;
    flags.keepVideo = kind == 1 || kind == 2 || kind == 4 || kind == 5;
    flags.keepMidi = kind >= 1 && kind <= 6 && kind != 4;
    return flags;
}

}  // namespace

std::int32_t ReadUndoSessionFile(const char* path) {
    const bool hotTrackSolo = soloFollowsHotTrack != 0;
    std::vector<std::uint8_t> bytes;
    const std::int32_t loaded = LoadSessionBytes(path, bytes);
    if (loaded == 1) {
        ShowWarning(kMsgTroubleOpening);
        return 1;
    }
    std::int32_t head[64];
    if (loaded != 0) {
        ShowWarning(kMsgTroubleReading);
        return 1;
    }
    if (!ReadSessionHead(bytes, head)) {
        ShowWarning(kMsgBadFormat);
        return 1;
    }
    const std::int32_t kind = head[kHeadUndoKind];
    // No state is written with a negative kind, and undoRestoring must stay
    // raised by the kind for the whole read: a kind that would lower it or
    // not fit in it marks a damaged state.
    if (kind < 0 || kind > std::numeric_limits<std::int32_t>::max() - undoRestoring) {
        ShowWarning(kMsgBadFormat);
        return 1;
    }
    const SessionReadFlags flags = flagsForKind(kind);
    // Proven sound before the open session is touched.
    if (std::int32_t refused = ReadSessionChunks(bytes, flags, false, path); refused != kReadDone) {
        ShowWarning(SessionReadMessage(refused));
        return 1;
    }
    if (kind == 0) return ReadSessionFileAdopting(path, 0);

    undoRestoring += kind;
    waitCursorActive = 1;
    ResetEditTablesKeepFiles();
    const std::int32_t result = ReadSessionChunks(bytes, flags, true, path);
    if (result != kReadDone) {
        // Only a table that could not grow gets here, after the tables were emptied.
        ShowWarning(SessionReadMessage(result));
        regionCount = 0;
        sessionModified = 0;
        CloseSession(1, 1, 1);
        waitCursorActive = 0;
        return 1;
    }
    FinishSessionRead(head, flags);
    if (hotTrackSolo && (soloCount != 0 || outputSoloCount != 0)) {
        ClearAllSolos(0);
        StartHotTrackSolo();
    }
    waitCursorActive = 0;
    return 0;
}
