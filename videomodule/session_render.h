// The session render to a DV AVI file, armed from the viewer's menu and run
// by the host's engine: its start and stop commands and every mixed buffer.
#pragma once

#include <cstdint>
#include <vector>

namespace ocellar {

struct RenderState {
    std::int32_t dvType = 1;  // 1 Type-1, 2 Type-2
    std::int32_t firstFrame = 0, lastFrame = 0, currentFrame = 0;
    std::vector<std::uint8_t> audio;  // the audio work buffer
    std::int32_t fill = 0;            // its bytes
    double step = 0.0, accumulator = 0.0;
    std::int64_t delivered = 0;       // samples handed to the audio source so far
    std::int32_t forFrame = 0;        // samples of the current frame
};
extern RenderState render;  // guarded by the module lock

std::int32_t StartSessionRender(std::int32_t dvType);
// Start and end positions in session samples.
std::int32_t BeginSessionRender(std::int32_t start, std::int32_t end);
// One host buffer (bufferBytes of it, in the block); the audio left over.
std::int32_t RenderAudioBuffer(void* buffer);
void StopSessionRenderIfArmed();
void PushFrameToDvRender(std::uint32_t frame);

}  // namespace ocellar
