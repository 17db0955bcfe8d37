// The plain logic of the file dialogs: file-type lists, wildcard matching,
// resolving what the user typed, and writing the answer into the record in
// the form the program reads back.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/dialogs/dialog_internal.h"
#include "platform/dialogs/file_dialog.h"
#include "platform/fs/find.h"
#include "platform/fs/paths.h"

namespace plat {
namespace {

// Each thread has its own last error. Functions in this file only write it on failure, so a
// success leaves the earlier code in place until setDialogErrorForThread resets it.
thread_local std::uint32_t lastDialogError = kDialogErrorNone;


std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool hasDrive(std::string_view p) {
    return p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]));
}

// Folds "." and ".." in a drive path; the drive root is never left.
std::string foldProgramPath(std::string_view path) {
    // The path must begin with a two-character drive such as "C:", which is copied as it stands; a
    // path shorter than that would make substr(2) throw.
    std::string drive(path.substr(0, 2));
    std::vector<std::string_view> parts;
    std::string_view rest = path.substr(2);
    bool trailing = !rest.empty() && rest.back() == '\\';
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = rest.find('\\', start);
        if (end == std::string_view::npos) end = rest.size();
        std::string_view part = rest.substr(start, end - start);
        if (part == "..") {
            // With nothing left to pop, the step is dropped, so "C:\a\..\..\b" becomes "C:\b".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out = drive + "\\";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '\\';
        out += parts[i];
    }
    // The root already ends in a backslash, so a trailing one is restored only after a folder or
    // name.
    if (trailing && !parts.empty()) out += '\\';
    return out;
}

}  // namespace

std::uint32_t dialogError() { return lastDialogError; }
void setDialogErrorForThread(std::uint32_t code) { lastDialogError = code; }

std::vector<FileTypeFilter> parseFileTypeFilter(const char* list) {
    std::vector<FileTypeFilter> out;
    if (!list) return out;
    const char* p = list;
    // Bounded so that a list missing its final NUL cannot run away.
    for (int guard = 0; *p && guard < 256; ++guard) {
        FileTypeFilter f;
        f.description = p;
        p += std::strlen(p) + 1;
        // A description with no pattern after it ends the list. It is kept with no patterns, which
        // matchesAnyPattern treats as matching every name.
        if (!*p) {
            out.push_back(std::move(f));
            break;
        }
        std::string_view patterns = p;
        p += patterns.size() + 1;
        std::size_t start = 0;
        while (start <= patterns.size()) {
            std::size_t end = patterns.find(';', start);
            if (end == std::string_view::npos) end = patterns.size();
            std::string_view one = trim(patterns.substr(start, end - start));
            // Empty pieces are skipped, so "*.wav; ;*.aif" gives two patterns.
            if (!one.empty()) f.patterns.emplace_back(one);
            start = end + 1;
        }
        out.push_back(std::move(f));
    }
    return out;
}

bool matchesAnyPattern(std::string_view name, const std::vector<std::string>& patterns) {
    if (patterns.empty()) return true;
    for (const std::string& pat : patterns)
        if (matchesNamePattern(name, pat)) return true;
    return false;
}

