// What every engine start decides before anything turns: the buffer sizes, the
// channels that take part (from the static mix, never the automated values),
// the routing checks and where the session ends.
#pragma once

#include <atomic>
#include <cstdint>

extern std::uint32_t mixFrames;  // frames of one mix cycle
extern std::uint32_t mixBytes;
extern std::uint32_t outputDeviceBytes;
extern std::uint32_t inputFrames;
extern std::uint32_t inputDeviceBytes;
extern std::uint32_t inputWorkBytes;
extern std::uint32_t outputLatencyFrames;  // non-zero only with a device-fed return
extern std::uint32_t outputLatencyBytes;
extern std::uint32_t preloadCount;  // device buffers kept queued ahead

// Channel lists in channel order, each ended by -1.
extern std::int32_t activePlayTracks[49];
extern std::int32_t liveInputTracks[49];
extern std::int32_t liveInputDevice[48];  // by track: device pair, -1 synth or record meter
extern std::int32_t returnList[7];        // returns 0-5 fed by their aux master
extern std::int32_t deviceReturnList[7];  // returns fed by an input device pair
extern std::int32_t deviceReturnSource[6];
extern std::int32_t auxBusList[7];
extern std::int32_t outputList[13];
extern std::int32_t outputDeviceList[13];
extern std::int32_t masterOutputDevice;
extern std::int32_t inputDevicesUsed[12];
extern std::int32_t masterInputDevice;

extern std::int32_t activePlayTrackCount;
extern std::int32_t liveTracksInMix;
extern std::int32_t deviceReturnsInUse;
extern std::int32_t xyOutputsInUse;
extern std::atomic<std::int32_t> soloBusState;  // 2 with a solo at the start, 1 just engaged, 0 none
extern std::int32_t soloBusDeviceExclusive;
extern std::int32_t soloBusDevice;  // device pair of the solo bus, -1 none
extern std::int32_t smpteAudioOutput;  // output carrying time code as audio, -1 none
extern std::int32_t trackActive[48];      // active in this run (the inactive-track silencer)
extern std::int32_t trackPlayedLive[48];  // in activePlayTracks, but the live strip plays it

// CPU-load window in milliseconds, never below 1.
extern std::uint32_t cpuLoadWindowMs;
extern std::uint32_t cpuMeterCycles;

// allFromDisk: tracks with a live input play their entries; noPlayTracks: no
// input track plays from the timeline (record-ready, live input).
void PrepareEngineChannels(std::uint32_t outputSize, std::uint32_t inputSize, std::int32_t allFromDisk,
                           std::int32_t noPlayTracks);
// 0 when usable, 1 after showing the message.
std::int32_t ValidateOutputRouting();
std::int32_t ValidateInputRouting();
