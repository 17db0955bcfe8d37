// Shared memory seen through a second open and across a process; command
// lines split by our own rules and handed to the started program without a
// shell; exit codes, waits and termination of started programs.
#include "platform/ipc/process.h"
#include "platform/ipc/shared_memory.h"
#include "platform/ipc/window_messages.h"

#include "platform/base/errors.h"
#include "platform/base/handles.h"
#include "platform/base/sync.h"
#include "platform/fs/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

using namespace plat;

// Names are visible to other processes, so the process id keeps two test runs at the same time
// from sharing a block.
std::string uniqueName(const char* what) { return std::string("ZvTest") + what + std::to_string(::getpid()); }

TEST(SharedMemory, SecondOpenSeesTheSameBytes) {
    const std::string name = uniqueName("Shared");
    SharedMemoryH made = createSharedMemory(name, 4096);
    ASSERT_NE(made, kNoHandle);
    EXPECT_EQ(getLastError(), kErrorSuccess);
    SharedMemoryH opened = openSharedMemory(name, true);
    ASSERT_NE(opened, kNoHandle);
    EXPECT_EQ(sharedMemorySize(opened), 4096u);

    // The block is mapped once through each handle, so a write through one view and a read through
    // the other shows that both reach the same memory.
    auto* a = static_cast<std::uint8_t*>(mapSharedMemory(made, true));
    auto* b = static_cast<std::uint8_t*>(mapSharedMemory(opened, true));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b[4095], 0) << "a new block is zero-filled";
    std::memcpy(a + 288, "\x11\x22\x33\x44", 4);
    EXPECT_EQ(std::memcmp(b + 288, "\x11\x22\x33\x44", 4), 0);

    // Creating a name that exists still returns a usable handle. The last error is what tells the
    // caller that the block was already there, and the 16 asked for is ignored.
    SharedMemoryH again = createSharedMemory(name, 16);
    ASSERT_NE(again, kNoHandle);
    EXPECT_EQ(getLastError(), kErrorAlreadyExists);
    EXPECT_EQ(sharedMemorySize(again), 4096u) << "the first size stands";

    // The name lasts while any handle or view of the block does.
    EXPECT_TRUE(closeHandle(made));
    EXPECT_TRUE(closeHandle(again));
    EXPECT_TRUE(closeHandle(opened));
    // All three handles are closed by now, so this open can succeed only because the views a and b
    // remain. The new handle is closed again before the views go, leaving nothing to hold the name
    // for the final check.
    SharedMemoryH still = openSharedMemory(name, false);
    EXPECT_NE(still, kNoHandle) << "views keep it";
    closeHandle(still);
    EXPECT_TRUE(unmapSharedMemory(a));
    EXPECT_TRUE(unmapSharedMemory(b));
    EXPECT_EQ(openSharedMemory(name, true), kNoHandle);
    EXPECT_EQ(getLastError(), kErrorFileNotFound);
}

TEST(SharedMemory, AScopeKeepsItsNamesApartFromEveryoneElses) {
    const std::string name = uniqueName("Scoped");
    // The scope applies to the create and open calls that follow; a handle already obtained stays
    // usable after the scope changes.
    setSharedMemoryScope("scope-a");
    SharedMemoryH scoped = createSharedMemory(name, 64);
    ASSERT_NE(scoped, kNoHandle);
    setSharedMemoryScope("");
    EXPECT_EQ(openSharedMemory(name, true), kNoHandle) << "not seen outside its scope";
    SharedMemoryH plain = createSharedMemory(name, 128);
    ASSERT_NE(plain, kNoHandle);
    // Success here, not the already-exists code, shows that the first block was not found under
    // the same name.
    EXPECT_EQ(getLastError(), kErrorSuccess) << "a block of its own";
    setSharedMemoryScope("scope-a");
    SharedMemoryH again = openSharedMemory(name, true);
    ASSERT_NE(again, kNoHandle);
    // The two blocks differ in size, so 64 rather than 128 tells which one was opened.
    EXPECT_EQ(sharedMemorySize(again), 64u);
    // The scope outlasts this test body, so it is put back for the tests that run later in the
    // same process.
    setSharedMemoryScope("");
    for (SharedMemoryH h : {scoped, plain, again}) closeHandle(h);
}

TEST(RegisteredMessage, SameNameGivesTheSameIdOnEveryThread) {
    const std::uint32_t id = registerWindowMessage("ZunFxExecuteFunction");
    std::uint32_t fromOtherThread = 0;
    // The other thread registers the name in lower case, so equal ids also show that case does not
    // matter. The join comes before the result is read, so there is no race on it.
    std::thread([&] { fromOtherThread = registerWindowMessage("zunfxexecutefunction"); }).join();
    // Ids must lie in 0xC000 to 0xFFFF, the range Windows keeps for registered messages; 0 is left
    // to mean failure.
    EXPECT_GE(id, 0xC000u);
    EXPECT_LE(id, 0xFFFFu);
    EXPECT_EQ(fromOtherThread, id);
    EXPECT_NE(registerWindowMessage("QdvExecuteFunction"), id);
    EXPECT_EQ(registerWindowMessage(""), 0u);
}

