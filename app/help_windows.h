// The help file, the release notes, the About window and the debug value
// window.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

void ShowHelpContents();
// Tells the help viewer to close programFolder + "ZunVorkel.chm".
void QuitHelpFile();
void OpenReleaseNotes();
void ShowAboutBox();
void ShowDebugWindow();
// hex 0 shows decimal values.
void ShowDebugValues(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t hex);
