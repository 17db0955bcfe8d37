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
inline constexpr std::uint32_t kMsgContinueExtraction = 0x800C;

extern std::atomic<std::int32_t> conversionActive;

// dvType 1 or 2 with the codec names of the settings; destination: the
// file, or empty to ask for it. 0 when the conversion runs.
std::int32_t StartConversion(std::int32_t dvType, bool muted, const std::string& destination = {});
void StopConversionIfRunning();
// False when the destination could not be finished (no room for its index).
bool EndConversion();
// The graph's events (message 0x800A); a completion ends the job.
void HandleConversionEvents();

// The edit file's in-to-out audio into a WAV file: base (empty: the edit
// file) gives the proposed name and part its number. 0 when it runs.
std::int32_t ExtractAudio(bool quiet, const std::string& base, std::int32_t part);
// The destination of a part: part 0 asks with the base's name in ".wav",
// and the chosen path becomes the base; part n is the base with "_%03u.wav"
// unless that exists. 1 when cancelled.
std::int32_t PromptAudioDestination(std::string& base, std::int32_t part, std::string& destination);
// The file the running or last extraction writes, empty when none.
extern std::string extractDestination;
// The base of a MultiTrack run's names; the first piece's choice replaces it.
extern std::string extractRunBase;
// Tells the viewer's frame window that a piece of the run has ended.
void PostContinueExtraction();

// Extraction of every entry between the host's marks to WAV files placed on
// the host's hot track, one piece at a time.
extern std::int32_t extractToMtState;  // 0 none, 1 running, 2 on its last piece
std::int32_t ExtractAudioToMt();
// A piece ended (message 0x800C): place it, then start the next or finish.
void ContinueAudioExtraction();
void EndAudioExtraction();

}  // namespace ocellar
