// The session document's services as the other subsystems see them, with the
// least behaviour they rely on until each one is built in its own file: with
// no tables yet, lookups find nothing, edits and file operations refuse, and
// the pure helpers already do their whole job.
#include <algorithm>

#include "engine/build_mix.h"
#include "engine/engine_buffers.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "session/library_slots.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/snap_grid.h"
#include "session/sound_files.h"
#include "session/templates.h"
#include "session/undo.h"
#include "views/list_views.h"

// --- mt edits ---

std::int32_t confirmSuppressCount{};

void SnapMtCursorToZeroCross(std::uint32_t) {}
void SnapSfCursorToZeroCross(std::uint32_t) {}

// --- session file ---

std::atomic<std::int32_t> sessionModified{0};
char sessionPath[260]{};
char lastSessionFolder[260]{};
char lastImportPath[260]{};


// --- session tables ---



// --- sound files ---


// --- templates ---


// --- what callers rely on already ---




// --- menu routines of the session document ---

// Until each is built: prompts, toggles and lists change nothing, and file
// operations report that nothing was done.
