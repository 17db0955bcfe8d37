// A started mixer whose 264 automation lists are fresh, with the MultiTrack
// rows in track order on layer 0 and nothing marked; the lists are freed again
// afterwards.
#pragma once

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "app/locks.h"
#include "app/preferences.h"
#include "platform/dialogs/dialog_answers.h"
#include "platform/testing/testing.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "tests/mixer/mixer_fixture.h"

// Brings the automation globals to a known state around each test and offers helpers to fill a
// track's list and read it back. Entry builds one entry, Put writes a series with its end marker,
// and Points and EndMarkerAt inspect what a command made of them. The helpers work on the global
// automationLists, so they need the lists that SetUp creates. SetUp builds on the started mixer,
// and TearDown frees the lists before the mixer itself is torn down.
class AutomationFixture : public MixerFixture {
public:
    // Holds the three fields that the tests compare, so entries can differ in slope or other
    // details and still match.
    struct Point {
        std::uint32_t position;
        std::int32_t param, value;
        bool operator==(const Point&) const = default;
    };

protected:
    void SetUp() override {
        MixerFixture::SetUp();
        // Row and track numbers become the same, which lets a test set hotRow to n and look in
        // list n.
        for (std::int32_t t = 0; t < kMtTrackCount; ++t) trackOrder[t] = t, trackLayer[t] = 0;
        for (std::int32_t layer = 0; layer < 4; ++layer)
            for (std::int32_t t = 0; t < 66; ++t) ResetAutomationList(t, layer);
        mtMarks = MarkedArea{};
        mtCursor = MtCursorState{};
        automationMode = 1;
        automationTypeFilter = 0;
        automationDisabled = 0;
        for (std::int32_t& w : automationFilterType) w = -1;
        // The three defaults differ, so a test can tell which one a generated entry received.
        defaultMuteSlope = 200, defaultFaderSlope = 1000, defaultPanSlope = 1324;
        lastAutomationWrite = AutomationWriteMark{};
        sessionModified = 0;
        // Undo states need a session folder; these tests store none.
        savedAutoUndo_ = prefs.autoEdlUndo;
        prefs.autoEdlUndo = 0;
        // Drops message boxes raised during set-up, so that a test sees just its own.
        messages();
    }
    void TearDown() override {
        for (auto& layer : automationLists)
            for (AutomationList& list : layer) {
                std::free(list.entries);
                // Clears the freed pointer and the count, so the next SetUp does not meet a stale
                // list.
                list = AutomationList{};
            }
        automationMode = 0;
        automationTypeFilter = 0;
        for (std::int32_t& w : automationFilterType) w = -1;
        prefs.autoEdlUndo = savedAutoUndo_;
        MixerFixture::TearDown();
    }
    std::uint32_t savedAutoUndo_ = 0;

    static AutomationEntry Entry(std::uint32_t position, std::int32_t param, std::int32_t value,
                                 std::int32_t slope = 1) {
        AutomationEntry e{};
        e.state = kAutomationEntryState;
        e.position = position;
        e.slope = slope;
        e.param = param;
        e.value = value;
        // The range is 0 to 400 whatever the parameter, for pan entries as well as fader ones.
        e.minimum = 0;
        e.maximum = 400;
        e.control = e.module = e.instance = -1;
        for (std::int32_t& w : e.spare) w = -1;
        return e;
    }
    // Puts entries in a list as they stand, end marker after them.
    static void Put(std::int32_t track, const std::vector<AutomationEntry>& entries, std::int32_t layer = 0) {
        AutomationList& list = automationLists[layer][track];
        // One slot more than the entries is needed for the end marker: three entries take a
        // capacity of four. A failed assertion here leaves Put but not the calling test.
        if (entries.size() + 1 > std::size_t(list.capacity)) {
            ASSERT_EQ(EnsureAutomationRoom(layer, track, std::int32_t(entries.size())), 0);
        }
        // Nothing is sorted, so callers must pass the entries in order of position.
        for (std::size_t i = 0; i < entries.size(); ++i) list.entries[i] = entries[i];
        // Bytes of 0xFF make each 32-bit word -1, which is what EndMarkerAt looks for; count
        // leaves the marker out.
        std::memset(static_cast<void*>(&list.entries[entries.size()]), 0xFF, sizeof(AutomationEntry));
        list.count = std::int32_t(entries.size());
    }
    // (position, param, value) of a list, in order.
    static std::vector<Point> Points(std::int32_t track, std::int32_t layer = 0) {
        std::vector<Point> out;
        const AutomationList& list = automationLists[layer][track];
        for (std::int32_t i = 0; i < list.count; ++i)
            out.push_back({list.entries[i].position, list.entries[i].param, list.entries[i].value});
        return out;
    }
    static bool EndMarkerAt(std::int32_t track, std::int32_t layer = 0) {
        const AutomationList& list = automationLists[layer][track];
        const auto* w = reinterpret_cast<const std::int32_t*>(&list.entries[list.count]);
        for (std::int32_t i = 0; i < 16; ++i)
            if (w[i] != -1) return false;
        return true;
    }
    // The texts of the message boxes shown since the last call.
    static std::vector<std::string> messages() {
        // Requests of other kinds are taken from the queue as well and dropped.
        std::vector<std::string> texts;
        for (const plat::DialogRequest& r : plat::takeDialogRequests())
            if (r.kind == plat::DialogKind::MessageBox) texts.push_back(r.text);
        return texts;
    }
};

// Lets GoogleTest print a mismatching Point as readable numbers.
inline std::ostream& operator<<(std::ostream& os, const AutomationFixture::Point& p) {
    return os << "(" << p.position << ", " << p.param << ", " << p.value << ")";
}
