// The program's own executable as a newcomer first starts it: with no
// display and ZV_DISPLAY unset it says what to do and ends at once; with
// real audio on a machine without a sound card the terminal shows the one
// line about the sound system and nothing of the libraries' own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_folder.h"

extern char** environ;

namespace {

struct ProgramRun {
    std::string output;  // standard output and error, in order
    int status = -1;     // the exit status, -1 while it still ran at the deadline
    double seconds = 0;
};

// Runs the program with the environment less `drop` and plus `add`, until it
// ends, or until `enough` appears in its output or `limitMs` passes (it is
// then killed).
ProgramRun runProgram(const std::vector<std::string>& drop, const std::vector<std::string>& add, const std::string& enough,
               int limitMs) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool dropped = false;
        for (const std::string& d : drop) dropped = dropped || entry.rfind(d + "=", 0) == 0;
        for (const std::string& a : add) dropped = dropped || entry.rfind(a.substr(0, a.find('=') + 1), 0) == 0;
        if (!dropped) env.push_back(entry);
    }
    env.insert(env.end(), add.begin(), add.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    // Started from a program folder of its own, as freshly built, so what it
    // saves stays there.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zv_first_run_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::string program = test_support::makeProgramFolder(ZV_PROGRAM_FILE, folder, test_support::kBuiltProgramFiles);
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    ProgramRun run;
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    for (;;) {
        char buf[4096];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0) run.output.append(buf, std::size_t(n));
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            while ((n = read(fds[0], buf, sizeof buf)) > 0) run.output.append(buf, std::size_t(n));
            break;
        }
        const auto spent = std::chrono::steady_clock::now() - start;
        if ((!enough.empty() && run.output.find(enough) != std::string::npos) ||
            spent > std::chrono::milliseconds(limitMs)) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            break;
        }
        usleep(5000);
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close(fds[0]);
    std::filesystem::remove_all(folder);
    return run;
}

TEST(FirstRun, NoDisplayAndNoChoiceSaysWhatToDoAndEnds) {
    const ProgramRun run = runProgram({"DISPLAY", "WAYLAND_DISPLAY", "ZV_DISPLAY"}, {"ZV_AUDIO=null"}, "", 10000);
    EXPECT_EQ(run.output, "no display found: set DISPLAY, or ZV_DISPLAY=headless to run without one\n");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.status, -1) << "still running";
    // At once, not after waiting for a display; the bound leaves room for a
    // sanitizer build starting on a loaded machine (2.8 s seen).
    EXPECT_LT(run.seconds, 5.0);
}

TEST(FirstRun, RealAudioWithoutASoundCardShowsOneLineAndNoLibraryText) {
    const ProgramRun run = runProgram({"DISPLAY", "WAYLAND_DISPLAY"}, {"ZV_DISPLAY=headless", "ZV_AUDIO=rtaudio"}, "midi: ",
                               20000);
    SCOPED_TRACE(run.output);
    // A machine with sound cards says how many; one without says how to go on.
    std::size_t audioLines = 0;
    for (std::size_t at = run.output.find("audio: "); at != std::string::npos; at = run.output.find("audio: ", at + 1))
        ++audioLines;
    EXPECT_EQ(audioLines, 1u);
    EXPECT_NE(run.output.find("audio: rtaudio/"), std::string::npos);
    // The libraries' own words: ALSA's, RtAudio's and RtMidi's, PulseAudio's and the JACK client's.
    for (const char* library : {"ALSA lib", "RtApi", "pa_context", "Cannot connect to server", "jack server",
                                "JackShm", "MidiIn", "MidiOut"})
        EXPECT_EQ(run.output.find(library), std::string::npos) << library;
    const std::string first = run.output.substr(0, run.output.find('\n'));
    if (first.find(" 0 playback and 0 capture devices") != std::string::npos) {
        EXPECT_NE(first.find("; set ZV_AUDIO=null to run without a sound card"), std::string::npos);
    }
}

}  // namespace