TEST(SharedMemory, BadInputGivesItsCode) {
    const std::string name = uniqueName("ReadOnly");
    SharedMemoryH made = createSharedMemory(name, 64);
    ASSERT_NE(made, kNoHandle);
    SharedMemoryH readOnly = openSharedMemory(name, false);
    ASSERT_NE(readOnly, kNoHandle);
    // A readable address that was never returned by a mapping call.
    int notAView = 0;
    struct Case {
        const char* what;
        bool failed;
        std::uint32_t error;
    };
    // The argument, and so the call under test, is evaluated before the body runs, which makes
    // getLastError report that very call. Entries of a braced list are evaluated in order, so each
    // case captures its code before the next call can replace it.
    auto check = [](bool failed) { return Case{nullptr, failed, getLastError()}; };
    Case cases[] = {
        check(openSharedMemory(uniqueName("NobodyMadeThis"), true) == kNoHandle),
        check(openSharedMemory("", false) == kNoHandle),
        check(createSharedMemory(uniqueName("Empty"), 0) == kNoHandle),
        check(mapSharedMemory(0x00FEDCBA, true) == nullptr),
        check(!unmapSharedMemory(&notAView)),
    };
    // Matched to the cases by index, so a case added above needs its row here at the same place.
    const std::pair<const char*, std::uint32_t> expected[] = {
        {"a name nobody created", kErrorFileNotFound},
        {"no name", kErrorFileNotFound},
        {"a block of no bytes", kErrorInvalidParameter},
        {"a handle that is no block", kErrorInvalidHandle},
        {"an address that is no view", kErrorInvalidParameter},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_TRUE(cases[i].failed) << expected[i].first;
        EXPECT_EQ(cases[i].error, expected[i].second) << expected[i].first;
    }
    // Opening without write access still allows a view for reading.
    EXPECT_NE(mapSharedMemory(readOnly, false), nullptr);
    closeHandle(readOnly);
    closeHandle(made);
}

