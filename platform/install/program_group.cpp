// The program-group service: a small parser of the command strings, and the
// desktop entries it writes, each through a temporary file and a rename so a
// failed write never leaves half an entry.
#include "platform/install/program_group.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/fs/paths.h"

namespace plat {

namespace {

// Runs bracketed commands such as [CreateGroup(Tools)] in order, making folders under the user's
// data directory and writing desktop entries into them. executeProgramGroupCommand holds this lock
// for the whole string, finds each verb and its arguments, and hands them to createGroup,
// showGroup or addItem. Those share the folder of the last created group, so an item needs a
// successful CreateGroup before it, in the same string or an earlier call. The helpers do not lock
// themselves and rely on the caller holding the mutex.
std::mutex& serviceLock() {
    static std::mutex m;
    return m;
}
// The folder of the group made last; guarded by serviceLock.
std::string& lastGroupFolder() {
    // Empty means that no group has been made since the start or the last reset; showGroup and
    // addItem then fail.
    static std::string folder;
    return folder;
}

// A name that stands as one file name: nothing that leaves the folder, no
// control character.
bool plainName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // Read as unsigned so that bytes from 0x80 up, as in accented names, do not turn negative and
    // count as control characters.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/') return false;
    return true;
}

bool makeFolders(const std::string& path) {
    // Starts past the leading slash and makes each level in turn: "/a/b" gives "/a", then "/a/b".
    // At the last level slash is npos, and substr takes the whole path.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string at = path.substr(0, slash);
        if (::mkdir(at.c_str(), 0755) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    // EEXIST is also reported when a plain file has the name, so the result is checked to be a
    // folder.
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool writeWhole(const std::string& path, const std::string& text) {
    // Placed beside the target so that the rename stays within one file system.
    const std::string temporary = path + ".zvtmp";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Buffered bytes may be written only at the close, so its result counts as much as that of
    // fwrite.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool isFile(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// One command's arguments: a quoted one keeps everything up to its closing
// quote, a plain one ends at a comma and loses its outer spaces.
bool splitArguments(std::string_view text, std::vector<std::string>& out) {
    std::size_t i = 0;
    while (i <= text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        std::string arg;
        if (i < text.size() && text[i] == '"') {
            const std::size_t close = text.find('"', i + 1);
            if (close == std::string_view::npos) return false;
            arg = std::string(text.substr(i + 1, close - i - 1));
            i = close + 1;
            while (i < text.size() && text[i] == ' ') ++i;
            // Only spaces may stand between a closing quote and the comma, so "a"b is refused.
            if (i < text.size() && text[i] != ',') return false;
        } else {
            std::size_t comma = text.find(',', i);
            if (comma == std::string_view::npos) comma = text.size();
            arg = std::string(text.substr(i, comma - i));
            while (!arg.empty() && arg.back() == ' ') arg.pop_back();
            i = comma;
        }
        // Empty text still yields one empty argument, so "()" reaches the handlers as an empty
        // name or path.
        out.push_back(std::move(arg));
        if (i >= text.size()) break;
        ++i;  // the comma
        if (i == text.size()) out.emplace_back();
    }
    return true;
}

std::string escapeString(std::string_view s) {
    std::string out;
    for (char c : s) {
        // A raw line break would end the value and start a new line of the entry, so it is written
        // as an escape.
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

bool createGroup(const std::vector<std::string>& args) {
    if (args.empty() || !plainName(args[0])) return false;
    const std::string home = userDataHome();
    if (home.empty()) return false;
    const std::string folder = home + "/applications/" + args[0];
    if (!makeFolders(folder)) return false;
    // Set only once the folder exists; after a failure the previous group stays current.
    lastGroupFolder() = folder;
    return true;
}

bool showGroup(const std::vector<std::string>& args) {
    // Opens no window and changes nothing: it succeeds if the last group's folder path ends with
    // the given name.
    const std::string& last = lastGroupFolder();
    return !args.empty() && plainName(args[0]) && !last.empty() &&
           last.size() >= args[0].size() && last.compare(last.size() - args[0].size(), args[0].size(), args[0]) == 0;
}

bool addItem(const std::vector<std::string>& args) {
    if (args.empty() || lastGroupFolder().empty()) return false;
    std::string program;
    if (!hostPathFromProgramPath(args[0], program) || program.empty() || program.back() == '/') return false;
    // A Windows program name stands for the Linux program without the extension.
    if (!isFile(program) && program.size() > 4 && equalNoCase(program.substr(program.size() - 4), ".exe") &&
        isFile(program.substr(0, program.size() - 4)))
        program.resize(program.size() - 4);
    std::string name = args.size() > 1 ? args[1] : std::string();
    if (name.empty()) {
        const std::size_t slash = program.rfind('/');
        name = program.substr(slash + 1);
        // Without a given name, "/opt/app/tool.exe" is shown as "tool". A dot in first place is
        // kept, so ".tool" does not become empty.
        const std::size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0) name.resize(dot);
    }
    // Applies to given and derived names alike, since either becomes the entry's file name.
    if (!plainName(name)) return false;
    return writeWhole(lastGroupFolder() + "/" + name + ".desktop", desktopEntryText(name, program));
}

}  // namespace

std::string userDataHome() {
    // A relative value is ignored and HOME is tried instead. Trailing slashes go, except for a
    // bare "/", because callers append their own.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        std::string home = xdg;
        while (home.size() > 1 && home.back() == '/') home.pop_back();
        return home;
    }
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        std::string h = home;
        while (h.size() > 1 && h.back() == '/') h.pop_back();
        return h + "/.local/share";
    }
    return {};
}

std::string desktopEntryText(std::string_view name, std::string_view programHostPath) {
    // Exec: one argument in double quotes, with the characters that are
    // special inside quotes escaped, then the string escapes over the whole.
    std::string quoted = "\"";
    // A '%' is doubled because a single one starts a field code in Exec. For /a$b the quoted form
    // holds \$, and escapeString later doubles that backslash, so the file contains \\$.
    for (char c : programHostPath) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
        if (c == '%') quoted += '%';
    }
    quoted += '"';
    std::string folder(programHostPath.substr(0, programHostPath.rfind('/') + 1));
    // "/opt/app/" loses its final slash, while the root folder "/" stays as it is.
    if (folder.size() > 1) folder.pop_back();
    std::string text = "[Desktop Entry]\nType=Application\n";
    text += "Name=" + escapeString(name) + "\n";
    text += "Exec=" + escapeString(quoted) + "\n";
    text += "Path=" + escapeString(folder) + "\n";
    return text;
}

int executeProgramGroupCommand(std::string_view commands) {
    std::lock_guard guard(serviceLock());
    std::size_t i = 0;
    bool any = false;
    while (i < commands.size()) {
        // Commands must follow each other directly. In "[CreateGroup(Tools)]" the "(" is at 12 and
        // the ")" at 18, so the next command has to begin at 20.
        if (commands[i] != '[') return 1;
        const std::size_t open = commands.find('(', i);
        if (open == std::string_view::npos) return 1;
        // The closing ")]" that lies outside any quoted argument.
        std::size_t j = open + 1;
        bool inQuote = false;
        for (; j < commands.size(); ++j) {
            if (commands[j] == '"') inQuote = !inQuote;
            else if (!inQuote && commands[j] == ')') break;
        }
        if (j + 1 >= commands.size() || commands[j + 1] != ']') return 1;
        const std::string_view verb = commands.substr(i + 1, open - i - 1);
        std::vector<std::string> args;
        if (!splitArguments(commands.substr(open + 1, j - open - 1), args)) return 1;
        bool done;
        if (equalNoCase(verb, "CreateGroup")) done = createGroup(args);
        else if (equalNoCase(verb, "ShowGroup")) done = showGroup(args);
        else if (equalNoCase(verb, "AddItem")) done = addItem(args);
        else done = false;
        // The first failure ends the run with 1, and what earlier commands made stays in place.
        if (!done) return 1;
        any = true;
        i = j + 2;
    }
    // An empty string ran no command and therefore counts as a failure.
    return any ? 0 : 1;
}

void resetProgramGroupService() {
    std::lock_guard guard(serviceLock());
    lastGroupFolder().clear();
}

}  // namespace plat
