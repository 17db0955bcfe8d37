// A JACK server with its dummy driver, started and stopped by a test, and the
// JACK tools a test runs beside it as child processes.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace jacktest {

struct JackServer {
    pid_t pid = -1;
    std::string name = "zvtest" + std::to_string(getpid());
    explicit JackServer(const char* playbackChannels = "2") {
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
        pid = fork();
        if (pid == 0) {
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            execlp("jackd", "jackd", "-n", name.c_str(), "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "256",
                   "-P", playbackChannels, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~JackServer() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        unsetenv("JACK_DEFAULT_SERVER");
    }
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;
};

// A program run with its standard output in a file; ended (SIGTERM) and
// waited for when the object goes.
struct Child {
    pid_t pid = -1;
    Child(const std::vector<std::string>& argv, const std::string& outputFile) {
        pid = fork();
        if (pid == 0) {
            std::freopen(outputFile.c_str(), "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
    }
    // Waits for the program's own end; false when it had to be ended.
    bool wait(int tenths) {
        for (int i = 0; i < tenths; ++i) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                return true;
            }
            usleep(100000);
        }
        return false;
    }
    ~Child() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
};

}  // namespace jacktest
