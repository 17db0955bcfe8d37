// The steps the control-in actions and the command buttons share; they run on
// the MIDI-control input thread with the entry in ctrlInCurrentEntry, but for
// CtrlLocate, CtrlJogTo, CtrlRunHanded, CtrlCursor, CtrlLatchesOff and
// CtrlSelectStripChannel, which the main window runs.
#pragma once

#include <cstdint>
#include <functional>

// The entry's page against the last page its MIDI channel selected.
bool CtrlPageHolds();
// The entry's kind field as a view condition (100-105); other values hold.
bool CtrlViewHolds();
// The strip a channel code names, kept to the mixer's strips.
std::int32_t CtrlStripOfCode(std::int32_t code, std::int32_t bank);
// Maximum words -0x30000 and -0x40000 stand for 48 and 96.
std::int32_t CtrlMaximum(std::int32_t word);
// The entry's parameter as a status id on channel 0, when the entry echoes.
void CtrlEchoStatus(std::int32_t value);
// The three latches and the clear-after flag cleared, their lamps told.
void CtrlClearLatches();
// The three latches cleared and their lamps told, the flag left alone: the
// main window's clearing, as the flag is the message matched now's.
void CtrlLatchesOff();
// Edits of the cursor and marks: stopped, or editing while running allowed.
bool CtrlEditable();
// The MultiTrack cursor and play start put at the position (kept in the
// timeline), shown, the mixer and the control-track selection following.
void CtrlLocate(std::int64_t position);
// A jog: the MultiTrack focused and located; a mark edge being set follows,
// keepLength moving the other mark by as much.
void CtrlJogTo(std::int64_t position, bool keepLength);
// Work for the main window that a command's id and argument cannot carry,
// handed with that command: queued and posted under one hold, so the main
// window runs the work in the order handed, one for each command, by
// CtrlRunHanded. Nothing is handed without a main window or when the post is
// refused.
void CtrlHandToMainWindow(std::int32_t command, std::int32_t argument, std::function<void()> work);
// On the main window: the oldest handed work, if any.
void CtrlRunHanded();
// The command of handed work run on its own: work that ends a press runs the
// press's end steps and echo itself.
inline constexpr std::int32_t kCtrlHandedWork = 0;
// A command for the main window with its argument, handed with the
// clear-after flag of the message matched now: the main window runs it (or
// the work given in its place), then the command's end steps, clearing the
// latches as that message asked whatever the messages matched since.
void CtrlPostCommand(std::int32_t command, std::int32_t argument, std::function<void()> work = {});
// A jog of the cursor by pixels at the zoom the main window finds, kept to
// lo..hi (coarse: four times the step from 256 samples a pixel), handed to
// the main window as command 1180 with the argument given.
void CtrlQueueJog(std::int32_t pixels, bool coarse, std::int64_t lo, std::int64_t hi, bool keepLength,
                  std::int32_t argument);
// The MultiTrack cursor as the main window reads it: the position display
// moves it with play, under mtViewLock.
std::uint32_t CtrlCursor();
// The argument of a command posted by a control-in action rather than a
// button press: its press's end steps do not follow.
inline constexpr std::int32_t kCtrlFromAction = -1;
// The channel at a strip made the hot track, the mixers scrolled to it and
// the hot-track solo moved along.
void CtrlSelectStripChannel(std::int32_t strip);
