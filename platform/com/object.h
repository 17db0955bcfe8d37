// The object model: interfaces with reference counts and queries by interface
// id, class factories registered by class id inside the process, and the
// per-thread initialisation that creation requires. Objects never cross a
// process, so the ids are our own and nothing is marshalled.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

namespace plat {

// Every interface derives from this and names its id as kIid.
class Unknown {
public:
    static constexpr Guid kIid{0x5A560000, 0x0000, 0x4000, {0x80, 0x00, 0x5A, 0x56, 0x00, 0x00, 0x00, 0x00}};

    // On success *object holds a counted pointer; on failure it is null.
    virtual HResult queryInterface(const Guid& iid, void** object) = 0;
    virtual std::uint32_t addRef() = 0;
    virtual std::uint32_t release() = 0;

protected:
    virtual ~Unknown() = default;
};

class ClassFactory : public Unknown {
public:
    static constexpr Guid kIid{0x5A560000, 0x0000, 0x4000, {0x80, 0x00, 0x5A, 0x56, 0x00, 0x00, 0x00, 0x01}};

    virtual HResult createInstance(Unknown* outer, const Guid& iid, void** object) = 0;
    virtual HResult lockServer(bool lock) = 0;
};

// An object implementing the listed interfaces; it starts with one reference,
// owned by whoever made it, and deletes itself when the last one goes.
// A class answering more than its bases overrides queryInterface and falls back
// to this one.
template <class... Interfaces>
class ComObject : public Interfaces... {
public:
    static_assert(sizeof...(Interfaces) > 0);

    HResult queryInterface(const Guid& iid, void** object) override {
        if (!object) return kHrPointer;
        *object = nullptr;
        if (iid == Unknown::kIid) {
            *object = static_cast<Unknown*>(static_cast<First*>(this));
        } else {
            ((iid == Interfaces::kIid && !*object ? (void)(*object = static_cast<Interfaces*>(this)) : (void)0),
             ...);
        }
        if (!*object) return kHrNoInterface;
        addRef();
        return kHrOk;
    }
    std::uint32_t addRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    std::uint32_t release() override {
        std::uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

protected:
    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

private:
    template <class F, class...>
    struct Front {
        using Type = F;
    };
    using First = typename Front<Interfaces...>::Type;
    std::atomic<std::uint32_t> refs_{1};
};

// A factory that makes T with new; T derives from ComObject.
template <class T>
class ClassFactoryFor final : public ComObject<ClassFactory> {
public:
    HResult createInstance(Unknown* outer, const Guid& iid, void** object) override {
        if (!object) return kHrPointer;
        *object = nullptr;
        if (outer) return kHrNoAggregation;
        T* made = new T;
        HResult hr = made->queryInterface(iid, object);
        made->release();
        return hr;
    }
    HResult lockServer(bool) override { return kHrOk; }
};

// Where a class may be created; only in-process objects exist here.
inline constexpr std::uint32_t kClassContextInProcServer = 1;
inline constexpr std::uint32_t kClassContextInProcHandler = 2;

// Counted per thread: the first call on a thread gives kHrOk, later ones
// kHrFalse, and each needs its own comUninitialize.
HResult comInitialize();
void comUninitialize();

// One factory per class id; the table keeps a reference until revoked.
HResult registerClassFactory(const Guid& clsid, ClassFactory* factory);
HResult revokeClassFactory(const Guid& clsid);

// Needs comInitialize on the calling thread (else kHrNotInitialized); an
// unknown class, or a context without the in-process bits, gives
// kHrClassNotRegistered.
HResult getClassObject(const Guid& clsid, std::uint32_t context, const Guid& iid, void** object);
HResult createInstance(const Guid& clsid, Unknown* outer, std::uint32_t context, const Guid& iid, void** object);

// Memory that one side allocates and the other frees (id arrays, strings).
void* taskMemAlloc(std::size_t bytes);
void taskMemFree(void* block);

}  // namespace plat
