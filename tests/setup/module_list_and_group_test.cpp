// The effect-module list gains the script's missing lines, and the program
// group step makes its desktop entries or refuses names it cannot carry.
#include <cstring>

#include "tests/setup/setup_fixture.h"

namespace setuptest {
namespace {

class ModuleList : public SetupTest {
protected:
    // LoadSetupIni leaves pointers into buffer, which goes away with the fixture; cleared here,
    // they cannot reach a later test.
    void TearDown() override {
        scriptBuffer = nullptr;
        scriptEnd = scriptCursor = nullptr;
        SetupTest::TearDown();
    }
    std::vector<char> buffer;
};

TEST_F(ModuleList, MissingLinesAreAppendedToTheFirstListFileFound) {
    struct Case {
        const char* name;
        std::vector<std::string> updates;
        std::vector<std::pair<std::string, std::string>> files;  // relative path, text before
        // The result is 1 only when there is a line to add and no list file to take it; an empty
        // update list gives 0 without one.
        std::int32_t result;
        std::vector<std::pair<std::string, std::string>> after;
    } cases[] = {
        {"a line in another case stays, a new one is appended",
         {"fxmod.dll", "New.dll"},
         {{"Native_PlugIns/ZunVorkelFX_Native.ini", "a.dll\r\nFxMod.DLL\r\n"}},
         0,
         {{"Native_PlugIns/ZunVorkelFX_Native.ini", "a.dll\r\nFxMod.DLL\r\nNew.dll\r\n"}}},
        {"a last line without its line end gets one first",
         {"b.dll"},
         {{"Native_PlugIns/ZunVorkelFX_Native.ini", "a.dll"}},
         0,
         {{"Native_PlugIns/ZunVorkelFX_Native.ini", "a.dll\r\nb.dll\r\n"}}},
        {"bare LF lines match too",
         {"B.DLL"},
         {{"Native_PlugIns/ZunVorkelFX_Native.ini", "a.dll\nb.dll\n"}},
         0,
         {{"Native_PlugIns/ZunVorkelFX_Native.ini", "a.dll\nb.dll\n"}}},
        {"the older list file comes first",
         {"c.dll"},
         {{"Zun32FX.ini", "a.dll\r\n"}, {"Native_PlugIns/ZunVorkelFX_Native.ini", "b.dll\r\n"}},
         0,
         {{"Zun32FX.ini", "a.dll\r\nc.dll\r\n"}, {"Native_PlugIns/ZunVorkelFX_Native.ini", "b.dll\r\n"}}},
        {"no list file", {"c.dll"}, {}, 1, {}},
        {"nothing to add needs no list file", {}, {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied, because only the first list file found is updated: a Zun32FX.ini left by an
        // earlier case would take the lines.
        fs::remove_all(target);
        // The folder exists in each case, so "no list file" is about the missing file and not
        // about a missing folder.
        fs::create_directories(target / "Native_PlugIns");
        for (const auto& [path, text] : c.files) writeText(target / path, text);
        Script s;
        s.fxIniUpdate = c.updates;
        writeScript(s);
        buffer.assign(kScriptBufferSize + 1, 0);
        scriptBuffer = buffer.data();
        ASSERT_EQ(LoadSetupIni(), 0);
        // UpdateFxIniFile is called directly, so the folder a full run would have set is written
        // here, with the backslash at its end.
        std::snprintf(programDirectory, kPathSize, "%s\\", programPath(target).c_str());
        EXPECT_EQ(UpdateFxIniFile(), c.result);
        // The update hands the script back with its cursor at the start, so a later step can read
        // it from the top.
        EXPECT_EQ(scriptCursor, scriptBuffer);
        // Whole files are compared, so an untouched second list shows too: with Zun32FX.ini
        // present, ZunVorkelFX_Native.ini still has only b.dll.
        for (const auto& [path, text] : c.after) EXPECT_EQ(readText(target / path), text) << path;
        for (const auto& e : fs::recursive_directory_iterator(target))
            EXPECT_EQ(e.path().string().find(".zvtmp"), std::string::npos) << e.path();
    }
}

using ProgramGroupStep = SetupTest;

TEST_F(ProgramGroupStep, TheGroupIsMadeOrRefusedWithItsText) {
    struct Case {
        const char* name;
        std::string groupName;
        std::vector<std::string> icons;
        std::vector<std::string> boxes;
        std::vector<std::string> steps;
        // Folders count as well as files: when an item is refused, the group made before it stays,
        // so "JUX" alone remains.
        std::vector<std::string> entries;  // under applications/
    } cases[] = {
        {"an item in the program folder", "JUX Audio", {"ZunVorkel.exe\",ZunVorkel"}, {},
         {"welcome", "group", "complete"}, {"JUX Audio", "JUX Audio/ZunVorkel.desktop"}},
        {"no group name skips the step", "", {"ZunVorkel.exe\",ZunVorkel"}, {}, {"welcome", "complete"}, {}},
        {"a group name with a slash", "JUX/Audio", {}, {"Error Creating Group"}, {"welcome", "group"}, {}},
        {"a group name with a bracket", "JUX]Audio", {}, {"Error Creating Group"}, {"welcome", "group"}, {}},
        {"an item name with a parenthesis", "JUX", {"ZunVorkel.exe\",Zun(Vorkel)"}, {"Error Creating Group Icon"},
         {"welcome", "group"}, {"JUX"}},
        {"an item above the program folder", "JUX", {"..\\..\\bin\\sh\",Shell"}, {"Error Creating Group Icon"},
         {"welcome", "group"}, {"JUX"}},
        {"a command past its block", "JUX", {std::string(240, 'x') + ".exe\",Long"}, {"Error Creating Group Icon"},
         {"welcome", "group"}, {"JUX"}},
    };
    // Through drive C the program folder is C:\JUX however long the temporary path is, so the case
    // with 240 letters is long by its name alone.
    plat::setDriveMapping('C', target.string());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root / "data");
        fs::remove_all(target / "JUX");
        Script s;
        // The path step drops out, which is why no expected list has "path".
        s.pathText = {};
        s.programDirectory = "0,C:\\JUX";
        s.sourceFiles = {"1 PROG.DAT"};
        s.destinationFiles = {"ZunVorkel.exe"};
        s.groupName = c.groupName;
        s.groupIcons = c.icons;
        writeScript(s);
        writeBytes(disk / "PROG.DAT", content(100, 1));
        plat::setCurrentFolder(programPath(disk));
        seen() = Seen{};
        pressEnterThroughSteps("");
        EXPECT_EQ(runSetup(), 0);
        EXPECT_EQ(seen().boxes, c.boxes);
        EXPECT_EQ(seen().steps, c.steps);
        std::vector<std::string> entries;
        // An iterator over a missing folder would throw, and in the cases without a group the
        // folder may not exist; entries then stays empty.
        if (fs::exists(root / "data" / "applications"))
            for (const auto& e : fs::recursive_directory_iterator(root / "data" / "applications"))
                entries.push_back(fs::relative(e.path(), root / "data" / "applications").string());
        // Directory order is unspecified; sorted, a folder comes before what is in it.
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries, c.entries);
    }
}

TEST_F(ProgramGroupStep, TheItemCommandNamesTheQuotedPathInTheProgramFolder) {
    plat::setDriveMapping('C', target.string());
    fs::create_directories(target / "JUX");
    writeBytes(target / "JUX" / "ZunVorkel.exe", content(10, 1));
    std::strcpy(programDirectory, "C:\\JUX\\");
    // The group goes first: the AddItem command names no group, and the item is expected in G.
    ASSERT_EQ(SendProgmanCommand("[CreateGroup(G)][ShowGroup(G,1)]"), 0);
    ASSERT_EQ(SendProgmanCommand("[AddItem(\"C:\\JUX\\ZunVorkel.exe\",ZunVorkel)]"), 0);
    // The entry carries the real path behind C:\JUX, in quotes for Exec and bare for Path.
    EXPECT_EQ(readText(root / "data" / "applications" / "G" / "ZunVorkel.desktop"),
              "[Desktop Entry]\nType=Application\nName=ZunVorkel\nExec=\"" + (target / "JUX" / "ZunVorkel.exe").string() +
                  "\"\nPath=" + (target / "JUX").string() + "\n");
}

}  // namespace
}  // namespace setuptest
