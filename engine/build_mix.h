// Build Mix, export to sound files and Remove Silence, with the Build Mix
// settings stored in the session.
#pragma once

#include <cstdint>

extern std::int32_t buildMixRate;
extern std::int32_t buildMixBits;
extern std::int32_t buildMixDither;

// Session chunk "BUILDMIX DATA  "; perPairUnstored is not written.
struct BuildMixSettings {
    std::int32_t rate;
    std::int32_t bits;
    std::int32_t further1;
    std::int32_t dither;
    char mainOutputPath[260];
    std::int32_t further2;
    char pairFileNames[12][260];
    std::int32_t pairFormats[12];
    std::int32_t perPairUnstored[12];
};
extern BuildMixSettings buildMixSettings;

extern std::int32_t removeSilenceGate[3];  // attack, release and threshold steps

// layer -1 each track's current layer, -6 asks; row -1 new sound files, else that track.
void BuildMix(std::int32_t layer, std::int32_t row);
void BuildMixToFx();
void ExportRegionsToSoundFiles();
void ExportTracksToSoundFiles(std::int32_t withMixer);
void RemoveSilence(std::int32_t mode);
void SetSilenceGateFromHotChannel();
