// Memory: the physical-memory figures the program checks at start-up and before
// it caches audio, and page-aligned blocks that come committed, read-write and
// zero-filled, for the large buffers that unbuffered file reads go into.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

// Bytes of physical memory in the machine, and how many a new allocation could
// get without pushing others out. 0 when the system does not say.
std::uint64_t totalPhysicalMemory();
std::uint64_t availablePhysicalMemory();

// Makes the two figures above report these values (a test of behaviour under
// low memory); 0 and 0 return to the system's figures.
void setPhysicalMemoryForTest(std::uint64_t total, std::uint64_t available);

std::size_t pageSize();

// A block of at least bytes, page-aligned and zero-filled; null (last error
// kErrorNotEnoughMemory) when the system refuses or bytes is 0.
void* allocPages(std::size_t bytes);
// As allocPages, for a large table read at scattered places: the block starts
// on a huge-page boundary and the system is asked to back it with huge pages
// where it can, so those reads miss the address-translation cache less.
void* allocTablePages(std::size_t bytes);
// Returns a block of allocPages or allocTablePages; false for anything else.
bool freePages(void* block);

}  // namespace plat
