// Starts the workstation in-process and headless, with the platform reports
// the start-up checks read set to a machine that passes, and takes it down
// again after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_dispatch.h"
#include "app/preferences.h"
#include "engine/transport.h"
#include "app/main_window.h"
#include "app/program_resources.h"
#include "app/startup.h"
#include "platform/base/handles.h"
#include "platform/base/memory.h"
#include "platform/base/sync.h"
#include "platform/dialogs/message_box.h"
#include "platform/dialogs/dialog_answers.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/metrics.h"

struct FakeMachine {
    std::int32_t screenWidth = 1280;
    std::int32_t bitsPerPixel = 32;
    std::uint64_t memory = 512000000;
    std::int32_t platformId = 2;  // NT
};

inline void useMachine(const FakeMachine& m) {
    plat::setScreenSize({m.screenWidth, 1024});
    screenBitsPerPixelForTest = m.bitsPerPixel;
    plat::setPhysicalMemoryForTest(m.memory, m.memory);
    platformIdForTest = m.platformId + 1;
}

// What a probe saw: each routine with its arguments.
struct OwnerCall {
    std::string routine;
    std::vector<std::int64_t> args;
};
inline std::vector<OwnerCall> ownerCalls;
inline void recordOwnerCall(const char* routine, const std::int64_t* args, int count) {
    ownerCalls.push_back({routine, std::vector<std::int64_t>(args, args + count)});
}

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        useMachine(FakeMachine{});
        prefs = PrefsRecord{};
        plat::clearDialogAnswers();
        plat::takeDialogRequests();
        ownerCalls.clear();
    }
    void TearDown() override {
        commandProbe = nullptr;
        modalActive = 0;
        startupFailAtStep = 0;
        ShutdownApplication();
        plat::pumpUntilIdle();
        useMachine(FakeMachine{});
    }
    void start() { ASSERT_EQ(InitApplication(), 0); }
};
