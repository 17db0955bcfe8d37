// Threads of the layer: ids for every OS thread, threads made suspended and
// started by a resume, the self-suspension handshake with its permit, priorities,
// affinities and exit codes. Threads are handles, so the program can keep them in
// its 32-bit slots and wait on them like any other object.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

namespace plat {

// Nonzero and unique per OS thread for the life of the process, also for
// threads the layer did not make.
std::uint32_t currentThreadId();

// The id of a thread made by createThread; 0 when the handle is not a thread.
std::uint32_t threadIdOf(ThreadH thread);

}  // namespace plat
