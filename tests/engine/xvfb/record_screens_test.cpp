// The Record window, the Record-Remote window and Record Setup on a real X
// server, read back with xwd and written as PNG files to ZV_SCREENSHOT_DIR (or
// a temporary folder) for review: three meters of different inputs, one of
// them fed a full-scale input so its clip lamp lights, and the Record lamp lit.
#include "tests/app/app_fixture.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "app/locks.h"
#include "app/preferences.h"
#include "app/skin_drawing.h"
#include "engine/meter_collection.h"
#include "engine/meters.h"
#include "engine/recording.h"
#include "mixer/mixer_params.h"
#include "platform/display/display.h"
#include "platform/testing/testing.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/timers.h"
#include "platform/ui/window.h"
#include "tests/support/outside_programs.h"
#include "tests/support/screen_shot.h"

namespace {

std::string xDisplay, shots;
screenshot::Shot setupShot;

void shootSetup(plat::WindowH, std::uint32_t, std::uintptr_t id, std::uint32_t) {
    plat::killTimer(0, id);
    plat::testing::pumpUntilIdle();
    setupShot = screenshot::shootWindow(xDisplay, recordSetupHwnd, shots, "record_setup.png");
    plat::sendMessage(recordSetupHwnd, plat::kMsgKeyDown, plat::kVkEscape, 0);
}

// The meter's input as a record-ready run meters it: its ring holds the
// samples, the record thread's collection queues them, the meter thread draws.
void MeterInput(std::int32_t order, std::int32_t meter, std::int32_t sample) {
    static std::int32_t ring[2 * 4096];
    for (std::int32_t i = 0; i < 2 * 4096; ++i) ring[i] = (i % 64 < 32 ? sample : -sample / 2);
    RecordRingTap& tap = recordRingTaps[meter];
    tap.ring = reinterpret_cast<const std::uint8_t*>(ring);
    tap.ringBytes = sizeof ring;
    tap.meterReadOffset = 0;
    tap.writeOffset.store(sizeof ring - 8);
    CollectRecordMeterPeaks(meter);
    std::lock_guard<plat::Lock> hold(recordMeterLock);
    DrawRecordMeter(order, meter, 0xF0000000u);
    tap.ring = nullptr;
    tap.ringBytes = 0;
}

using XvfbRecordWindows = AppTest;

TEST_F(XvfbRecordWindows, TheRecordWindowRecordRemoteAndRecordSetupAreDrawn) {
    ZV_NEEDS_PROGRAM(xvfb::toolsPresent(), "Xvfb or xwd");
    xvfb::Server server;
    ASSERT_TRUE(screenshot::showOnXvfb(server)) << "Xvfb or the display did not start";
    xDisplay = server.display();
    shots = screenshot::folder("zv_engine_xvfb_record_");
    start();
    plat::pumpUntilIdle();
    ASSERT_GT(titleBarHeight, 0) << "the skin is not loaded";
    for (std::int32_t d = 0; d < 12; ++d) prefs.waveInIds[d] = d < 4 ? d : -1;
    ResetRecordInputMemory();
    std::snprintf(channelLabels[2], sizeof channelLabels[2], "Vox");
    ArmRecordTrack(0, std::int32_t(kRecordInputStereo), 0);
    ArmRecordTrack(1, std::int32_t(kRecordInputLeft), 1);
    ArmRecordTrack(2, std::int32_t(kRecordInputMixerStereo), 4);
    ASSERT_EQ(recordMeterCount, 3);
    plat::moveWindow(recordRemoteView.hwnd, 600, 120, 10, 10, true);
    ShowRecordRemoteWindow();
    plat::pumpUntilIdle();
    ResetRecordMeters(0);
    const std::int32_t levels[3] = {2000000, 8388607, 600000};
    for (std::int32_t d = 0; d < 3; ++d) MeterInput(d, recordMeterOrder[d], levels[d]);
    {
        std::lock_guard<plat::Lock> hold(recordMeterLock);
        EXPECT_EQ(recordMeterDisplays[recordMeterOrder[1]].clip[0], 1) << "full scale clips";
        EXPECT_EQ(recordMeterDisplays[recordMeterOrder[0]].clip[0], 0);
    }
    DrawRecordTransportLamp(2, 1);
    plat::pumpUntilIdle();
    const screenshot::Shot record = screenshot::shootWindow(xDisplay, recordView.hwnd, shots, "record_window.png");
    EXPECT_TRUE(record.taken);
    EXPECT_GT(record.colours, 8u);
    const screenshot::Shot remote = screenshot::shootWindow(xDisplay, recordRemoteView.hwnd, shots, "record_remote.png");
    EXPECT_TRUE(remote.taken);
    EXPECT_GT(remote.colours, 8u);

    plat::setTimer(0, 0, 50, shootSetup);
    EXPECT_EQ(ShowRecordSetup(), 1);
    EXPECT_TRUE(setupShot.taken);
    EXPECT_GT(setupShot.colours, 8u);
    for (std::int32_t t = 0; t < 3; ++t) DisarmRecordTrack(t);
    channelLabels[2][0] = '\0';
    ShutdownApplication();
    plat::stopDisplay();
}

}  // namespace
