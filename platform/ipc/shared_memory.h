// Named shared memory: a block one program creates under a name and others
// open by that name and map into their address space. A name lives while its
// creator holds a handle or a view of it; opening a name nobody created fails.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/base/types.h"

namespace plat {

using SharedMemoryH = Handle;

// A new block of size bytes, zero-filled. When the name exists already, a
// handle to that block (its size stands) with last error kErrorAlreadyExists.
// An empty name makes a block only this process can reach. 0 on failure.
SharedMemoryH createSharedMemory(std::string_view name, std::uint32_t size);

// 0 with kErrorFileNotFound when nobody created the name.
SharedMemoryH openSharedMemory(std::string_view name, bool writable);

// Maps the whole block; null on failure. A view keeps the block alive after
// its handle is closed (closeHandle). Views of one block see the same bytes.
void* mapSharedMemory(SharedMemoryH memory, bool writable);
bool unmapSharedMemory(const void* view);

// Names made or opened after this call live apart from everyone else's under
// the scope (empty: the names every program sees). Tests that stand in for
// another program give their process a scope of its own, so that runs side
// by side do not find each other's blocks.
void setSharedMemoryScope(std::string_view scope);

// The block's size in bytes; 0 when the handle is no shared memory.
std::uint32_t sharedMemorySize(SharedMemoryH memory);

}  // namespace plat
