// Synchronisation and remote control as the other subsystems see them, with
// the least behaviour they rely on until each one is built in its own file: no
// station, time code or port is connected, positions are not shown, and the
// tables are empty.
#include "sync/control_track.h"
#include "sync/stations.h"
#include "sync/tempo_map.h"
#include "sync/time_formats.h"
#include "platform/ui/window.h"

// --- control track ---

CtrlTrackEntry* ctrlTrackTable{};
std::int32_t ctrlTrackCount{};
CtrlTrackEntry* customCtrlTable{};
std::int32_t customCtrlCount{};
ShowCtrlEntry* showCtrlTable{};
std::int32_t showCtrlCount{};
ListViewState ctrlTrackView{};

void RescaleCtrlTrackPositions(std::uint32_t, std::uint32_t) {}

// --- stations ---

void EmptyCallback() {}
std::int32_t NetMessage(std::int32_t) { return 0; }

// --- time formats ---

std::int32_t relativeTimeActive{};
std::uint32_t relativeTimeOrigin{};
std::atomic<std::uint32_t> incomingMtcTime{};
std::int32_t midiControlInActive{};
std::int32_t midiControlOutActive{};
std::atomic<std::int32_t> ctrlInFadersOff{0};
std::atomic<std::int32_t> ctrlInMutesOff{0};
std::atomic<std::int32_t> ctrlInSolosOff{0};
std::atomic<std::int32_t> ctrlOutFadersOff{0};
std::atomic<std::int32_t> ctrlOutMutesOff{0};
std::atomic<std::int32_t> ctrlOutSolosOff{0};

// --- what callers rely on already ---

CtrlTrackMidiSettings ctrlTrackMidiSettings = {0, -1, -1, 0};
