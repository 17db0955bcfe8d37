// Starting other programs. The program hands over a command line as it always
// did ("C:\...\write.exe "C:\...\notes.rtf""); the line is split into
// arguments by our own rules and the program started directly, never through
// a shell, so no character of an argument is ever interpreted. A program name
// may be mapped to a command of this system (the help viewer, the editor);
// with no mapping, a program path that names an executable file starts that
// file, and anything else cannot start.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/thread.h"  // kStillActive, which getExitCodeProcess also reports while the program runs
#include "platform/base/types.h"

namespace plat {

struct ProcessInfo {
    ProcessH process = kNoHandle;  // waitable with waitForObject; closeHandle when done
    ThreadH thread = kNoHandle;    // a started program has no thread of ours: always 0
    std::uint32_t processId = 0;
    std::uint32_t threadId = 0;
};

// showCommand is the start-up window state the program asks for; programs of
// this system take no window state from us, so it is not passed on.
// False with kErrorFileNotFound when nothing can be started for the name.
bool createProcess(std::string_view commandLine, int showCommand, ProcessInfo& info);

bool getExitCodeProcess(ProcessH process, std::uint32_t& exitCode);
// Ends the program at once; its exit code becomes exitCode.
bool terminateProcess(ProcessH process, std::uint32_t exitCode);
// True while a program this process started with that id has not ended.
bool processIsRunning(std::uint32_t processId);

// Maps a program's file name ("hh.exe", any case, any folder) to a command
// line of this system, split by the same rules; the program's own arguments
// follow it. An empty command removes the mapping. The environment variable
// ZV_PROGRAMS sets mappings at start-up: "hh.exe=viewer --x;write.exe=editor".
void setProgramCommand(std::string_view programName, std::string_view hostCommand);

// The split: blanks separate arguments outside double quotes; 2n backslashes
// and a quote give n backslashes and open or close a quoted part, 2n+1 give n
// and a literal quote; two quotes inside a quoted part give one quote; other
// backslashes stand. The program name (the first argument) ends at the next
// blank, or at the closing quote, with no backslash rules, as the names of
// folders may end with one.
std::vector<std::string> splitCommandLine(std::string_view commandLine);

}  // namespace plat
