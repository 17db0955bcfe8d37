// Tests that need a program from outside (sox, Xvfb, a JACK server). On a
// developer's machine without it they skip and say why; under CI, whose
// install script installs every one of them, a missing program is a failure.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace zvtest {

inline bool underCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

inline bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        if (access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace zvtest

// At the top of a test: present is false when the program is missing.
#define ZV_NEEDS_PROGRAM(present, what)                                                          \
    do {                                                                                         \
        if (!(present)) {                                                                        \
            if (::zvtest::underCi()) FAIL() << what << " is missing (scripts/install-deps.sh)"; \
            GTEST_SKIP() << what << " is not installed";                                         \
        }                                                                                        \
    } while (0)
