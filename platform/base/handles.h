// The process-wide handle table. Every object the layer gives the program is
// kept here behind a 32-bit id, so handles fit the program's 32-bit record slots
// and can cross from the workstation into a plug-in in the same process.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/base/types.h"

namespace plat {

enum class HandleKind : std::uint8_t {
    None = 0,
    Window,
    Dc,
    Bitmap,
    Font,
    Pen,
    Brush,
    Region,
    Menu,
    Cursor,
    Icon,
    File,
    Find,
    Thread,
    Event,
    Mutex,
    Hook,
    Library,
    Socket,
    WaveOut,
    WaveIn,
    MidiIn,
    MidiOut,
    Serial,
    SharedMemory,
    Process,
    Other,
};

// Objects behind handles derive from this; the table owns a shared reference,
// and a lookup hands out another so an object outlives a concurrent close.
struct HandleObject {
    virtual ~HandleObject() = default;
};

// Returns 0 only when the table is full (2^24 live handles).
Handle allocHandle(HandleKind kind, std::shared_ptr<HandleObject> object);

// The object, when the handle is live and of that kind; else null.
std::shared_ptr<HandleObject> lookupHandle(Handle h, HandleKind kind);

template <class T>
std::shared_ptr<T> lookupAs(Handle h, HandleKind kind) {
    return std::static_pointer_cast<T>(lookupHandle(h, kind));
}

// Kind of a live handle, or None.
HandleKind handleKind(Handle h);

// Drops the table's reference; false when the handle was not live.
bool freeHandle(Handle h);

// Closes a handle of a kernel-object kind (thread, event, mutex, file, process,
// shared memory): the object goes when its last user lets go, so closing a
// running thread's handle leaves the thread running. Other kinds, stale
// handles and the pseudo handles fail with kErrorInvalidHandle.
bool closeHandle(Handle h);

// Live handles of all kinds, for leak checks in tests.
std::size_t liveHandleCount();

}  // namespace plat
