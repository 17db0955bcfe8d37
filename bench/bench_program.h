// The workstation started once per benchmark program, headless on a
// 2560-pixel desktop with the null audio devices, for the view benchmarks.
#pragma once

#include <cstdlib>

#include "app/program_resources.h"
#include "app/startup.h"
#include "mixer/mixer_views.h"
#include "platform/ui/metrics.h"

inline bool StartedWithMixers() {
    static const bool started = [] {
        setenv("ZV_DISPLAY", "headless", 1);
        setenv("ZV_AUDIO", "null", 1);
        plat::setScreenSize({2560, 1440});
        return InitApplication() == 0 && fullMixerView.hwnd != 0 && zoomMixerView.hwnd != 0;
    }();
    return started;
}
