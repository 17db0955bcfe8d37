// What capture, conversion, extraction and render share: the real-time
// outputs switched off around a job and back on after it, and the checks a
// destination file passes before a job may replace it.
#pragma once

#include <cstdint>
#include <string>

namespace ocellar {

struct OutputsSaved {
    bool fireWire = false, overlay = false;
};
void SwitchOutputsOff(OutputsSaved& saved);
void RestoreOutputs(OutputsSaved& saved);

// A destination is never a file the session reads (the edit file, a file of
// the table): "Source And Destination Files Must Be Different!". An existing
// one (the save dialog asked first) is deleted, and with it its peak file
// when withPeakFile; "Destination File Sharing Violation!" when it stays.
// 0 when the job may write it.
std::int32_t PrepareDestination(const std::string& path, bool withPeakFile);

}  // namespace ocellar
