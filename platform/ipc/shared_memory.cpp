// Shared memory on POSIX shared-memory objects. Names are kept under our own
// prefix; the creator unlinks the name when its last handle or view goes, so a
// name does not outlive the block the way a file would. Handles to one name
// inside this process share one object, as they do on the original platform.
#include "platform/ipc/shared_memory.h"

#include "platform/base/errors.h"
#include "platform/base/handles.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

// Creates, opens and maps blocks of shared memory behind handles. A program's name becomes a
// system name, under which a table of weak references finds a block this process already holds;
// otherwise the system object is created or opened. Handles and views hold the SharedBlock
// together, so its destructor, which closes the descriptor and for the creator unlinks the name,
// runs when the last of them goes. One lock guards the name table, the view table and the scope;
// systemNameOf takes it itself, so it must be called before the caller locks.
struct SharedBlock : HandleObject {
    int fd = -1;
    std::size_t size = 0;
    bool writable = false;
    std::string systemName;  // empty for an unnamed block
    bool creator = false;
    ~SharedBlock() override {
        if (fd >= 0) ::close(fd);
        if (creator && !systemName.empty()) ::shm_unlink(systemName.c_str());
    }
};

struct View {
    std::shared_ptr<SharedBlock> block;
    std::size_t size;
};

struct Blocks {
    std::mutex lock;
    std::map<std::string, std::weak_ptr<SharedBlock>> byName;
    // Keyed by address, since unmapping is given nothing else; the entry supplies the length and
    // holds the block.
    std::map<const void*, View> views;
};

Blocks& blocks() {
    static Blocks* b = new Blocks;  // never destroyed: views may be unmapped during exit
    return *b;
}

std::string& scope() {
    static std::string* s = new std::string;  // never destroyed, as the table
    return *s;
}

// "/zv." + the scope + the name with '/' and '%' escaped; the session
// prefixes name the same block as the bare name.
bool systemNameOf(std::string_view name, std::string& out) {
    // With the scope "t.", the name Global\a/b becomes /zv.t.a%2Fb. Escaping '%' too keeps a/b and
    // a literal a%2Fb apart, as the second turns into a%252Fb.
    for (std::string_view prefix : {"Local\\", "Global\\"})
        if (name.substr(0, prefix.size()) == prefix) name.remove_prefix(prefix.size());
    out = "/zv.";
    {
        std::lock_guard<std::mutex> hold(blocks().lock);
        // The scope is not escaped: '/', '%' and null characters are dropped.
        for (char c : scope())
            if (c != '/' && c != '%' && c != '\0') out += c;
    }
    for (char c : name) {
        if (c == '/') out += "%2F";
        else if (c == '%') out += "%25";
        else if (c == '\0') return false;
        else out += c;
    }
    // The limit applies to the escaped name, where each '/' or '%' of the program's name counts
    // three.
    return out.size() <= 250;
}

// The caller holds the lock. Unnamed blocks are left out of the name table, so no other call can
// find them.
SharedMemoryH handOut(Blocks& b, const std::shared_ptr<SharedBlock>& block) {
    if (!block->systemName.empty()) b.byName[block->systemName] = block;
    SharedMemoryH h = allocHandle(HandleKind::SharedMemory, block);
    if (!h) setLastError(kErrorNotEnoughMemory);
    return h;
}

// The caller holds the lock. An entry whose block is gone is erased here, on the next lookup of
// its name, as the destructor does not touch the table.
std::shared_ptr<SharedBlock> liveBlock(Blocks& b, const std::string& systemName) {
    auto it = b.byName.find(systemName);
    if (it == b.byName.end()) return nullptr;
    auto block = it->second.lock();
    if (!block) b.byName.erase(it);
    return block;
}

// Opens an existing system object; false with the last error set.
bool openExisting(SharedBlock& block, bool writable) {
    // On failure the descriptor is left to the block's destructor; creator stays false, so a name
    // that was only opened is not unlinked by us.
    block.fd = ::shm_open(block.systemName.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC, 0);
    if (block.fd < 0) {
        setLastError(errno == ENOENT ? std::uint32_t(kErrorFileNotFound) : errorFromErrno(errno));
        return false;
    }
    struct stat st;
    if (::fstat(block.fd, &st) != 0 || st.st_size <= 0) {
        setLastError(kErrorFileNotFound);  // a creator that has not sized it yet, or is gone
        return false;
    }
    block.size = std::size_t(st.st_size);
    block.writable = writable;
    return true;
}

}  // namespace

