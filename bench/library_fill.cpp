// A Library view filled from a library session of 20000 regions into its
// sorted list, with the order array kept beside the lines; the same names
// put into the sorted list alone are the reference, and the whole load of
// the library session (file read, re-path check, fill) is timed as well.
#include <benchmark/benchmark.h>

#include "bench/bench_wave.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/preferences.h"
#include "app/program_resources.h"
#include "app/startup.h"
#include "platform/controls/control_messages.h"
#include "platform/fs/paths.h"
#include "platform/ui/metrics.h"
#include "platform/ui/send_post.h"
#include "session/library_slots.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "views/list_views.h"

namespace {

// All three benchmarks work on library slot 0 and its list box, prepared once by session(). Its
// constructor starts the application headless, creates the regions over one wave file, writes them
// as a session file, closes that session and loads the file back as a library. The benchmarks then
// time the view's fill, plain insertion of the same names into the same list, and the complete
// load. If any step of the preparation fails, ready stays false and each of them skips.
constexpr std::int32_t kRegions = 20000;

struct LibrarySession {
    bool ready = false;
    std::string folder;
    std::string file;
    std::vector<std::string> names;
    LibrarySession() {
        // Display and audio are chosen through the environment, so both have to be set before
        // InitApplication runs.
        setenv("ZV_DISPLAY", "headless", 1);
        setenv("ZV_AUDIO", "null", 1);
        plat::setScreenSize({1920, 1080});
        if (InitApplication() != 0 || libraryViews.libraryListBoxes[0] == 0) return;
        char pattern[] = "/tmp/zvbenchXXXXXX";
        folder = mkdtemp(pattern);
        prefs.autoEdlUndo = 0;
        const std::string wave = plat::programPathFromHostPath(folder + "/take.wav");
        WriteBenchWave(wave, 441000);
        // Names out of order, so the sorted list inserts all over.
        for (std::int32_t i = 0; i < kRegions; ++i) {
            char name[32];
            // 7919 shares no factor with 20000, so every number comes up exactly once: 0, 7919,
            // 15838, then 23757 - 20000 = 3757. Five padded digits make text order equal number
            // order.
            std::snprintf(name, sizeof name, "Take %05u", unsigned((std::uint32_t(i) * 7919u) % kRegions));
            names.emplace_back(name);
            // Regions start 20 apart and are 441 long; the last ends at 19999 * 20 + 441 = 400421,
            // inside the 441000 the wave was written with.
            if (CreateRegion(wave.c_str(), name, std::uint32_t(i) * 20, std::uint32_t(i) * 20 + 441, -1, nullptr) != 0)
                return;
        }
        file = plat::programPathFromHostPath(folder + "/library.edl");
        if (WriteSessionFile(file.c_str(), 0, 0, -1, -1) != 0) return;
        CloseSession(1, 1, 1);
        LoadLibraryEdl(0, file.c_str());
        // The list is counted as well as the slot checked, so a load that left lines out does not
        // pass as ready.
        ready = librarySlots[0].loaded == 1 && std::int32_t(plat::sendMessage(libraryViews.libraryListBoxes[0],
                                                                              plat::kListGetCount, 0, 0)) == kRegions;
    }
    ~LibrarySession() {
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
};

LibrarySession& session() {
    static LibrarySession s;
    return s;
}

void BM_FillLibraryViewSorted(benchmark::State& state) {
    LibrarySession& s = session();
    if (!s.ready) {
        state.SkipWithError("the library session was not made");
        return;
    }
    for (auto _ : state) FillLibraryRegionList(0);
    state.counters["lines"] = double(plat::sendMessage(libraryViews.libraryListBoxes[0], plat::kListGetCount, 0, 0));
}
BENCHMARK(BM_FillLibraryViewSorted)->Unit(benchmark::kMillisecond);

// The reference: the list's own sorted insertion of the same names.
void BM_SortedListAloneReference(benchmark::State& state) {
    LibrarySession& s = session();
    if (!s.ready) {
        state.SkipWithError("the library session was not made");
        return;
    }
    const plat::WindowH list = libraryViews.libraryListBoxes[0];
    for (auto _ : state) {
        // Redraw is off while the lines go in, so the insertion is timed without repainting for
        // each line.
        plat::sendMessage(list, plat::kMsgSetRedraw, 0, 0);
        // Emptied on every pass; otherwise the list would grow by 20000 names each time and later
        // passes would insert into a longer one.
        plat::sendMessage(list, plat::kListResetContent, 0, 0);
        for (const std::string& name : s.names)
            plat::sendMessage(list, plat::kListAddString, 0, reinterpret_cast<plat::LParam>(name.c_str()));
        plat::sendMessage(list, plat::kMsgSetRedraw, 1, 0);
    }
    state.counters["lines"] = double(plat::sendMessage(list, plat::kListGetCount, 0, 0));
}
BENCHMARK(BM_SortedListAloneReference)->Unit(benchmark::kMillisecond);

void BM_LoadLibrarySessionAndFill(benchmark::State& state) {
    LibrarySession& s = session();
    if (!s.ready) {
        state.SkipWithError("the library session was not made");
        return;
    }
    // Each pass loads into the same slot again, so what the load does with the library already
    // there is part of the time.
    for (auto _ : state) LoadLibraryEdl(0, s.file.c_str());
    state.counters["regions"] = double(librarySlots[0].regionCount);
}
BENCHMARK(BM_LoadLibrarySessionAndFill)->Unit(benchmark::kMillisecond);

}  // namespace
