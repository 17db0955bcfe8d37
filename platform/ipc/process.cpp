// Processes through posix_spawn with the argument vector built here; a pidfd
// names each child, so ending or testing it never reaches another process
// that took its id. One watcher thread per child reaps it and signals its
// handle, which makes the handle waitable like any event.
#include "platform/ipc/process.h"

#include "platform/base/errors.h"
#include "platform/base/handles.h"
#include "platform/base/waitable.h"
#include "platform/fs/paths.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Starts programs from a command line and lets the caller wait for them, end them and read their
// exit codes. createProcess splits the line, finds the program through the mapping table or as a
// Linux path, spawns it and gives a Process object to a detached watcher thread. That thread reaps
// the child, records its exit code, drops its id from the running table and signals the handle, in
// that order. The table has one lock and each Process its own; the two are not held together.
extern char** environ;

namespace plat {
namespace {

// Shared by the handle and the watcher thread, so closing the handle early neither ends the child
// nor leaves it unreaped. The pidfd is closed only when both have let go.
struct Process : Waitable {
    Process() : Waitable(true) {}
    ~Process() override {
        if (pidfd >= 0) ::close(pidfd);
    }
    std::mutex lock;  // guards the fields below
    pid_t pid = 0;
    int pidfd = -1;
    bool ended = false;
    bool terminated = false;
    std::uint32_t exitCode = kStillActive;
};

struct Processes {
    std::mutex lock;
    std::map<std::string, std::string> commands;  // folded program name -> host command
    bool environmentRead = false;
    std::map<std::uint32_t, std::weak_ptr<Process>> running;
};

Processes& processes() {
    static Processes* p = new Processes;  // never destroyed: watchers finish during exit
    return *p;
}

std::string folded(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// Runs under the table's lock and takes effect once. setProgramCommand calls it before making its
// own change, so a mapping set by the program overrides the environment and a removed one does not
// come back.
void readEnvironment(Processes& p) {
    if (p.environmentRead) return;
    p.environmentRead = true;
    const char* spec = std::getenv("ZV_PROGRAMS");
    std::string_view rest = spec ? spec : "";
    while (!rest.empty()) {
        std::string_view item = rest.substr(0, rest.find(';'));
        rest.remove_prefix(std::min(rest.size(), item.size() + 1));
        std::size_t eq = item.find('=');
        if (eq != std::string_view::npos && eq > 0 && eq + 1 < item.size())
            p.commands[folded(item.substr(0, eq))] = std::string(item.substr(eq + 1));
    }
}

// Through the system calls: the C library's declarations of these are not
// usable from C++ on every system we build on.
int openPidfd(pid_t pid) { return int(::syscall(SYS_pidfd_open, pid, 0)); }
int signalPidfd(int pidfd, int sig) { return int(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0)); }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view fileNameOf(std::string_view path) {
    std::size_t cut = path.find_last_of("\\/");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// Needs a letter, a colon and a backslash, so "C:\x" passes while "C:/x", "C:" and a bare
// "write.exe" do not.
bool isProgramPath(std::string_view s) {
    return s.size() >= 3 && ((s[0] | 0x20) >= 'a' && (s[0] | 0x20) <= 'z') && s[1] == ':' && s[2] == '\\';
}

bool isExecutableFile(const std::string& host) {
    struct stat st;
    return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(host.c_str(), X_OK) == 0;
}

// Arguments that are paths of the program's drives become Linux paths, also
// with a "::" page suffix as help files take; a text that only looks like a
// path goes as it is.
std::string hostArgument(const std::string& arg) {
    std::string host;
    if (!isProgramPath(arg)) return arg;
    if (hostPathFromProgramPath(arg, host)) return host;
    // The whole text did not translate, so the part before "::" is tried alone: for
    // "C:\h\a.chm::/p.htm" only "C:\h\a.chm" is translated and "::/p.htm" is put back behind it.
    std::size_t page = arg.find("::");
    if (page != std::string::npos && hostPathFromProgramPath(arg.substr(0, page), host)) return host + arg.substr(page);
    return arg;
}

void watch(std::shared_ptr<Process> proc) {
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(proc->pid, &status, 0);
    } while (got < 0 && errno == EINTR);
    {
        std::lock_guard guard(proc->lock);
        proc->ended = true;
        // A child ended by a signal reports 128 plus the signal's number, so SIGKILL (9) gives
        // 137, unless terminateProcess has already stored a code.
        if (!proc->terminated) {
            if (got < 0) proc->exitCode = 0;
            else if (WIFEXITED(status)) proc->exitCode = std::uint32_t(WEXITSTATUS(status));
            else proc->exitCode = 128u + std::uint32_t(WTERMSIG(status));
        }
    }
    {
        // Before the signal, so a waiter that wakes sees it no longer running.
        Processes& p = processes();
        std::lock_guard guard(p.lock);
        auto it = p.running.find(std::uint32_t(proc->pid));
        // Once reaped, the id can be given to a new child, whose entry createProcess may have
        // stored over this one; the comparison keeps that newer entry.
        if (it != p.running.end() && it->second.lock() == proc) p.running.erase(it);
    }
    signalWaitable(*proc);
}

}  // namespace

std::vector<std::string> splitCommandLine(std::string_view line) {
    std::vector<std::string> args;
    std::size_t i = 0;
    while (i < line.size() && isBlank(line[i])) ++i;
    if (i == line.size()) return args;
    std::string program;
    if (line[i] == '"') {
        std::size_t close = line.find('"', i + 1);
        program = std::string(line.substr(i + 1, close == std::string_view::npos ? close : close - i - 1));
        i = close == std::string_view::npos ? line.size() : close + 1;
    } else {
        while (i < line.size() && !isBlank(line[i])) program += line[i++];
    }
    args.push_back(std::move(program));

    while (true) {
        while (i < line.size() && isBlank(line[i])) ++i;
        if (i >= line.size()) break;
        std::string arg;
        bool quoted = false;
        // Quotes may open and close in the middle of an argument: a"b c"d is the single argument
        // ab cd. An empty pair of quotes still yields an empty argument.
        while (i < line.size() && (quoted || !isBlank(line[i]))) {
            std::size_t slashes = 0;
            while (i < line.size() && line[i] == '\\') {
                ++slashes;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                // With three backslashes before a quote, 3 / 2 gives one backslash and the odd one
                // makes the quote literal. With two, one backslash remains and the quote keeps its
                // special meaning.
                arg.append(slashes / 2, '\\');
                if (slashes % 2) {
                    arg += '"';
                } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    arg += '"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                arg.append(slashes, '\\');
                // The run of backslashes may have stopped at an unquoted blank, which ends the
                // argument and must not be copied into it.
                if (i < line.size() && (quoted || !isBlank(line[i]))) arg += line[i++];
            }
        }
        args.push_back(std::move(arg));
    }
    return args;
}

void setProgramCommand(std::string_view programName, std::string_view hostCommand) {
    Processes& p = processes();
    std::lock_guard guard(p.lock);
    readEnvironment(p);
    if (hostCommand.empty()) p.commands.erase(folded(programName));
    else p.commands[folded(programName)] = std::string(hostCommand);
}

bool createProcess(std::string_view commandLine, int, ProcessInfo& info) {
    info = ProcessInfo{};
    std::vector<std::string> args = splitCommandLine(commandLine);
    if (args.empty()) {
        setLastError(kErrorInvalidParameter);
        return false;
    }
    std::string mapped;
    {
        Processes& p = processes();
        std::lock_guard guard(p.lock);
        readEnvironment(p);
        if (auto it = p.commands.find(folded(fileNameOf(args[0]))); it != p.commands.end()) mapped = it->second;
    }
    std::vector<std::string> argv;
    bool searchPath = false;
    if (!mapped.empty()) {
        argv = splitCommandLine(mapped);
        searchPath = true;
    } else {
        std::string host;
        // A name without a drive path leaves host empty and fails below. If C:\app\write.exe is
        // not executable on disk, the same path without .exe is tried; the length test keeps the
        // subtraction from wrapping.
        if (isProgramPath(args[0]) && hostPathFromProgramPath(args[0], host) && !isExecutableFile(host) &&
            host.size() > 4 && folded(host.substr(host.size() - 4)) == ".exe")
            host.resize(host.size() - 4);  // our programs carry no extension
        if (host.empty() || !isExecutableFile(host)) {
            setLastError(kErrorFileNotFound);
            return false;
        }
        argv.push_back(host);
    }
    for (std::size_t i = 1; i < args.size(); ++i) argv.push_back(hostArgument(args[i]));

    // Pointers are taken only after argv is complete, since a growing vector moves its strings.
    // The closing null ends the list for the spawn call.
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // Ignored signals stay ignored across an exec, and the signal mask is inherited, so both are
    // reset for the child.
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGCHLD, SIGHUP}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Its own process group: a terminal's Ctrl-C for us is not meant for it.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t pid = 0;
    // Only a mapped command is searched for in PATH; a translated path is used as it stands. The
    // error is the return value, not errno.
    int err = searchPath ? ::posix_spawnp(&pid, cargv[0], &actions, &attr, cargv.data(), environ)
                         : ::posix_spawn(&pid, cargv[0], &actions, &attr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (err != 0) {
        setLastError(err == ENOENT || err == EACCES || err == ENOEXEC ? std::uint32_t(kErrorFileNotFound)
                                                                      : errorFromErrno(err));
        return false;
    }

    auto proc = std::make_shared<Process>();
    proc->pid = pid;
    // The child has not been waited for yet, so even if it has already exited its id still belongs
    // to it.
    proc->pidfd = openPidfd(pid);
    ProcessH h = allocHandle(HandleKind::Process, proc);
    {
        Processes& p = processes();
        std::lock_guard guard(p.lock);
        // Entered before the watcher starts; otherwise a child that ends at once could be removed
        // first and then stay listed.
        p.running[std::uint32_t(pid)] = proc;
    }
    std::thread(watch, proc).detach();
    if (!h) {
        setLastError(kErrorNotEnoughMemory);
        return false;  // it runs; we just cannot hand it out
    }
    info.process = h;
    info.processId = std::uint32_t(pid);
    return true;
}

bool getExitCodeProcess(ProcessH process, std::uint32_t& exitCode) {
    auto proc = lookupAs<Process>(process, HandleKind::Process);
    if (!proc) {
        setLastError(kErrorInvalidHandle);
        return false;
    }
    std::lock_guard guard(proc->lock);
    // Until the watcher has reaped the child, even a code stored by terminateProcess is withheld.
    exitCode = proc->ended ? proc->exitCode : kStillActive;
    return true;
}

bool terminateProcess(ProcessH process, std::uint32_t exitCode) {
    auto proc = lookupAs<Process>(process, HandleKind::Process);
    if (!proc) {
        setLastError(kErrorInvalidHandle);
        return false;
    }
    // The lock spans the kill and the two stores, so the watcher cannot record 137 before it sees
    // terminated. The call does not wait for the end; the watcher signals the handle later.
    std::lock_guard guard(proc->lock);
    if (proc->ended) {
        setLastError(kErrorAccessDenied);
        return false;
    }
    if (proc->pidfd < 0 || signalPidfd(proc->pidfd, SIGKILL) != 0) {
        setLastError(errorFromErrno(errno));
        return false;
    }
    proc->terminated = true;
    proc->exitCode = exitCode;
    return true;
}

bool processIsRunning(std::uint32_t processId) {
    Processes& p = processes();
    std::lock_guard guard(p.lock);
    auto it = p.running.find(processId);
    return it != p.running.end() && !it->second.expired();
}

}  // namespace plat