void setSharedMemoryScope(std::string_view name) {
    std::lock_guard<std::mutex> hold(blocks().lock);
    scope().assign(name.begin(), name.end());
    if (!scope().empty()) scope() += '.';
}

SharedMemoryH createSharedMemory(std::string_view name, std::uint32_t size) {
    if (size == 0) {
        setLastError(kErrorInvalidParameter);
        return kNoHandle;
    }
    auto block = std::make_shared<SharedBlock>();
    if (!name.empty() && !systemNameOf(name, block->systemName)) {
        setLastError(kErrorInvalidName);
        return kNoHandle;
    }
    Blocks& b = blocks();
    std::lock_guard guard(b.lock);
    if (!block->systemName.empty()) {
        if (auto live = liveBlock(b, block->systemName)) {
            SharedMemoryH h = handOut(b, live);
            if (h) setLastError(kErrorAlreadyExists);
            return h;
        }
        // O_EXCL settles who the creator is: one process succeeds, the others get EEXIST and open
        // what is there.
        block->fd = ::shm_open(block->systemName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (block->fd < 0 && errno == EEXIST) {
            if (!openExisting(*block, true)) return kNoHandle;
            SharedMemoryH h = handOut(b, block);
            if (h) setLastError(kErrorAlreadyExists);
            return h;
        }
        block->creator = block->fd >= 0;
    } else {
        block->fd = ::memfd_create("zv-shared", MFD_CLOEXEC);
    }
    if (block->fd < 0) {
        setLastError(errorFromErrno(errno));
        return kNoHandle;
    }
    if (::ftruncate(block->fd, off_t(size)) != 0) {
        setLastError(errno == ENOSPC ? std::uint32_t(kErrorDiskFull) : errorFromErrno(errno));
        return kNoHandle;  // the block's end unlinks the name again
    }
    block->size = size;
    block->writable = true;
    SharedMemoryH h = handOut(b, block);
    // Cleared so that a caller testing for kErrorAlreadyExists does not see an error left by an
    // earlier call.
    if (h) setLastError(kErrorSuccess);
    return h;
}

SharedMemoryH openSharedMemory(std::string_view name, bool writable) {
    auto block = std::make_shared<SharedBlock>();
    if (name.empty() || !systemNameOf(name, block->systemName)) {
        setLastError(name.empty() ? std::uint32_t(kErrorFileNotFound) : std::uint32_t(kErrorInvalidName));
        return kNoHandle;
    }
    Blocks& b = blocks();
    std::lock_guard guard(b.lock);
    if (auto live = liveBlock(b, block->systemName)) {
        // The descriptor's access was fixed when this process first opened the block, and all
        // handles to the block share it.
        if (writable && !live->writable) {
            setLastError(kErrorAccessDenied);
            return kNoHandle;
        }
        return handOut(b, live);
    }
    if (!openExisting(*block, writable)) return kNoHandle;
    return handOut(b, block);
}

void* mapSharedMemory(SharedMemoryH memory, bool writable) {
    auto block = lookupAs<SharedBlock>(memory, HandleKind::SharedMemory);
    if (!block) {
        setLastError(kErrorInvalidHandle);
        return nullptr;
    }
    // A shared mapping with write access needs a descriptor opened for writing, so this is refused
    // before mmap.
    if (writable && !block->writable) {
        setLastError(kErrorAccessDenied);
        return nullptr;
    }
    void* view = ::mmap(nullptr, block->size, PROT_READ | (writable ? PROT_WRITE : 0), MAP_SHARED, block->fd, 0);
    if (view == MAP_FAILED) {
        setLastError(errorFromErrno(errno));
        return nullptr;
    }
    Blocks& b = blocks();
    std::lock_guard guard(b.lock);
    b.views[view] = View{block, block->size};
    return view;
}

bool unmapSharedMemory(const void* view) {
    View gone;
    {
        Blocks& b = blocks();
        std::lock_guard guard(b.lock);
        auto it = b.views.find(view);
        if (it == b.views.end()) {
            setLastError(kErrorInvalidParameter);
            return false;
        }
        // The entry leaves the table before munmap, because afterwards the address can be given to
        // another thread's new mapping. Moving it out also lets the block's destructor run after
        // the lock is released.
        gone = std::move(it->second);
        b.views.erase(it);
    }
    ::munmap(const_cast<void*>(view), gone.size);
    return true;
}

std::uint32_t sharedMemorySize(SharedMemoryH memory) {
    auto block = lookupAs<SharedBlock>(memory, HandleKind::SharedMemory);
    return block ? std::uint32_t(block->size) : 0;
}

}  // namespace plat
