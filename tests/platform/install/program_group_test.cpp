// The program-group service: command strings in, folders and desktop
// entries out under a data home of the test's own.
#include "platform/install/program_group.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/fs/paths.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so a missing entry shows up as a text
// mismatch in the caller.
std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ProgramGroups : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("zv_groups_" + std::to_string(getpid()));
        // A run that died before TearDown may have left a folder under the same process id, and
        // its files would upset the checks on what was written.
        fs::remove_all(root);
        fs::create_directories(root / "data");
        // The space in this folder's name makes the tests show that paths with spaces survive the
        // command string and the entry.
        fs::create_directories(root / "My Apps");
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        // The service remembers the current group between commands, so a group left by an earlier
        // test must be forgotten before this one starts.
        plat::resetProgramGroupService();
    }
    void TearDown() override {
        unsetenv("XDG_DATA_HOME");
        plat::resetProgramGroupService();
        fs::remove_all(root);
    }
    // Only the name is turned into the program's form; the file need not exist, which the
    // ZunVorkel.exe case relies on.
    std::string programPath(const std::string& name) {
        return plat::programPathFromHostPath((root / "My Apps" / name).string());
    }
    fs::path root;
};

TEST_F(ProgramGroups, GroupsAreFoldersAndItemsAreDesktopEntries) {
    std::ofstream(root / "My Apps" / "ZunVorkel") << "#";
    std::ofstream(root / "My Apps" / "Tool.exe") << "#";
    // One string may carry several bracketed commands, and 0 reports that they succeeded.
    ASSERT_EQ(plat::executeProgramGroupCommand("[CreateGroup(JUX Tools)][ShowGroup(JUX Tools,1)]"), 0);
    const fs::path group = root / "data" / "applications" / "JUX Tools";
    EXPECT_TRUE(fs::is_directory(group));

    struct Case {
        std::string command;
        const char* entry;
        std::string program;  // the Linux path the entry runs
    } cases[] = {
        // Only the Linux program exists: the ".exe" name stands for it.
        {"[AddItem(\"" + programPath("ZunVorkel.exe") + "\",ZunVorkel)]", "ZunVorkel.desktop",
         (root / "My Apps" / "ZunVorkel").string()},
        // The named file exists as it is; no name given takes the file's.
        {"[AddItem(\"" + programPath("Tool.exe") + "\")]", "Tool.desktop", (root / "My Apps" / "Tool.exe").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // No group is named here: the item goes into the one created above, which is still
        // current.
        ASSERT_EQ(plat::executeProgramGroupCommand(c.command), 0);
        const std::string text = readText(group / c.entry);
        const std::string name = std::string(c.entry).substr(0, std::string(c.entry).find('.'));
        // This ties the file to the text builder; the line checks below hold even if the builder
        // itself changes.
        EXPECT_EQ(text, plat::desktopEntryText(name, c.program));
        EXPECT_NE(text.find("Type=Application\n"), std::string::npos);
        EXPECT_NE(text.find("Exec=\"" + c.program + "\"\n"), std::string::npos) << text;
        EXPECT_NE(text.find("Path=" + (root / "My Apps").string() + "\n"), std::string::npos) << text;
    }
    EXPECT_FALSE(fs::exists(group / "ZunVorkel.desktop.zvtmp"));
}

TEST_F(ProgramGroups, ExecQuotesAndEscapesAsDesktopEntriesRequire) {
    // Two layers of escaping meet in Exec. Quoting puts a backslash before each quote, dollar and
    // backslash, then the string rule doubles the backslashes, so one backslash ends as four and a
    // quote gains two. The percent sign is doubled because a single one starts a field code. Path
    // gets no quotes and drops the last component.
    EXPECT_EQ(plat::desktopEntryText("A\\B", "/opt/my \"odd\" $dir/100%\\x"),
              "[Desktop Entry]\nType=Application\nName=A\\\\B\n"
              "Exec=\"/opt/my \\\\\"odd\\\\\" \\\\$dir/100%%\\\\\\\\x\"\n"
              "Path=/opt/my \"odd\" $dir\n");
}

TEST_F(ProgramGroups, MalformedOrEscapingCommandsFailAndWriteNothing) {
    const char* cases[] = {
        "",
        "CreateGroup(A)",
        "[CreateGroup(A)",
        "[CreateGroup A]",
        "[Reboot(now)]",
        "[AddItem(\"Z:\\bin\\sh\",Shell)]",  // no group made yet
        "[CreateGroup(..)]",
        "[CreateGroup(../../escape)]",
        "[CreateGroup(a/b)]",
        "[CreateGroup()]",
        "[CreateGroup(A)][ShowGroup(B,1)]",
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        // Without the reset, a group made by one case could stay current and let the AddItem case
        // succeed.
        plat::resetProgramGroupService();
        EXPECT_EQ(plat::executeProgramGroupCommand(c), 1);
    }
    // The last case names a valid group before its failing command, so folder A may exist;
    // removing an absent folder is no error.
    fs::remove_all(root / "data" / "applications" / "A");
    ASSERT_EQ(plat::executeProgramGroupCommand("[CreateGroup(G)]"), 0);
    // A group is current now, so these fail on their own text. From G, the name ../../escape would
    // land directly in data, where the walk below would find it.
    const char* items[] = {
        "[AddItem(\"Z:\\bin\\sh\",../../escape)]",
        "[AddItem(\"Z:\\bin\\sh\",a/b)]",
        "[AddItem(\"Z:\\bin\\sh\",..)]",
        "[AddItem(\"Z:\\bin\\sh)]",
    };
    for (const char* c : items) {
        SCOPED_TRACE(c);
        EXPECT_EQ(plat::executeProgramGroupCommand(c), 1);
    }
    // Only the folders the good commands made are there.
    std::vector<std::string> made;
    for (const auto& e : fs::recursive_directory_iterator(root / "data"))
        made.push_back(fs::relative(e.path(), root / "data").string());
    // Each level should hold a single entry, so the order of the walk is fixed and a stray file
    // makes the list longer.
    EXPECT_EQ(made, (std::vector<std::string>{"applications", "applications/G"}));
}

}  // namespace