std::string resolveTypedPath(std::string_view typedIn, std::string_view folder) {
    std::string_view typed = trim(typedIn);
    // Quotes come off after trimming, so spaces inside them survive. The size test stops a lone
    // quote from counting as both ends.
    if (typed.size() >= 2 && typed.front() == '"' && typed.back() == '"') typed = typed.substr(1, typed.size() - 2);
    std::string path(typed);
    // Only "~" alone or "~/..." means the home folder; "~x" stays an ordinary name.
    if (!path.empty() && path[0] == '~' && (path.size() == 1 || path[1] == '/')) {
        const char* home = std::getenv("HOME");
        path = std::string(home ? home : "") + path.substr(1);
    }
    // This has to come before slashes are turned into backslashes, since the leading "/" is what
    // marks a Linux path.
    if (!path.empty() && path[0] == '/') {
        std::string program = programPathFromHostPath(path);
        if (program.empty()) return {};
        return foldProgramPath(program);
    }
    for (char& c : path)
        if (c == '/') c = '\\';
    if (hasDrive(path)) {
        // A drive without a backslash is taken from its root, whatever folder is shown: "C:x"
        // becomes "C:\x".
        if (path.size() == 2 || path[2] != '\\') path.insert(2, 1, '\\');
        return foldProgramPath(path);
    }
    std::string base(folder);
    // Besides refusing a folder without a drive, this ensures base is not empty when back() is
    // called below.
    if (!hasDrive(base)) return {};
    // A leading backslash keeps only the folder's drive: "\x" typed in "D:\a\b" gives "D:\x".
    if (!path.empty() && path[0] == '\\') return foldProgramPath(base.substr(0, 2) + path);
    if (base.back() != '\\') base += '\\';
    return foldProgramPath(base + path);
}

std::string withDefaultExtension(std::string_view path, std::string_view defaultExt) {
    std::string out(path);
    if (!defaultExt.empty() && defaultExt.front() == '.') defaultExt.remove_prefix(1);
    if (defaultExt.empty() || defaultExt.find_first_of("*?") != std::string_view::npos) return out;
    std::size_t slash = out.find_last_of('\\');
    std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    // A path ending in a backslash has no name to extend. Any dot in the last component counts as
    // an extension, even a final one, so "take." is left alone.
    if (name >= out.size() || out.find('.', name) != std::string::npos) return out;
    out += '.';
    out += defaultExt;
    return out;
}

void splitProgramPath(std::string_view path, std::string& folder, std::string& name) {
    std::size_t slash = path.find_last_of('\\');
    if (slash == std::string_view::npos) {
        folder.clear();
        name = std::string(path);
        return;
    }
    // The path must not be a view into folder's own text, because folder is replaced before the
    // name is read from path.
    folder = std::string(path.substr(0, slash + 1));
    name = std::string(path.substr(slash + 1));
}

bool storeFileDialogResult(FileDialogRecord& record, std::string_view folder, const std::vector<std::string>& names) {
    std::string base(folder);
    if (!base.empty() && base.back() != '\\') base += '\\';
    std::string out;
    std::size_t nameOffset = 0;
    bool several = names.size() > 1;
    // A root such as "C:\" is exactly three characters long, hence the limit.
    if (several) {
        // The folder goes without its trailing backslash (a drive root keeps it).
        std::string dir = base.size() > 3 ? base.substr(0, base.size() - 1) : base;
        out = dir;
        out.push_back('\0');
        // Counts the folder's NUL: "C:\a" takes four characters and its NUL one, so the first name
        // starts at 5.
        nameOffset = out.size();
        for (const std::string& n : names) {
            out += n;
            out.push_back('\0');
        }
        out.push_back('\0');
    } else if (names.size() == 1) {
        out = base + names[0];
        nameOffset = base.size();
        out.push_back('\0');
    } else {
        setDialogErrorForThread(kDialogErrorInvalidFilename);
        return false;
    }
    // Tested before anything is copied, so a failure leaves the buffer and offsets untouched. The
    // size includes the NULs, and the 0xFFFF limit keeps the offsets within 16 bits.
    if (!record.file || out.size() > record.fileSize || out.size() > 0xFFFF) {
        setDialogErrorForThread(kDialogErrorBufferTooSmall);
        return false;
    }
    std::memcpy(record.file, out.data(), out.size());
    record.nFileOffset = std::uint16_t(nameOffset);
    record.nFileExtension = 0;
    if (!several) {
        // For "C:\a\" and "x.wav" the name offset is 5 and the dot is at 1, giving 7. A name
        // ending in its dot keeps 0.
        std::size_t dot = names[0].find_last_of('.');
        if (dot != std::string::npos && dot + 1 < names[0].size())
            record.nFileExtension = std::uint16_t(nameOffset + dot + 1);
    }
    return true;
}

}  // namespace plat
