// The mix template ".mxt" and the MIDI-control template ".mct", and the mixer
// resets and input-use bookkeeping that loading them runs.
#pragma once

#include <cstdint>
#include <vector>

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
// A template file's bytes, at least its head; false after the open or read
// failure's message.
bool LoadTemplateBytes(const char* path, std::uint64_t largest, std::vector<std::uint8_t>& bytes);
// A template's Open or Save dialog in folder (the program folder when empty)
// offering name; on Ok the chosen path (260), its folder and name kept in
// folder and name (260 each). false on Cancel.
bool ChooseTemplateFile(bool save, const char* const* filters, const char* extension, char* folder, char* name,
                        char* path);
void ClearDefaultMixTemplate();
void ClearMidiControlTemplate();
