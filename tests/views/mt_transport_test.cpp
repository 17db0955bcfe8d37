// The MultiTrack's transport buttons: a start that fails releases its button
// so the next press tries again, a remote station only shows the press, and
// the switches tell their state on.
#include "tests/views/mt_fixture.h"

#include "app/preferences.h"
#include "mixer/automation.h"
#include "platform/dialogs/dialog_answers.h"
#include "plugins/fx_modules.h"
#include "sync/stations.h"

namespace {

// Presses the transport buttons through their handlers and watches each one's pressed flag, the
// engine's state and the count of engine messages. A refused local start must clear the flag by
// itself, while on a remote station the flag stays set until ReleaseMtTransportButtons. Station
// mode and flags are globals, so TearDown resets them before the fixture's own clean-up.
class MtTransport : public MtFixture {
protected:
    void TearDown() override {
        stationMode = kStationOff;
        playPressed = playMarkPressed = playLoopPressed = 0;
        MtFixture::TearDown();
    }
};

struct Button {
    const char* name;
    void (*press)();
    // Points at the live flag, so a load after the press sees what the handler left there.
    std::atomic<std::int32_t>* state;
};
const Button kButtons[] = {{"Play", PlayMultiTrackButton, &playPressed},
                           {"Play Mark", PlayMarkedAreaButton, &playMarkPressed},
                           {"Play Loop", LoopMarkedAreaButton, &playLoopPressed}};

TEST_F(MtTransport, AFailedStartReleasesItsButtonSoTheNextPressTriesAgain) {
    // An empty session: every start is refused with its warning.
    for (const Button& b : kButtons) {
        SCOPED_TRACE(b.name);
        // The second press is the real check: it reaches the start again only if the first one let
        // go of the button.
        for (std::int32_t press = 0; press < 2; ++press) {
            plat::takeDialogRequests();
            plat::queueMessageBoxButton(kAnswerOk);
            // The count runs on from press to press, so only its difference tells whether this
            // press gave a warning.
            const std::int32_t told = engineMessageCount;
            b.press();
            plat::pumpUntilIdle();
            EXPECT_EQ(engineMessageCount, told + 1) << "press " << press << " reached the start";
            EXPECT_EQ(b.state->load(), 0);
            EXPECT_EQ(engineState, kEngineIdle);
        }
    }
    plat::takeDialogRequests();
}

TEST_F(MtTransport, ARemoteStationOnlyShowsThePressUntilItsHostAnswers) {
    stationMode = kStationRemote;
    netExecuting = 0;
    for (const Button& b : kButtons) {
        SCOPED_TRACE(b.name);
        const std::int32_t told = engineMessageCount;
        b.press();
        EXPECT_EQ(b.state->load(), 1);
        EXPECT_EQ(engineState, kEngineIdle);
        EXPECT_EQ(engineRunning, 0);
        EXPECT_EQ(engineMessageCount, told) << "no local start was tried";
    }
    // All three flags are still set at this point; one call releases them together.
    ReleaseMtTransportButtons();
    for (const Button& b : kButtons) EXPECT_EQ(b.state->load(), 0) << b.name;
}

TEST_F(MtTransport, AutoRewindAndAutomationSwitchesFlipTheirState) {
    prefs.autoRewind = 0;
    ToggleAutoRewind();
    EXPECT_EQ(prefs.autoRewind, 1u);
    ToggleAutoRewind();
    EXPECT_EQ(prefs.autoRewind, 0u);

    automationMode = automationWrite = 0;
    // Switching write on also switches the automation mode on, and the state is copied into the
    // block handed to the effects. Switching it off takes all of that back.
    ToggleAutomationWrite();
    EXPECT_EQ(automationMode, 1);
    EXPECT_EQ(automationWrite, 1);
    EXPECT_EQ(fxCallBlock.automationWrite, 1);
    ToggleAutomationWrite();
    EXPECT_EQ(automationMode, 0);
    EXPECT_EQ(fxCallBlock.automationWrite, 0);

    automationDisabled = 0;
    ToggleAutomationDisable();
    EXPECT_EQ(automationDisabled, 1);
    ToggleAutomationDisable();
    EXPECT_EQ(automationDisabled, 0);
}

}  // namespace
