// The in-process class table and the per-thread initialisation count.
#include "platform/com/object.h"

#include <cstdlib>
#include <mutex>
#include <vector>

namespace plat {
namespace {

// Keeps one process-wide table from class id to counted factory, under a lock, and creates objects
// through it. createInstance relies on getClassObject, which finds the factory, counts it under
// the lock and queries it after letting the lock go. The count declared here belongs to one thread
// and gates lookup and creation, not registering or revoking.
thread_local std::uint32_t initCount = 0;

struct ClassEntry {
    Guid clsid;
    ClassFactory* factory;
};

struct ClassTable {
    std::mutex lock;
    std::vector<ClassEntry> entries;
};

ClassTable& classes() {
    static ClassTable* t = new ClassTable;  // never destroyed: objects may go during exit
    return *t;
}

}  // namespace

// The test sees the count before the increment. The kHrFalse of a repeated call still passes
// succeeded().
HResult comInitialize() { return initCount++ == 0 ? kHrOk : kHrFalse; }

void comUninitialize() {
    if (initCount > 0) --initCount;
}

HResult registerClassFactory(const Guid& clsid, ClassFactory* factory) {
    if (!factory) return kHrPointer;
    ClassTable& t = classes();
    std::lock_guard guard(t.lock);
    for (const ClassEntry& e : t.entries)
        if (e.clsid == clsid) return kHrAlreadyRegistered;
    // The table's own reference, given up in revokeClassFactory; the caller's stays the caller's.
    factory->addRef();
    t.entries.push_back({clsid, factory});
    return kHrOk;
}

HResult revokeClassFactory(const Guid& clsid) {
    ClassFactory* factory = nullptr;
    {
        ClassTable& t = classes();
        std::lock_guard guard(t.lock);
        for (auto it = t.entries.begin(); it != t.entries.end(); ++it) {
            if (it->clsid == clsid) {
                factory = it->factory;
                t.entries.erase(it);
                break;
            }
        }
    }
    if (!factory) return kHrClassNotRegistered;
    factory->release();  // outside the lock: the factory's end may create or revoke
    return kHrOk;
}

HResult getClassObject(const Guid& clsid, std::uint32_t context, const Guid& iid, void** object) {
    if (!object) return kHrPointer;
    *object = nullptr;
    if (initCount == 0) return kHrNotInitialized;
    if (!(context & (kClassContextInProcServer | kClassContextInProcHandler))) return kHrClassNotRegistered;
    ClassFactory* factory = nullptr;
    {
        ClassTable& t = classes();
        std::lock_guard guard(t.lock);
        for (const ClassEntry& e : t.entries) {
            if (e.clsid == clsid) {
                factory = e.factory;
                // Counted while the lock is held; otherwise a revoke on another thread could drop
                // the last reference before the query below.
                factory->addRef();
                break;
            }
        }
    }
    if (!factory) return kHrClassNotRegistered;
    HResult hr = factory->queryInterface(iid, object);
    // Ends the lookup's reference; after a successful query the caller holds its own.
    factory->release();
    return hr;
}

HResult createInstance(const Guid& clsid, Unknown* outer, std::uint32_t context, const Guid& iid, void** object) {
    if (!object) return kHrPointer;
    *object = nullptr;
    void* f = nullptr;
    HResult hr = getClassObject(clsid, context, ClassFactory::kIid, &f);
    if (failed(hr)) return hr;
    auto* factory = static_cast<ClassFactory*>(f);
    hr = factory->createInstance(outer, iid, object);
    factory->release();
    return hr;
}

// malloc may answer null for zero bytes, so one is asked for and null means only failure.
void* taskMemAlloc(std::size_t bytes) { return std::malloc(bytes ? bytes : 1); }

void taskMemFree(void* block) { std::free(block); }

}  // namespace plat
