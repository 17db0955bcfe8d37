// Automation preset records that name no parameter: the mix indexes its
// tables by an entry's param, so such records never reach a list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "mixer/automation_presets.h"
#include "platform/fs/paths.h"
#include "tests/mixer/automation_fixture.h"

namespace {

using P = AutomationFixture::Point;
constexpr std::int32_t kFader = 106, kPan = 104;

// Each test gets its own temporary folder, made after the shared fixture is set up and removed
// before that fixture is torn down.
class AutomationPresetRecords : public AutomationFixture {
protected:
    void SetUp() override {
        AutomationFixture::SetUp();
        // mkdtemp overwrites the trailing X characters with the name it chose, so the pattern has
        // to be a writable array and not a pointer to a literal.
        char pattern[] = "/tmp/zvpresetrecXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        AutomationFixture::TearDown();
    }
    // Writes through the host path but returns the program's form of it, which is what the insert
    // call takes. The stream closes when the function returns, so the bytes are in the file before
    // the caller opens it.
    std::string write(const std::vector<std::uint8_t>& bytes) const {
        std::ofstream out(folder + "/case.aut", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return plat::programPathFromHostPath(folder + "/case.aut");
    }
    std::string folder;
};

// The entry arrives by value, so the caller's good and later entries keep their real parameter for
// other cases.
AutomationEntry With(AutomationEntry e, std::int32_t param) {
    e.param = param;
    return e;
}

TEST_F(AutomationPresetRecords, RecordsNamingNoParameterAreLeftOutAndAPresetOfNoneIsRefused) {
    const AutomationEntry good = Entry(0, kFader, 100), later = Entry(20, kFader, 200);
    const std::string badFormat = "Incorrect File Format!\nPossibly A Newer EDL Version.";
    struct Case {
        const char* what;
        std::vector<AutomationEntry> records;
        // An accepted case lists only the entries added behind the pan entry at 7; a refused case
        // lists the whole row as it must remain.
        std::vector<P> after;  // row 1's list at cursor 1000, or empty with the message
        std::string message;
    } cases[] = {
        {"a param past the table", {good, Entry(10, 500, 5), later}, {{1000, kFader, 100}, {1020, kFader, 200}}, ""},
        {"the first param past the table", {good, Entry(10, kPluginAutomationParam + 1, 5)}, {{1000, kFader, 100}}, ""},
        {"a negative param", {good, Entry(10, -1, 5)}, {{1000, kFader, 100}}, ""},
        {"the plug-in param is kept", {good, Entry(10, kPluginAutomationParam, 5)},
         {{1000, kFader, 100}, {1010, kPluginAutomationParam, 5}}, ""},
        {"nothing but damage", {With(good, 0x7FFFFFFF), With(later, std::int32_t(0x80000000))}, {{7, kPan, 9}},
         badFormat},
    };
    hotTrack.hotRow = 1;
    // Record positions count from the cursor, so 0, 10 and 20 become 1000, 1010 and 1020. When the
    // record at 10 is left out, the one at 20 still lands on 1020: the gap is not closed.
    mtCursor.cursor = 1000;
    for (const Case& c : cases) {
        // This entry is there before every insert, so the test can tell a row that was added to
        // from one that was replaced or cleared.
        Put(1, {Entry(7, kPan, 9)});
        const std::string path = write(BuildAutomationPreset(kChannelInput, c.records));
        // One usable record is enough for a result of 0; the insert returns 1 only in the case
        // where no record is left.
        EXPECT_EQ(InsertAutomationPreset(path.c_str()), c.message.empty() ? 0 : 1) << c.what;
        const auto shown = messages();
        if (c.message.empty()) {
            EXPECT_TRUE(shown.empty()) << c.what;
            std::vector<P> expected{{7, kPan, 9}};
            expected.insert(expected.end(), c.after.begin(), c.after.end());
            EXPECT_EQ(Points(1), expected) << c.what;
        } else {
            EXPECT_EQ(shown, std::vector<std::string>{c.message}) << c.what;
            EXPECT_EQ(Points(1), c.after) << c.what;
        }
        EXPECT_TRUE(EndMarkerAt(1)) << c.what;
    }
}

}  // namespace
