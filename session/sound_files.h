// Sound-file headers, formats and peak data, and opening, exporting and adding
// sound files for the SoundFile view and the MultiTrack.
#pragma once

#include <cstdint>

#include "platform/base/types.h"
#include "session/peak_files.h"
#include "session/sample_formats.h"
#include "session/session_tables.h"

// Fills the record from the file open in info->handle; the outcome is
// dataOffset: -1 unusable, 0 no known header, else where the audio starts.
void ReadSoundFileHeader(SoundFileInfo* info);
// The canonical 44-byte header for info->formatCode at info->sampleRate; 1
// when it could not be written.
std::int32_t WriteWaveHeader(SoundFileInfo* info);
// Puts the final RIFF and data sizes into a WAVE file; 1 after a message.
std::int32_t FixWaveHeader(plat::FileH handle);
void RereadSoundFileHeader(const char* path);
// packing 2: 20 and 24 bits in 3 bytes.
std::int32_t SampleFormatFromBits(std::int32_t bits, std::int32_t mono, std::int32_t packing);
// suffixForm 0 the display name, else the file-name suffix; unknown codes
// leave text as it was.
void GetSampleFormatName(std::int32_t formatCode, char* text, std::int32_t suffixForm);
std::int32_t QueryFileSize(plat::FileH handle, std::uint64_t* size);
std::int32_t RewindFile(plat::FileH handle);
std::int32_t SeekFileEnd(plat::FileH handle, std::uint32_t* position);
// Set while a peak file is rebuilt without bringing the SoundFile view forward.
extern std::int32_t quietPeakBuild;

// Opening and adding sound files: a null path asks with the Open dialog; the
// routines with a result give 0 when done and 1 when refused or cancelled.
// rebuildPeaks 1 builds the peak file again; show 0 keeps the view's zoom and
// does not bring it forward.
std::int32_t OpenSoundFile(const char* path, std::int32_t rebuildPeaks, std::int32_t show);
std::int32_t OpenSoundFileQuiet(const char* path);
void CloseSoundFileView(std::int32_t redraw);
std::int32_t RefreshPeakDataFile(const char* path, std::int32_t noAsk);
std::int32_t OpenSoundFileFixHeader();
std::int32_t OpenSoundFileToRegion(const char* path);
std::int32_t OpenSoundFileToMt(const char* path);
void AddSoundFileToMt(const char* path);
void AddSoundFileAsRegion(const char* path);
// Non-zero when not added; a file that cannot be opened gives no message.
std::int32_t AddSoundFileToTrack(const char* path, std::int32_t inputTrack,
                                 std::uint32_t position);
// The recent sound-file list.
void AddRecentSoundFile(const char* path);
void CloseSoundFileHandles();
void ReopenSoundFiles();
std::int32_t ExportRegionToFile(const RegionInfo* region, const SoundFileInfo* file,
                                char* destination, std::int32_t withPeaks);
// Appends the region with handleMs of silence either side; region returns where it landed.
std::int32_t CopyRegionToFile(RegionInfo* region, const SoundFileInfo* file, char* destination,
                              std::uint32_t handleMs);
