// The headless display: the composed screen lives in memory only (the display
// keeps it; tests read it through composeScreen and screenshots), there is no
// window and no event source. The reference for what a backend must do.
#include "platform/display/backend.h"

namespace plat {
namespace {

bool headlessInit(Size) { return true; }
void headlessPresent(const Surface&, const std::vector<Rect>&) {}
void headlessPumpEvents() {}
int headlessEventDescriptor() { return -1; }
void headlessShutdown() {}
const char* headlessFailure() { return ""; }

}  // namespace

const DisplayBackend& headlessBackend() {
    static const DisplayBackend backend{"headless",         headlessInit,            headlessPresent, headlessPumpEvents,
                                        headlessEventDescriptor, headlessShutdown, headlessFailure};
    return backend;
}

}  // namespace plat
