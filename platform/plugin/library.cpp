// Libraries through the dynamic loader. One handle per loaded library, counted
// like the loader's own count, so freeLibrary matches each loadLibrary. The
// loader lock is re-entrant because an entry may itself load or free libraries.
#include "platform/plugin/library.h"

#include "platform/base/errors.h"
#include "platform/base/handles.h"
#include "platform/fs/folders.h"
#include "platform/fs/paths.h"

#include <dlfcn.h>
#include <link.h>
#include <mutex>
#include <sys/stat.h>
#include <unordered_map>

namespace plat {
namespace {

struct Library : HandleObject {
    void* dl = nullptr;
    std::uint32_t loads = 0;
};

struct Loader {
    std::recursive_mutex lock;
    std::unordered_map<void*, LibraryH> byDl;
};

Loader& loader() {
    static Loader* l = new Loader;  // never destroyed: libraries may be freed during exit
    return *l;
}

thread_local std::string lastLoadError;

// The Linux path to hand to the loader, or false with the last error set. A bare
// name is looked for in the program's folder.
bool hostPathOf(std::string_view fileName, std::string& host) {
    if (!fileName.empty() && fileName[0] == '/') {
        std::string name(fileName);
        if (name.size() >= 4 && equalNoCase(std::string_view(name).substr(name.size() - 4), ".dll"))
            name.replace(name.size() - 4, 4, ".so");
        host = name;
        return true;
    }
    std::string name(fileName);
    bool drivePath = name.size() >= 2 && name[1] == ':';
    if (!drivePath) name = executableFolder() + name;
    if (!hostLibraryPath(name, host)) {
        setLastError(kErrorModuleNotFound);
        return false;
    }
    return true;
}

// dlsym also searches the libraries this one needs; only its own exports count.
void* ownExport(void* dl, const char* name) {
    void* address = ::dlsym(dl, name);
    link_map* own = nullptr;
    link_map* where = nullptr;
    Dl_info info;
    if (address && ::dlinfo(dl, RTLD_DI_LINKMAP, &own) == 0 &&
        ::dladdr1(address, &info, reinterpret_cast<void**>(&where), RTLD_DL_LINKMAP) != 0 && where == own)
        return address;
    return nullptr;
}

LibraryEntry entryOf(void* dl) { return reinterpret_cast<LibraryEntry>(ownExport(dl, kLibraryEntryName)); }

}  // namespace

LibraryH loadLibrary(std::string_view fileName) {
    std::string host;
    if (!hostPathOf(fileName, host)) {
        lastLoadError = "no such library: " + std::string(fileName);
        return kNoHandle;
    }
    struct stat st;
    if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        lastLoadError = "no such library: " + host;
        setLastError(kErrorModuleNotFound);
        return kNoHandle;
    }

    Loader& l = loader();
    std::lock_guard guard(l.lock);
    void* dl = ::dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        const char* why = ::dlerror();
        lastLoadError = why ? why : "cannot load " + host;
        setLastError(kErrorBadExeFormat);
        return kNoHandle;
    }
    if (auto it = l.byDl.find(dl); it != l.byDl.end()) {
        // The loader counted this open too; freeLibrary gives it back.
        lookupAs<Library>(it->second, HandleKind::Library)->loads++;
        return it->second;
    }
    auto lib = std::make_shared<Library>();
    lib->dl = dl;
    lib->loads = 1;
    LibraryH h = allocHandle(HandleKind::Library, lib);
    if (!h) {
        ::dlclose(dl);
        setLastError(kErrorNotEnoughMemory);
        return kNoHandle;
    }
    l.byDl[dl] = h;
    LibraryEntry entry = entryOf(dl);
    if (entry && entry(h, kLibraryAttach, nullptr) == 0) {
        entry(h, kLibraryDetach, nullptr);
        l.byDl.erase(dl);
        freeHandle(h);
        ::dlclose(dl);
        lastLoadError = "the library refused to attach: " + host;
        setLastError(kErrorDllInitFailed);
        return kNoHandle;
    }
    return h;
}

void* findExport(LibraryH library, std::string_view name) {
    auto lib = lookupAs<Library>(library, HandleKind::Library);
    if (!lib) {
        setLastError(kErrorInvalidHandle);
        return nullptr;
    }
    if (void* address = ownExport(lib->dl, std::string(name).c_str())) return address;
    setLastError(kErrorProcNotFound);
    return nullptr;
}

bool freeLibrary(LibraryH library) {
    Loader& l = loader();
    std::lock_guard guard(l.lock);
    auto lib = lookupAs<Library>(library, HandleKind::Library);
    if (!lib) {
        setLastError(kErrorInvalidHandle);
        return false;
    }
    if (--lib->loads == 0) {
        if (LibraryEntry entry = entryOf(lib->dl)) entry(library, kLibraryDetach, nullptr);
        l.byDl.erase(lib->dl);
        freeHandle(library);
    }
    ::dlclose(lib->dl);
    return true;
}

std::string libraryLoadError() { return lastLoadError; }

std::string libraryFileName(LibraryH library) {
    auto lib = lookupAs<Library>(library, HandleKind::Library);
    link_map* map = nullptr;
    if (!lib || ::dlinfo(lib->dl, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) {
        setLastError(kErrorInvalidHandle);
        return {};
    }
    return programPathFromHostPath(map->l_name);
}

}  // namespace plat
