// Conversion of the edit file's in-to-out range into another AVI file, and
// audio extraction into a WAV file, which shares its graph: the graph plays
// the range, previews the picture and writes a copy through a tee; its
// completion arrives as a graph event on the viewer's frame window.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace ocellar {

inline constexpr std::uint32_t kMsgGraphEvent = 0x800A;

extern std::atomic<std::int32_t> conversionActive;

// dvType 1 or 2 with the codec names of the settings; destination: the
// file, or empty to ask for it. 0 when the conversion runs.
std::int32_t StartConversion(std::int32_t dvType, bool muted, const std::string& destination = {});
void StopConversionIfRunning();
void EndConversion();
// The graph's events (message 0x800A); a completion ends the job.
void HandleConversionEvents();

// The edit file's in-to-out audio into a WAV file: base (empty: the edit
// file) gives the proposed name and part its number. 0 when it runs.
std::int32_t ExtractAudio(bool quiet, const std::string& base, std::int32_t part);
// The destination of a part: part 0 asks with the base's name in ".wav";
// part n is the base with "_%03u.wav" unless that exists. 1 when cancelled.
std::int32_t PromptAudioDestination(const std::string& base, std::int32_t part, std::string& destination);

}  // namespace ocellar
