// Figures from the kernel's own accounting: MemAvailable counts the page cache
// that could be dropped, which is what "available" means to a program deciding
// whether to cache. Page blocks are anonymous mappings, so they come zeroed and
// go back to the system whole; their sizes are kept here so a free needs only
// the address.
#include "platform/base/memory.h"

#include <sys/mman.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "platform/base/errors.h"

namespace plat {
namespace {

std::atomic<std::uint64_t> forcedTotal{0};
std::atomic<std::uint64_t> forcedAvailable{0};

struct Blocks {
    std::mutex lock;
    std::unordered_map<void*, std::size_t> sizes;
};

Blocks& blocks() {
    static Blocks* b = new Blocks;  // never destroyed: blocks may be freed during exit
    return *b;
}

// A "Name:   value kB" line of /proc/meminfo, in bytes; 0 when missing.
std::uint64_t meminfoBytes(const char* name) {
    std::FILE* f = std::fopen("/proc/meminfo", "r");
    if (!f) return 0;
    char key[64];
    unsigned long long kb = 0;
    std::uint64_t bytes = 0;
    while (std::fscanf(f, "%63s %llu kB", key, &kb) == 2) {
        if (std::string_view(key) == name) {
            bytes = std::uint64_t(kb) * 1024;
            break;
        }
    }
    std::fclose(f);
    return bytes;
}

constexpr std::size_t kHugePage = std::size_t{2} << 20;

void remember(void* block, std::size_t bytes) {
    Blocks& b = blocks();
    std::lock_guard guard(b.lock);
    b.sizes.emplace(block, bytes);
}

}  // namespace

std::uint64_t totalPhysicalMemory() {
    if (std::uint64_t forced = forcedTotal.load()) return forced;
    struct sysinfo si {};
    if (sysinfo(&si) != 0) return 0;
    return std::uint64_t(si.totalram) * si.mem_unit;
}

std::uint64_t availablePhysicalMemory() {
    if (forcedTotal.load() != 0) return forcedAvailable.load();
    if (std::uint64_t bytes = meminfoBytes("MemAvailable:")) return bytes;
    struct sysinfo si {};
    if (sysinfo(&si) != 0) return 0;
    return (std::uint64_t(si.freeram) + si.bufferram) * si.mem_unit;
}

void setPhysicalMemoryForTest(std::uint64_t total, std::uint64_t available) {
    forcedAvailable.store(available);
    forcedTotal.store(total);
}

std::size_t pageSize() {
    static const std::size_t size = std::size_t(sysconf(_SC_PAGESIZE));
    return size;
}

void* allocPages(std::size_t bytes) {
    if (bytes == 0) {
        setLastError(kErrorInvalidParameter);
        return nullptr;
    }
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        setLastError(kErrorNotEnoughMemory);
        return nullptr;
    }
    remember(p, bytes);
    return p;
}

void* allocTablePages(std::size_t bytes) {
    if (bytes == 0) {
        setLastError(kErrorInvalidParameter);
        return nullptr;
    }
    const std::size_t page = pageSize();
    if (bytes > SIZE_MAX - 2 * kHugePage) {
        setLastError(kErrorNotEnoughMemory);
        return nullptr;
    }
    // A large table fills whole huge pages; a small one is not worth one.
    const std::size_t unit = bytes >= kHugePage ? kHugePage : page;
    const std::size_t length = (bytes + unit - 1) / unit * unit;
    // Mapped a huge page longer, then cut to the aligned part.
    void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        setLastError(kErrorNotEnoughMemory);
        return nullptr;
    }
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
    if (aligned != start) munmap(raw, aligned - start);
    munmap(reinterpret_cast<void*>(aligned + length), kHugePage - (aligned - start));
    void* p = reinterpret_cast<void*>(aligned);
    madvise(p, length, MADV_HUGEPAGE);  // advice: small pages serve as well, only slower
    remember(p, length);
    return p;
}

bool freePages(void* block) {
    std::size_t bytes = 0;
    {
        Blocks& b = blocks();
        std::lock_guard guard(b.lock);
        auto it = b.sizes.find(block);
        if (it == b.sizes.end()) {
            setLastError(kErrorInvalidParameter);
            return false;
        }
        bytes = it->second;
        b.sizes.erase(it);
    }
    munmap(block, bytes);
    return true;
}

}  // namespace plat
