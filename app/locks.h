// The nineteen process-wide locks, in the order they are created at start-up.
// Nesting, outermost first: recordMeterLock, mixCycleLock, diskReadLock,
// engineLock, fxPatchLock, editDataLock; then one of automationLock,
// mixerViewLock, blinkLock, timeDisplayLock; then the drawing locks
// mtViewLock / backBufferLock; then waveformReadLock; the leaves take nothing
// further. All are re-entrant.
#pragma once

#include "platform/base/sync.h"

extern plat::Lock waveCallbackLock;  // the WaveCallbackQueue ring
extern plat::Lock mtViewLock;        // MultiTrack and SoundFile window DCs, cursor-hold flags
extern plat::Lock backBufferLock;    // the back buffers and the second view DCs
extern plat::Lock mixerViewLock;     // mixer strip rebuilds, paints and meter drawing
extern plat::Lock activeFxLock;      // active module list, use counts, position notices (leaf)
extern plat::Lock fxPatchLock;       // pre, post and final-resolution patch slots
extern plat::Lock diskReadLock;      // file read-ahead; shares the SoundFile handle with its redraw
extern plat::Lock engineLock;        // per-track engine state and source repositions while running
extern plat::Lock mixCycleLock;      // one whole mix cycle
extern plat::Lock automationLock;    // automation display pointers against the writers
extern plat::Lock dibCopyLock;       // CopyBitmapRect (leaf)
extern plat::Lock blitLock;          // each bit-block transfer while the engine runs (leaf)
extern plat::Lock editDataLock;      // region table, entry lists, table growth, region caches
extern plat::Lock midiOutLock;       // MIDI output buffer and header (leaf)
extern plat::Lock netSendLock;       // station sends, held across a batch (leaf)
extern plat::Lock waveformReadLock;  // file reads of the MultiTrack waveform drawer
extern plat::Lock blinkLock;         // blink-phase redraws and the sync light
extern plat::Lock recordMeterLock;   // record meters and automatic punch in and out
extern plat::Lock timeDisplayLock;   // time display texts and LED digits
