// The mix template ".mxt" and the MIDI-control template ".mct", and the mixer
// resets and input-use bookkeeping that loading them runs.
#pragma once

#include <cstdint>

// The template last written or read, whose file name the Full and Zoom mixer
// titles show; apart from it, the name the next template dialog offers.
extern char currentMixTemplate[260];
extern char mixTemplateName[260];
// programFolder + "ZunVorkel.mxt"; false when it does not fit.
bool DefaultMixTemplatePath(char* out);

std::int32_t ReadMixTemplate(const char* path);
std::int32_t WriteMixTemplate(const char* path);
std::int32_t ReadMidiControlTemplate(const char* path);
std::int32_t WriteMidiControlTemplate(const char* path);
void ClearMixerToDefault(std::int32_t ask);
void ResetTrackTextures();
// Recomputed after every change of an input channel's source or mono mode.
void MarkUsedInputSources();

// The menus' template reader; noLabels 1 leaves the channel labels as they are.
std::int32_t ReadMixTemplate(const char* path, std::int32_t noLabels);
void SaveMixerAsDefault();
void ClearDefaultMixTemplate();
void ClearMidiControlTemplate();
