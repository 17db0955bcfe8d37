// Loading libraries by their ".dll" names: the ".so" beside it loads whatever
// the case of the name, its entry is attached once and detached once, its own
// exports are found and nothing else is; each bad input gives its code.
#include "platform/plugin/library.h"

#include "platform/base/errors.h"
#include "platform/fs/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using namespace plat;

// The fixtures' directory comes from the build as a host path, while loadLibrary is given program
// paths, so it is converted and the file name joined with a backslash.
std::string fixtureProgramPath(const char* name) {
    return programPathFromHostPath(ZV_PLUGIN_FIXTURES) + "\\" + name;
}

TEST(Library, LoadsBySoBesideTheDllNameAndCallsItsExport) {
    const std::string name = fixtureProgramPath("FIXTUREMODULE.DLL");
    LibraryH lib = loadLibrary(name);
    ASSERT_NE(lib, kNoHandle) << libraryLoadError();
    EXPECT_EQ(loadLibrary(fixtureProgramPath("fixturemodule.dll")), lib) << "a second load is the same library";

    auto fxInit = reinterpret_cast<int (*)(int*)>(findExport(lib, "FxInit"));
    ASSERT_NE(fxInit, nullptr);
    // The block goes in as 1 and comes back as 1001, which shows that the pointer reached the
    // library as well as the result of 42 coming back.
    int block = 1;
    EXPECT_EQ(fxInit(&block), 42);
    EXPECT_EQ(block, 1001);
    auto attaches = reinterpret_cast<int (*)()>(findExport(lib, "FixtureAttachCount"));
    ASSERT_NE(attaches, nullptr);
    // Two loads so far but one attach: the second load only counted. That is why two frees are
    // needed below.
    EXPECT_EQ(attaches(), 1);

    int detaches = 0;
    // The library keeps this address and writes to it when it detaches, so `detaches` must outlive
    // the last freeLibrary. Export pointers taken earlier must not be called after that.
    reinterpret_cast<void (*)(int*)>(findExport(lib, "FixtureLogDetachTo"))(&detaches);
    ASSERT_TRUE(freeLibrary(lib));
    EXPECT_EQ(detaches, 0) << "still loaded once";
    EXPECT_NE(findExport(lib, "FxInit"), nullptr);
    ASSERT_TRUE(freeLibrary(lib));
    EXPECT_EQ(detaches, 1);
    EXPECT_EQ(findExport(lib, "FxInit"), nullptr);
}

TEST(Library, BadInputGivesItsCode) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("zv-library-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // load tries it.
    std::ofstream(dir / "Text.so") << "not a library\n";
    const std::string textAsDll = programPathFromHostPath(dir.string()) + "\\Text.dll";

    LibraryH lib = loadLibrary(fixtureProgramPath("FixtureModule.dll"));
    ASSERT_NE(lib, kNoHandle) << libraryLoadError();

    struct Outcome {
        bool failed;
        std::uint32_t error;
    };
    auto load = [](const std::string& n) {
        // Cleared first, so that a code left by an earlier case can't pass for this one's.
        setLastError(0);
        bool failed = loadLibrary(n) == kNoHandle;
        return Outcome{failed, getLastError()};
    };
    auto find = [&](const char* n) {
        setLastError(0);
        bool failed = findExport(lib, n) == nullptr;
        return Outcome{failed, getLastError()};
    };
    auto freeNonLibrary = [] {
        setLastError(0);
        bool failed = !freeLibrary(0x00ABCDEF);
        return Outcome{failed, getLastError()};
    };
    struct Case {
        const char* what;
        Outcome got;
        std::uint32_t error;
    };
    // The calls run while the table is filled, so `lib` must still be loaded here. A plain dlsym
    // on the library would also search those it depends on and find "malloc"; findExport has to
    // refuse it.
    const Case cases[] = {
        {"a file that is not there", load(fixtureProgramPath("Missing.dll")), kErrorModuleNotFound},
        {"a file that is no library", load(textAsDll), kErrorBadExeFormat},
        {"a library refusing its attach", load(fixtureProgramPath("FixtureRefusing.dll")), kErrorDllInitFailed},
        {"an export the library lacks", find("FxMainHandler"), kErrorProcNotFound},
        {"an export of a library it needs", find("malloc"), kErrorProcNotFound},
        {"an entry only the program has", find("main"), kErrorProcNotFound},
        {"freeing a handle that is no library", freeNonLibrary(), kErrorInvalidHandle},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.got.failed) << c.what;
        EXPECT_EQ(c.got.error, c.error) << c.what;
    }
    EXPECT_TRUE(freeLibrary(lib));
    fs::remove_all(dir);
}

}  // namespace
