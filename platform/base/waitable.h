// The inside of the waits, for facilities that make waitable objects of their
// own: an object deriving from Waitable can be passed to waitForObject and
// waitForMultiple under any handle kind. All waitable state is guarded by one
// lock of the layer, so a wait on several objects sees them at one instant.
#pragma once

#include <condition_variable>
#include <vector>

#include "platform/base/handles.h"

namespace plat {

struct Waitable : HandleObject {
    explicit Waitable(bool manual) : manualReset(manual) {}

    // Guarded by the waits' lock; touch only through the routines below.
    bool signalled = false;
    bool manualReset;
    std::vector<std::condition_variable*> waiters;
};

// Signals the object and wakes its waiters.
void signalWaitable(Waitable& object);
void resetWaitable(Waitable& object);

}  // namespace plat
