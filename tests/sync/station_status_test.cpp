/*
 * Draws the title strip for a host and then for a remote, and judges each by which of the shared
 * label rectangles the drawing left non-empty. Each drawing is pumped to idle before the
 * rectangles are read and a screenshot is taken.
 */
#include "platform/testing/testing.h"
#include "tests/sync/station_fixture.h"

namespace {

std::string shotPath(const char* name) {
    const char* dir = std::getenv("ZV_SCREENSHOT_DIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/" + name;
}

// A rectangle of zero or negative width or height counts as not shown.
bool present(const plat::Rect& r) { return r.right > r.left && r.bottom > r.top; }

TEST_F(StationTest, TheTitleStripShowsTheRoleAndRecordsTheClickableLabels) {
    startHost();
    Peer peer;
    ASSERT_TRUE(peer.connect(prefs.stationPort));
    ASSERT_EQ(peer.join(kStationRemote), 1);
    DrawStationStatus();
    plat::pumpUntilIdle();
    EXPECT_TRUE(present(stationBoxRects[0]));  // "Host/Master"
    EXPECT_TRUE(present(stationBoxRects[2]));  // the address
    plat::testing::captureScreenPng(shotPath("zv_station_host_title.png"));
    // No draw call follows here, so closing the connection must itself empty the host's label.
    CloseStationConnection(-1);
    EXPECT_FALSE(present(stationBoxRects[0]));

    // A remote with its station number, as the link would leave it.
    stationMode = kStationRemote;
    stationNumber = 3;
    std::snprintf(stationComputerName, sizeof stationComputerName, "%s", "studio-b");
    DrawStationStatus();
    plat::pumpUntilIdle();
    EXPECT_TRUE(present(stationBoxRects[0]));  // "Remote - 3"
    EXPECT_TRUE(present(stationBoxRects[1]));  // the computer name
    EXPECT_FALSE(present(stationBoxRects[2]));
    plat::testing::captureScreenPng(shotPath("zv_station_remote_title.png"));
    stationMode = 0;
    stationNumber = 0;
    DrawStationStatus();
}

}  // namespace
