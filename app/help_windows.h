// The help file, the release notes, the About window and the debug value
// window.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/types.h"

void ShowHelpContents();
// Restarts the viewer on programFolder + "ZunVorkel.chm" followed by topic.
void ShowHelpTopic(const char* topic);
// Tells the help viewer to close programFolder + "ZunVorkel.chm".
void QuitHelpFile();
// The help viewer's window while its process runs, else 0.
plat::WindowH RunningHelpViewerWindow();
void OpenReleaseNotes();
// How long a help viewer may take to end before it is given up on.
inline constexpr std::uint32_t kHelpViewerQuitLimitMs = 3000;

void ShowAboutBox();
void PaintAboutBox(plat::DcH dc);
extern plat::WindowH aboutHwnd;  // 0 unless the About window is up

void ShowDebugWindow();
// format 'i' signed, 'u' unsigned, anything else hexadecimal.
void ShowDebugValues(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t format);
void PaintDebugValues(plat::DcH dc);
// The four lines as the window draws them.
void FormatDebugValues(char* text, std::size_t size);
extern plat::WindowH debugHwnd;  // 0 when closed
