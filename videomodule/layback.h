// Layback: a finished DV AVI file played out to the FireWire device, cued
// paused, then played and paused from the viewer's buttons.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace ocellar {

extern std::atomic<std::int32_t> laybackActive;
extern std::atomic<std::int32_t> laybackPlaying;

// path: the file, or empty to ask for it. 0 when cued.
std::int32_t StartLayback(const std::string& path = {});
void ToggleLaybackPause();
void StopLayback();
// True once a playing layback has sent the whole file.
bool LaybackSent();

}  // namespace ocellar
