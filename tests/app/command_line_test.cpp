// The command-line grammar: which token is the preferences file, which are
// the F-key files, and when "/p" starts play.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/command_line.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/program_folders.h"
#include "app/program_resources.h"
#include "platform/base/time.h"
#include "platform/dialogs/dialog_answers.h"
#include "platform/testing/testing.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"

// The play switch's two steps, built behind the start-up's command-line header.
std::int32_t CommandLineHasPlaySwitch();
void SchedulePlayAfterLoad();

namespace {

// The parsers take no argument; they read textBuffer. Clearing it first and copying at most one
// byte less than its size keeps it zero-terminated, so a longer line is cut.
void setCommandLine(const std::string& line) {
    std::memset(textBuffer, 0, sizeof textBuffer);
    std::strncpy(textBuffer, line.c_str(), sizeof textBuffer - 1);
}

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        // One folder ends in a backslash and the other does not, yet the expected paths have
        // exactly one before the file name, so both forms of joining are covered.
        std::strcpy(prefsFileFolder, "C:\\ZV\\Configuration\\");
        std::strcpy(fkeyFileFolder, "C:\\ZV\\Keys");
        // Drops requests left by earlier tests, so the later checks count only this test's
        // dialogs.
        plat::takeDialogRequests();
    }
    void TearDown() override { setCommandLine(""); }
};

TEST_F(CommandLine, PreferencesAndFKeyNames) {
    struct Case {
        std::string line;
        const char* prefs;
        const char* fkey;
        const char* altFkey;
        const char* thirdFkey;
    };
    // In the second row the first .prf wins, the third F-key name stays without its folder, and
    // the fourth is dropped. Other rows show that the ending ignores case, may run on as in
    // ".prfx", and that a name with its own drive or share is kept as written.
    const Case cases[] = {
        {"mix.prf", "C:\\ZV\\Configuration\\mix.prf", "", "", ""},
        {"a.fky b.FKY c.fky d.fky x.prf y.prf", "C:\\ZV\\Configuration\\x.prf", "C:\\ZV\\Keys\\a.fky",
         "C:\\ZV\\Keys\\b.FKY", "c.fky"},
        {"\"my mix.prfx\" song.edl", "C:\\ZV\\Configuration\\my mix.prfx", "", "", ""},
        {"D:\\Sets\\live.prf Z:\\home\\ann\\keys.fky", "D:\\Sets\\live.prf", "Z:\\home\\ann\\keys.fky", "", ""},
        {"\\\\desk\\cfg\\a.prf", "\\\\desk\\cfg\\a.prf", "", "", ""},
        {"prf fky .pr", "", "", "", ""},
        {"  two   blanks.fky  ", "", "C:\\ZV\\Keys\\blanks.fky", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        setCommandLine(c.line);
        // The result fields are not cleared between cases, so a parser must empty what it does not
        // find: the third case expects no F-key names right after the second filled all three.
        ParseCommandLinePrefs();
        ParseCommandLineFKeys();
        EXPECT_STREQ(commandLinePrefsFile, c.prefs);
        EXPECT_STREQ(commandLineFKeyFile, c.fkey);
        EXPECT_STREQ(commandLineAltFKeyFile, c.altFkey);
        EXPECT_STREQ(commandLineThirdFKeyFile, c.thirdFkey);
    }
    EXPECT_TRUE(plat::takeDialogRequests().empty());
}

TEST_F(CommandLine, OverLongNameIsRefusedWithAMessage) {
    // 250 letters fit the command line but not the folder and the name.
    setCommandLine("\"" + std::string(246, 'k') + ".prf\"");
    // The old value shows that a refusal empties the name instead of leaving the last one.
    std::strcpy(commandLinePrefsFile, "stale");
    ParseCommandLinePrefs();
    EXPECT_STREQ(commandLinePrefsFile, "");
    const auto asked = plat::takeDialogRequests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "WARNING!");
    EXPECT_EQ(asked[0].text, "Command Line File Name Too Long!");
}

int playRequests = 0;

plat::LResult plainProc(plat::WindowH w, std::uint32_t m, plat::WParam wp, plat::LParam lp) {
    // Counts the request only with these exact parameters; each message, counted or not, still
    // goes to the default procedure.
    if (m == MsgPlayRequest && wp == 0 && lp == 20) ++playRequests;
    return plat::defWindowProc(w, m, wp, lp);
}

// MultiTrack play requests the main window received since the last call.
int takePlayRequests() {
    int n = playRequests;
    playRequests = 0;
    return n;
}

TEST_F(CommandLine, PlaySwitchIsItsOwnToken) {
    struct Case {
        const char* line;
        std::int32_t play;
    };
    // The switch counts before or after the session and in either case, but not as part of a
    // longer token or inside quotes.
    const Case cases[] = {
        {"song.edl /p", 1}, {"/P song.edl", 1}, {"song.edl /px", 0}, {"song.edl a/p", 0},
        {"\"x /p.edl\"", 0}, {"song.edl", 0},
    };
    for (const Case& c : cases) {
        setCommandLine(c.line);
        EXPECT_EQ(CommandLineHasPlaySwitch(), c.play) << c.line;
    }
}

TEST_F(CommandLine, PlayIsRequestedOnceASecondAfterTheSession) {
    plat::WindowClass wc;
    wc.className = "CMDLINE_TEST_MAIN";
    wc.proc = plainProc;
    plat::registerClass(wc);
    mainHwnd = plat::createWindow(0, "CMDLINE_TEST_MAIN", "", plat::kStylePopup, 0, 0, 10, 10, 0, 0, 0, nullptr);
    // Moves the tick count on, lets due messages run, then takes the count, so each call reports
    // its own step only.
    auto playsAfter = [](std::uint32_t ms) {
        plat::shiftTickCountForTest(ms);
        plat::testing::pumpUntilIdle();
        return takePlayRequests();
    };
    SchedulePlayAfterLoad();
    EXPECT_EQ(playsAfter(980), 0);  // the real clock moves a little too
    // 980 + 40 passes the 1000 ms mark; stopping at 980 first leaves 20 ms for the real clock.
    EXPECT_EQ(playsAfter(40), 1);
    // Five more seconds bring nothing, so the request does not repeat.
    EXPECT_EQ(playsAfter(5000), 0);

    // A session that cannot be read cancels the switch.
    setCommandLine("missing-session.edl /p");
    OpenCommandLineFiles();
    EXPECT_EQ(playsAfter(1000), 0);
    plat::destroyWindow(mainHwnd);
    mainHwnd = 0;
}

}  // namespace
