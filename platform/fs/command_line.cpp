// The process arguments, kept from main(), and their conversion into the
// program's command line (rules in the header).
#include "platform/fs/command_line.h"

#include "platform/fs/paths.h"

#include <mutex>
#include <string_view>
#include <vector>

namespace plat {
namespace {

struct Arguments {
    std::mutex lock;
    std::vector<std::string> args;  // without the program name
};

Arguments& arguments() {
    static Arguments* a = new Arguments;  // never destroyed: read during exit
    return *a;
}

bool isHostPath(std::string_view arg) {
    return arg.size() > 1 && arg[0] == '/' && arg.find_first_of("/.", 1) != std::string_view::npos;
}

}  // namespace

void setProcessArguments(int argc, const char* const* argv) {
    Arguments& a = arguments();
    std::lock_guard guard(a.lock);
    a.args.clear();
    for (int i = 1; i < argc; ++i)
        if (argv[i]) a.args.emplace_back(argv[i]);
}

std::string programCommandLine() {
    std::vector<std::string> args;
    {
        Arguments& a = arguments();
        std::lock_guard guard(a.lock);
        args = a.args;
    }
    std::string line;
    for (std::string arg : args) {
        std::erase(arg, '"');
        if (isHostPath(arg)) {
            std::string program = programPathFromHostPath(arg);
            if (!program.empty()) arg = std::move(program);
        }
        if (arg.empty()) continue;
        if (!line.empty()) line += ' ';
        if (arg.find_first_of(" \t") != std::string::npos) line += '"' + arg + '"';
        else line += arg;
    }
    return line;
}

}  // namespace plat
