// The command line the program reads, made from the process arguments.
//
// main() hands its arguments over once with setProcessArguments; from then on
// programCommandLine() gives one string, the arguments after the program name
// joined by single spaces, built so the program's own tokens come out right:
//   - an absolute Linux path becomes its program path ("/home/ann/a b.edl" is
//     "Z:\home\ann\a b.edl"); a word starting with "/" counts as a path when it
//     holds another "/" or a "." — so "/p" and "/P" stay switches — and a path
//     that no drive covers stays as given;
//   - an argument holding a blank (space or tab) is wrapped in double quotes;
//   - double quotes inside an argument are dropped (a token cannot hold one),
//     and empty arguments are left out.
// Other arguments pass as they are. The program bounds the text to its own
// buffer; nothing is cut here.
#pragma once

#include <string>

namespace plat {

void setProcessArguments(int argc, const char* const* argv);

std::string programCommandLine();

}  // namespace plat
