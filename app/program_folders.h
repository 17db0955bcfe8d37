// The path defaults that start-up derives from the program's folders. Folders
// named "with a backslash" end with one; the others do not (the dialogs that
// open there add it).
#pragma once

extern char lastMixTemplateFolder[260];
extern char channelTemplateFolder[260];
extern char lastSoundFileFolder[260];
extern char recordFolder[260];
extern char librarySessionFolder[260];
extern char fkeyFileFolder[260];
extern char prefsFileFolder[260];
extern char midiControlTemplateFolder[260];
extern char skinFolder[260];  // with a backslash
// Last-used paths cleared at start-up.
extern char lastOpenSoundFilePath[260];
extern char lastRegionExportFolder[260];
extern char lastTemplatePath[260];

// The nine folders made beside the program, in the order they are made.
inline constexpr const char* kProgramFolderNames[] = {
    "Mix", "Audio", "AltPeakData", "Configuration", "Native_PlugIns",
    "DirectX_Presets", "VST_PlugIns", "VST_Presets", "Shades",
};
