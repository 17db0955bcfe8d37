// What the automation files share among themselves: track and row checks, the
// locked room rule, entry filling and slot moves. Everything here is called
// with automationLock held unless it takes the lock itself.
#pragma once

#include <cstdint>
#include <mutex>

#include "app/locks.h"
#include "mixer/automation.h"

bool IsMixerTrack(std::int32_t track);
// The mixer channel shown on a MultiTrack row, -1 for the video and control rows.
std::int32_t RowTrack(std::int32_t row);
// layer 0-3 as given, anything else the track's current layer.
std::int32_t CurrentLayer(std::int32_t layer, std::int32_t track);
// Takes automationLock with room for count + extra entries and the end
// marker, growing the list outside the lock; false (lock free) after the
// growth warning.
bool LockWithRoom(std::unique_lock<plat::Lock>& hold, std::int32_t layer, std::int32_t track, std::int32_t extra);
// State 5, the fields given, reserved 0 and the plug-in and spare words -1.
void FillAutomationEntry(AutomationEntry& e, std::uint32_t position, std::int32_t writtenWhileRunning,
                         std::int32_t slope, AutomationParamId param, std::int32_t value, std::int32_t minimum,
                         std::int32_t maximum);
// Opens n slots at index at (the end marker moves up with the rest); returns at.
std::int32_t InsertAutomationSlots(AutomationList& list, std::int32_t at, std::int32_t n);
void RemoveAutomationSlots(AutomationList& list, std::int32_t at, std::int32_t n);
// After any change but a point write: the last write no longer names a valid
// index, and a running display walk seeks its next entry again.
void AutomationListChanged(std::int32_t track);