TEST(CommandLine, SplitsByOurOwnRules) {
    struct Case {
        const char* line;
        std::vector<std::string> args;
    };
    // In an argument, backslashes count as escapes only right before a quote: two become one and
    // the quote then opens or closes, three become one backslash and a literal quote. Elsewhere
    // they stand, as in C:\dir\. The program name is different: its backslash before the closing
    // quote stays as it is. A doubled quote inside quotes gives one quote, and an empty pair gives
    // an empty argument.
    const Case cases[] = {
        {"C:\\WINDOWS\\system32\\write.exe \"C:\\Prog\\ZunVorkelInfo.rtf\"",
         {"C:\\WINDOWS\\system32\\write.exe", "C:\\Prog\\ZunVorkelInfo.rtf"}},
        {"\"C:\\Program Files\\x.exe\" a  b\t c", {"C:\\Program Files\\x.exe", "a", "b", "c"}},
        {"\"C:\\Folder\\\" next", {"C:\\Folder\\", "next"}},
        {"p \"a b\"c d", {"p", "a bc", "d"}},
        {"p a\\\"b", {"p", "a\"b"}},
        {"p a\\\\\"b c\"", {"p", "a\\b c"}},
        {"p a\\\\\\\"b", {"p", "a\\\"b"}},
        {"p C:\\dir\\ x", {"p", "C:\\dir\\", "x"}},
        {"p \"say \"\"hi\"\"\"", {"p", "say \"hi\""}},
        {"p \"\" end", {"p", "", "end"}},
        {"p \"unclosed arg", {"p", "unclosed arg"}},
        {"   ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(splitCommandLine(c.line), c.args) << c.line;
}

// The parent test sets this variable to the block's name; its absence is how the child test knows
// it was run by itself.
constexpr char kChildShm[] = "ZV_IPC_TEST_CHILD_SHM";

// Run by the test below as a started program: writes its own arguments into
// the shared memory named in the environment. Skipped when run by itself.
TEST(ProcessChild, WritesItsArgumentsIntoSharedMemory) {
    const char* name = std::getenv(kChildShm);
    if (!name) GTEST_SKIP() << "only meaningful when started by StartsMappedProgramWithArgumentsUntouched";
    SharedMemoryH h = openSharedMemory(name, true);
    ASSERT_NE(h, kNoHandle);
    auto* view = static_cast<char*>(mapSharedMemory(h, true));
    ASSERT_NE(view, nullptr);
    std::string all;
    for (const std::string& a : ::testing::internal::GetArgvs())
        if (a.rfind("--gtest", 0) != 0) all += a + '\n';
    // The text up to the first newline is the program's own path and is skipped. Copying at most
    // size - 1 bytes leaves the last byte of the zero-filled block untouched, so the parent can
    // read a terminated string.
    std::strncpy(view, all.c_str() + all.find('\n') + 1, sharedMemorySize(h) - 1);
    unmapSharedMemory(view);
    closeHandle(h);
}

TEST(Process, StartsMappedProgramWithArgumentsUntouched) {
    ProcessInfo info;
    // This must come before the mapping below, since it checks the failure for a program that has
    // none.
    EXPECT_FALSE(createProcess("hh.exe \"C:\\Prog\\ZunVorkel.chm\"", 0, info)) << "nothing mapped: cannot start";
    EXPECT_EQ(getLastError(), kErrorFileNotFound);

    const std::string name = uniqueName("ChildArgs");
    SharedMemoryH h = createSharedMemory(name, 4096);
    ASSERT_NE(h, kNoHandle);
    ::setenv(kChildShm, name.c_str(), 1);
    // The mapped program is this test binary itself, filtered to the child test. The name is given
    // in capitals while the command line uses C:\WINDOWS\hh.exe, so the lookup has to ignore both
    // case and folder.
    setProgramCommand("HH.EXE", "\"" + std::filesystem::read_symlink("/proc/self/exe").string() +
                                    "\" --gtest_filter=ProcessChild.*");
    const std::string tmp = programPathFromHostPath("/tmp");
    // A shell would run $(echo no), split at the semicolon and expand the star. The line splits at
    // the space inside the parentheses instead, and the rest must arrive as typed.
    ASSERT_TRUE(createProcess("C:\\WINDOWS\\hh.exe \"" + tmp + "\\x.chm::/topic.htm\" $(echo no) 'a;b' \"two words\" *",
                              0, info));
    ::unsetenv(kChildShm);
    setProgramCommand("hh.exe", "");
    // The child writes the block before it exits, so the wait has to succeed before the view is
    // read.
    ASSERT_EQ(waitForObject(info.process, 20000), kWaitObject0);
    // Starting from 1 makes a call that reports success without storing a code visible.
    std::uint32_t code = 1;
    EXPECT_TRUE(getExitCodeProcess(info.process, code));
    EXPECT_EQ(code, 0u);
    auto* view = static_cast<const char*>(mapSharedMemory(h, false));
    ASSERT_NE(view, nullptr);
    // The drive path arrives as the Linux path /tmp/x.chm with its ::/topic.htm tail kept, while
    // single quotes pass through because they do not group words under these rules.
    EXPECT_STREQ(view, "/tmp/x.chm::/topic.htm\n$(echo\nno)\n'a;b'\ntwo words\n*\n");
    unmapSharedMemory(view);
    closeHandle(info.process);
    closeHandle(h);
}

TEST(Process, ReportsExitCodesAndEndsOnRequest) {
    struct Case {
        const char* line;
        std::uint32_t code;
    };
    // The sh.exe line also covers a name with .exe that stands for a Linux program without it.
    const Case cases[] = {{"Z:\\bin\\true", 0}, {"Z:\\bin\\false", 1}, {"Z:\\bin\\sh.exe -c \"exit 9\"", 9}};
    for (const Case& c : cases) {
        ProcessInfo info;
        ASSERT_TRUE(createProcess(c.line, 1, info)) << c.line;
        EXPECT_EQ(waitForObject(info.process, 20000), kWaitObject0) << c.line;
        std::uint32_t code = 12345;
        EXPECT_TRUE(getExitCodeProcess(info.process, code));
        EXPECT_EQ(code, c.code) << c.line;
        EXPECT_FALSE(processIsRunning(info.processId));
        closeHandle(info.process);
    }

    ProcessInfo sleeper;
    ASSERT_TRUE(createProcess("Z:\\bin\\sleep 30", 1, sleeper));
    EXPECT_TRUE(processIsRunning(sleeper.processId));
    // A timeout of 0 asks for the state without blocking, so a running program gives kWaitTimeout
    // at once.
    EXPECT_EQ(waitForObject(sleeper.process, 0), kWaitTimeout);
    std::uint32_t code = 0;
    EXPECT_TRUE(getExitCodeProcess(sleeper.process, code));
    EXPECT_EQ(code, kStillActive);
    EXPECT_TRUE(terminateProcess(sleeper.process, 7));
    // The exit code is read after this wait, because a program just told to end may still be
    // running for a moment.
    EXPECT_EQ(waitForObject(sleeper.process, 20000), kWaitObject0);
    EXPECT_TRUE(getExitCodeProcess(sleeper.process, code));
    EXPECT_EQ(code, 7u);
    EXPECT_FALSE(terminateProcess(sleeper.process, 8)) << "an ended program cannot be ended again";
    closeHandle(sleeper.process);

    ProcessInfo none;
    EXPECT_FALSE(createProcess("Z:\\no\\such\\program.exe arg", 1, none));
    EXPECT_EQ(getLastError(), kErrorFileNotFound);
    // A failed start leaves no handle behind, so there is nothing to close.
    EXPECT_EQ(none.process, kNoHandle);
}

}  // namespace
