// The audio engine's services as the other subsystems see them, with the least
// behaviour they rely on until each one is built in its own file: buffers
// allocate nothing and succeed, the transport stays idle, devices and files
// refuse to open, and a stop with nothing running finishes at once.
#include "sync/time_formats.h"
#include "engine/build_mix.h"
#include "engine/console_link.h"
#include "engine/devices.h"
#include "engine/engine_buffers.h"
#include "engine/meters.h"
#include "engine/mix_cycle.h"
#include "engine/recording.h"
#include "engine/region_cache.h"
#include "engine/transport.h"
#include "platform/ui/window.h"

// --- devices ---

std::int32_t asioBufferSamples{};


// --- engine buffers ---

TrackSourceRing trackSourceRings[48]{};
std::atomic<std::int32_t> sourceRepositionRequest[48]{};
std::int32_t recordInputLevels[49]{};

std::int32_t AllocMeterBlocks() { return 0; }
std::int32_t AllocSlotTables() { return 0; }
void FreeMeterBlocks() {}
void FreeSlotTables() {}


// --- mix cycle ---

void TrackKesmoPosition() {}
void OnAsioBufferSwitchTimeInfo(std::int32_t, std::int32_t) {}

// --- recording: the Record and Record-Remote windows, ReTake ---



// --- transport ---

// --- what callers rely on already ---




