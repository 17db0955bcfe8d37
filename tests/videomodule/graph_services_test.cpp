// The graph services on the media layer: connects, devices and their menu,
// filter lists, compression names, and what the file sources and splitters
// report for clips made with the ffmpeg tool.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/com/object.h"
#include "platform/media/devices.h"
#include "platform/media/graph_builder.h"
#include "platform/media/media_layer.h"
#include "platform/media/system_filters.h"
#include "platform/media/video_types.h"
#include "platform/ui/menu.h"
#include "tests/videomodule/media_fixtures.h"
#include "tests/videomodule/media_test_filters.h"
#include "videomodule/graph_services.h"
#include "videomodule/own_filters.h"

namespace {

using namespace ocellar;

// COM starts before the media layer and the layer before the graph; TearDown releases the graph
// before it shuts COM down. Devices added by a test are registered outside the fixture, so they
// are cleared to keep them out of the next test.
class GraphServices : public ::testing::Test {
protected:
    plat::FilterGraph* graph = nullptr;

    void SetUp() override {
        plat::comInitialize();
        ASSERT_TRUE(plat::startMediaLayer());
        ASSERT_EQ(CreateFilterGraph(&graph), 0);
    }
    void TearDown() override {
        // TearDown also runs after a failed ASSERT in SetUp, when there may be no graph yet.
        if (graph) graph->release();
        plat::clearExtraDevices();
        plat::comUninitialize();
    }
    // A source of the fixture and the filter behind it joined as the module joins them.
    plat::BaseFilter* source(const std::string& key) {
        const std::string path = vmtest::MediaFixturePath(key);
        EXPECT_FALSE(path.empty()) << key;
        plat::BaseFilter* s = nullptr;
        // A fatal ASSERT cannot be used in a function that returns a value, so a failure is only
        // recorded and the caller has to check the pointer.
        EXPECT_EQ(AddFileSource(graph, path, &s), 0) << key;
        return s;
    }
};

// The connect calls return 0 when joined and 1 when not. The picky sink has two inputs, yet both
// the plain and the smart connect must give up without success.
TEST_F(GraphServices, ConnectPinsTriesOnlyTheFirstFreeInput) {
    vmtest::SinkLog log;
    plat::BaseFilter* src = nullptr;
    ASSERT_EQ(AddScSrcFilter(graph, &src), 0);
    SetSourceFormat(src, nullptr, kSourceRgb24, 64, 48);
    plat::FilterBase* picky = vmtest::NewPickyTwoInputSink(&log);
    ASSERT_EQ(graph->addFilter(picky, u"Picky"), plat::kHrOk);
    EXPECT_EQ(ConnectPins(graph, plat::kMediaTypeAny, src, picky), 1);
    EXPECT_EQ(ConnectPinsSmart(graph, plat::kMediaTypeAny, src, picky), 1);
    // A type the output does not offer picks no pin at all.
    plat::FilterBase* sink = vmtest::NewRecordingSink(&log);
    ASSERT_EQ(graph->addFilter(sink, u"Sink"), plat::kHrOk);
    // The failed audio request must leave the pins free, because the video request after it joins
    // the same two filters.
    EXPECT_EQ(ConnectPins(graph, plat::kMediaTypeAudio, src, sink), 1);
    plat::Pin *out = nullptr, *in = nullptr;
    EXPECT_EQ(ConnectPins(graph, plat::kMediaTypeVideo, src, sink, &out, &in), 0);
    EXPECT_NE(out, nullptr);
    EXPECT_NE(in, nullptr);
    picky->release();
    sink->release();
    src->release();
}

TEST_F(GraphServices, DeviceFilterNeedsItsNameAtItsPosition) {
    // The vector gets its full size before the lambdas hand out addresses of its elements, so
    // those addresses stay valid.
    std::vector<vmtest::SinkLog> logs(2);
    for (int i = 0; i < 2; ++i)
        plat::addExtraDevice(plat::kCategoryVideoInput,
                             {i == 0 ? "Cam A" : "Cam B", [&logs, i] { return vmtest::NewRecordingSink(&logs[std::size_t(i)]); }});
    struct Case {
        const char* name;
        std::int32_t position;
        std::int32_t result;
    };
    // Positions count from 1, and name and position must both agree: "Cam B" at 1 fails because
    // "Cam A" holds that place. Letter case is ignored, as "cam b" at 2 shows.
    const Case cases[] = {{"Cam B", 2, 0}, {"cam b", 2, 0}, {"Cam B", 1, 1}, {"Cam A", 1, 0}, {"Cam C", 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + std::to_string(c.position));
        plat::BaseFilter* f = nullptr;
        EXPECT_EQ(AddDeviceFilter(graph, plat::kCategoryVideoInput, c.name, c.position, &f), c.result);
        if (f) {
            EXPECT_NE(FindFilterByName(graph, c.name), nullptr);
            // Taking the filter out keeps the name lookup of the next case from finding this one.
            graph->removeFilter(f);
        }
    }
    // By name alone the first match binds.
    plat::BaseFilter* f = nullptr;
    EXPECT_EQ(AddFilterByName(graph, plat::kCategoryVideoInput, "CAM A", &f), 0);
    // The legacy category is empty: every maker's filter asked for by name is missing.
    EXPECT_EQ(AddFilterByName(graph, plat::kCategoryLegacyFilters, "CyberLink QuickTime Source Filter", &f), 1);
    EXPECT_EQ(AddFilterByName(graph, plat::kCategoryAudioRenderer, "Default WaveOut Device", &f), 0);
    // The same name was found one call earlier, so the failure that follows comes from hiding the
    // devices.
    plat::setOwnDevicesHidden(plat::kCategoryAudioRenderer, true);
    EXPECT_EQ(AddFilterByName(graph, plat::kCategoryAudioRenderer, "Default WaveOut Device", &f), 1);
}

TEST_F(GraphServices, DeviceMenuListsThirtyOneDevicesInTwoColumns) {
    plat::setOwnDevicesHidden(plat::kCategoryVideoInput, true);
    for (int i = 1; i <= 31; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Dev %02d", i);
        // The factory is null, so the menu has to be built from the names without creating a
        // device.
        plat::addExtraDevice(plat::kCategoryVideoInput, {name, nullptr});
    }
    const std::int32_t five = 5;
    plat::MenuH menu = BuildDeviceMenu(plat::kCategoryVideoInput, "Dev 05", &five);
    const std::vector<plat::MenuItemInfo> items = plat::menuItems(menu);
    // The 33 items are "None", a separator and 31 devices, which puts device i at index i + 1 with
    // the id kDeviceMenuNone + i.
    ASSERT_EQ(items.size(), 33u);
    EXPECT_EQ(items[0].text, "None");
    EXPECT_EQ(items[0].id, kDeviceMenuNone);
    EXPECT_FALSE(items[0].checked());
    EXPECT_TRUE(items[1].separator());
    for (int i = 1; i <= 31; ++i) {
        const plat::MenuItemInfo& item = items[std::size_t(i + 1)];
        char text[32];
        std::snprintf(text, sizeof text, "%02d: Dev %02d", i, i);
        EXPECT_EQ(item.text, text);
        EXPECT_EQ(item.id, kDeviceMenuNone + std::uint32_t(i));
        // Device 30 starts the second column, so the first holds "None", the separator and devices
        // 1 to 29.
        EXPECT_EQ(item.breaksColumn(), i == 30) << i;
        EXPECT_EQ(item.checked(), i == 5) << i;
    }
    plat::destroyMenu(menu);
    // The right name at another position checks nothing but "None".
    const std::int32_t six = 6;
    menu = BuildDeviceMenu(plat::kCategoryVideoInput, "Dev 05", &six);
    EXPECT_TRUE(plat::menuItems(menu)[0].checked());
    plat::destroyMenu(menu);

    char field[128] = "Dev 01";
    std::int32_t position = 1;
    // The offset from kDeviceMenuNone selects the device: 31 writes "Dev 31" and position 31, and
    // 0 empties the name and the position. Offset 32 is past the last device and is refused.
    EXPECT_TRUE(ApplyDeviceChoice(plat::kCategoryVideoInput, kDeviceMenuNone + 31, field, sizeof field, &position));
    EXPECT_STREQ(field, "Dev 31");
    EXPECT_EQ(position, 31);
    EXPECT_TRUE(ApplyDeviceChoice(plat::kCategoryVideoInput, kDeviceMenuNone, field, sizeof field, &position));
    EXPECT_STREQ(field, "");
    EXPECT_EQ(position, 0);
    EXPECT_FALSE(ApplyDeviceChoice(plat::kCategoryVideoInput, kDeviceMenuNone + 32, field, sizeof field, &position));
}

// A 300-character name must end up as 127 characters and a terminator in the 128-byte field. The
// field is filled with '#' first, so a missing terminator would show. The position pointer may be
// null.
TEST_F(GraphServices, ALongFriendlyNameIsCutToItsField) {
    plat::setOwnDevicesHidden(plat::kCategoryVideoCompressor, true);
    plat::addExtraDevice(plat::kCategoryVideoCompressor, {std::string(300, 'x'), nullptr});
    char field[128];
    std::memset(field, '#', sizeof field);
    ASSERT_TRUE(ApplyDeviceChoice(plat::kCategoryVideoCompressor, kDeviceMenuNone + 1, field, sizeof field, nullptr));
    EXPECT_EQ(std::string(field), std::string(127, 'x'));
}

TEST_F(GraphServices, CompressionNames) {
    struct Case {
        std::uint32_t code;
        const char* name;
    };
    // Codes are either small numbers or four-character codes, and both kinds have a fallback:
    // 'H264' and 3 give "Unknown Format".
    const Case cases[] = {{1, "Mpeg 1 Format"},
                          {4, "Mpeg 4 Format"},
                          {260, "Tga Format"},
                          {plat::fourCC('d', 'v', 's', 'd'), "Standard DV Format"},
                          {plat::fourCC('i', 'v', '5', '0'), "Intel Indeo 5 Format"},
                          {plat::fourCC('m', 'j', 'p', 'g'), "Motion Jpeg Format"},
                          {plat::fourCC('H', '2', '6', '4'), "Unknown Format"},
                          {3, "Unknown Format"}};
    for (const Case& c : cases) EXPECT_EQ(GetCompressionName(c.code), c.name) << c.code;
}

// The list has one line per filter in the order of adding, and the unnamed filter 7 appears as
// "DirectDraw Surface". The 120 lines come to 6813 characters, so a text cut at a shorter length
// would fail the comparison.
TEST_F(GraphServices, FilterListNamesEveryFilter) {
    EXPECT_EQ(GraphFilterListText(nullptr), "No Active Graph");
    std::vector<vmtest::SinkLog> logs(120);
    std::string expected;
    for (int i = 0; i < 120; ++i) {
        plat::FilterBase* f = vmtest::NewRecordingSink(&logs[std::size_t(i)]);
        const std::string name = i == 7 ? "" : "Filter number " + std::to_string(i) + std::string(40, '-');
        ASSERT_EQ(graph->addFilter(f, plat::widen(name)), plat::kHrOk);
        f->release();
        expected += (name.empty() ? "DirectDraw Surface" : name) + "\n";
    }
    EXPECT_EQ(GraphFilterListText(graph), expected);
    EXPECT_NE(FindUnnamedFilter(graph), nullptr);
}

// Each clip is probed twice, first at its file source and then behind the splitter joined to it,
// because the streams inside the container only show up there. The dvavi clip, for example,
// reports dv and audio only behind the splitter.
TEST_F(GraphServices, StreamKindsOfGeneratedClips) {
    ZV_NEEDS_FFMPEG();
    struct Case {
        const char* key;
        StreamKinds atSource;
        const char* splitter;  // joined to the source directly, "" for none
        StreamKinds behind;
    };
    const Case cases[] = {
        {"avi", {0, 0, 1, 0}, "avi", {0, 0, 1, 1}},
        {"dvavi", {0, 0, 1, 0}, "avi", {0, 1, 1, 1}},
        {"mpeg1", {0, 0, 2, 0}, "mpeg1", {0, 0, 1, 1}},
        {"mpeg2", {0, 0, 3, 0}, "any", {0, 0, 1, 1}},
        {"mov", {0, 0, 4, 0}, "qt", {0, 0, 1, 0}},
        {"mp4", {0, 0, 4, 0}, "any", {0, 0, 1, 0}},
        {"dv", {0, 0, 0, 0}, "qt", {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A new graph per clip keeps the filters of the previous clip out of the searches;
        // TearDown releases the last one.
        graph->release();
        ASSERT_EQ(CreateFilterGraph(&graph), 0);
        plat::BaseFilter* src = source(c.key);
        ASSERT_NE(src, nullptr);
        StreamKinds k;
        ProbeStreamKinds(src, k);
        EXPECT_EQ(k.interleaved, c.atSource.interleaved);
        EXPECT_EQ(k.dv, c.atSource.dv);
        EXPECT_EQ(k.container, c.atSource.container);
        EXPECT_EQ(k.audio, c.atSource.audio);
        const std::string s = c.splitter;
        // A key other than "avi", "mpeg1" or "qt" selects the general media splitter.
        const plat::Guid clsid = s == "avi" ? plat::kClsidAviSplitter
                                 : s == "mpeg1" ? plat::kClsidMpeg1Splitter
                                 : s == "qt" ? plat::kClsidQuickTimeParser
                                             : plat::kClsidMediaSplitter;
        plat::BaseFilter* split = nullptr;
        ASSERT_EQ(AddFilterByClsid(graph, clsid, "Splitter", &split), 0);
        ASSERT_EQ(ConnectPins(graph, plat::kMediaTypeAny, src, split), 0);
        // The same k is passed again, so the probe must overwrite what the source left in it: for
        // mpeg2 the 3 has to become a 1.
        ProbeStreamKinds(split, k);
        EXPECT_EQ(k.interleaved, c.behind.interleaved);
        EXPECT_EQ(k.dv, c.behind.dv);
        EXPECT_EQ(k.container, c.behind.container);
        EXPECT_EQ(k.audio, c.behind.audio);
        plat::BaseFilter* next = nullptr;
        EXPECT_EQ(FindDownstreamFilter(graph, plat::kMediaTypeAny, src, &next), 0);
        EXPECT_EQ(next, split);
    }
}

TEST_F(GraphServices, SplittersTakeOnlyTheirContainers) {
    ZV_NEEDS_FFMPEG();
    plat::BaseFilter* src = source("mp4");
    plat::BaseFilter* avi = nullptr;
    ASSERT_EQ(AddFilterByClsid(graph, plat::kClsidAviSplitter, "Avi Splitter Filter", &avi), 0);
    EXPECT_EQ(ConnectPins(graph, plat::kMediaTypeAny, src, avi), 1);
    // Bad input: a file the library cannot read makes no source.
    const std::string junk = (vmtest::MediaFixtureFolder() / "junk.avi").string();
    FILE* f = std::fopen(junk.c_str(), "wb");
    // The bytes follow a fixed pattern, 0x00, 0xEF, 0xDE and so on, so each run writes the same
    // file. Its name ends in .avi, so the content has to decide that it is refused.
    for (int i = 0; i < 5000; ++i) std::fputc((i * 7919) & 0xFF, f);
    std::fclose(f);
    plat::BaseFilter* none = nullptr;
    EXPECT_EQ(AddFileSource(graph, junk, &none), 1);
    EXPECT_EQ(none, nullptr);
}

}  // namespace
