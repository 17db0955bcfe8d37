// The program's folders, the command-line names other subsystems read, and the
// large buffers made once at start-up and shared by file and waveform work.
#pragma once

#include <cstddef>
#include <cstdint>

extern char programFolder[260];  // every folder path here ends with a backslash
// programFolder followed by name, as JoinPath makes it.
bool ProgramFolderPath(char* out, const char* name);
extern char nativePlugInsFolder[260];
extern char directXPresetsFolder[260];
extern char vstPlugInsFolder[260];
extern char vstPresetsFolder[260];
// Also called commandLineFKeyFile3 by the views.
extern char commandLineThirdFKeyFile[260];

// Session, template, settings and preset files are built and read here, on the
// user-interface thread, one at a time.
inline constexpr std::size_t sessionIoBufferSize = 2097152;
extern std::uint8_t* sessionIoBuffer;

// The MultiTrack waveform drawer's three fixed blocks.
inline constexpr std::size_t kWaveformBlockBytes = 786432;
extern std::uint8_t* waveformFrames;
extern std::uint8_t* waveformRawBuffer;
extern std::uint8_t* waveformResampleBuffer;

std::int32_t InitApplication();
std::int32_t RegisterWindowClasses();
