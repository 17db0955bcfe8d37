// Filters of the tests' own for the module's graphs: a recording sink that
// takes the types it is told to, keeps what it receives (sample objects,
// lengths, first bytes, end-of-stream marks) and, as a file writer would,
// answers the byte-stream interface by writing into a memory file.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/media/base_filter.h"

namespace vmtest {

struct SinkLog {
    std::vector<const void*> samples;        // the sample objects, in order
    std::vector<std::int32_t> lengths;
    std::vector<std::vector<std::uint8_t>> data;
    std::vector<std::int64_t> starts;
    std::int32_t endOfStreams = 0;
    // Events in order: a length per sample, -1 for each end of stream.
    std::vector<std::int32_t> events;
    std::vector<std::uint8_t> file;  // written through the stream, or at sample start times
};

// Takes types accepted returns kHrOk for; null takes any.
plat::FilterBase* NewRecordingSink(SinkLog* log, std::function<bool(const plat::MediaType&)> accepts = nullptr,
                                   bool keepsData = false, bool writesAtTimes = false);

// Two inputs: the first takes nothing, the second anything.
plat::FilterBase* NewPickyTwoInputSink(SinkLog* log);

}  // namespace vmtest
