// The timeline views' services as the other subsystems see them, with the least
// behaviour they rely on until each one is built in its own file: the windows
// do not exist yet, so drawing does nothing, and the view state keeps its
// defaults.
#include "engine/transport.h"
#include "views/list_views.h"
#include "views/multitrack.h"
#include "views/soundfile.h"
#include "platform/ui/window.h"
#include "engine/transport.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"
#include "sync/time_formats.h"

#include <cstdio>
#include "platform/ui/paint.h"
#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/skin_drawing.h"
#include "app/main_window.h"

// --- list views ---



// --- multitrack ---

std::int32_t entryTextures[4][68]{};
std::int32_t selectMode{};
std::int32_t automationMode{};
EntryDrawState entryDrawState{};
BlockDrag blockDrag{};
std::atomic<std::int32_t> recordProgressShown{};


// --- what callers rely on already ---




// --- multitrack: the Library items it takes ---


