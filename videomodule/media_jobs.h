// What capture, conversion, extraction and render share: the real-time
// outputs switched off around a job and back on after it, and the checks a
// destination file passes before a job may replace it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "platform/media/filter_interfaces.h"
#include "platform/media/system_filters.h"

namespace ocellar {

struct OutputsSaved {
    bool fireWire = false, overlay = false;
};
void SwitchOutputsOff(OutputsSaved& saved);
void RestoreOutputs(OutputsSaved& saved);

// White text centred and word-wrapped in the display from top, height
// pixels high (-1: to the bottom), on a cleared display when clear.
void DrawDisplayNotice(const char* text, std::int32_t top, std::int32_t height, bool clear);
// The viewer's current frame shown again (edit or timeline) once a job's
// graph has let go of the display.
void ShowFrameAgain();
// A preview window hidden, given back by its owner and released.
void ReleasePreview(plat::VideoWindow*& window);

// A destination is never a file the session reads (the edit file, a file of
// the table): "Source And Destination Files Must Be Different!". An existing
// one (the save dialog asked first) is deleted, and with it its peak file
// when withPeakFile; "Destination File Sharing Violation!" when it stays.
// 0 when the job may write it.
std::int32_t PrepareDestination(const std::string& path, bool withPeakFile);

// Reads a graph's file while the graph runs: the layer's splitters read
// only when pulled, so a job's graph is pulled from a thread of its own until
// the file (or the job) ends, and the graph then reports its completion.
class GraphPump {
public:
    ~GraphPump() { stop(); }
    // filter answers the pull interface; graph gets the completion event,
    // also when done says the job has all it needs.
    void start(plat::FilterGraph* graph, plat::BaseFilter* filter, std::function<bool()> done = nullptr);
    void stop();
    bool finished() const { return finished_.load(); }

private:
    std::thread thread_;
    std::atomic<bool> quit_{false};
    std::atomic<bool> finished_{false};
};

}  // namespace ocellar
