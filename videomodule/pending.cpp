// What the module still answers with the least behaviour: capture, the
// session render to DV and the compression names; each leaves this file
// when it is built in its own.
#include <cstring>

#include "platform/fs/file.h"
#include "videomodule/media_files.h"
#include "videomodule/video_tables.h"
#include "videomodule/viewer.h"

namespace ocellar {

// --- capture and render ---


// --- media ---

std::string CompressionName(std::uint32_t fourCC) {
    std::string name;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>(fourCC >> (8 * i));
        if (c < ' ' || c > '~') return {};
        name += c;
    }
    return name;
}

}  // namespace ocellar
