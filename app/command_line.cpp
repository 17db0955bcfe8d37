// The names on the command line: a preferences file and up to three F-key
// files, read before start-up reads its settings, and a sound file, a session
// and the play switch "/p", taken once start-up is done. Tokens are blank
// separated or double quoted; a name is known by the first letters of its
// extension. Every name is bounded by the 260-character path buffers.
#include "app/command_line.h"

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/program_folders.h"
#include "app/program_resources.h"
#include "app/text_helpers.h"
#include "app/threads.h"
#include "platform/ui/send_post.h"
#include "platform/ui/timers.h"
#include "session/session_file.h"
#include "session/sound_files.h"

char commandLinePrefsFile[260] = {};
char commandLineFKeyFile[260] = {};
char commandLineAltFKeyFile[260] = {};
char commandLineThirdFKeyFile[260] = {};

namespace {

constexpr std::size_t kPathChars = 260;
constexpr std::uint32_t kPlayDelayMs = 1000;
constexpr plat::LParam kPlayMultiTrack = 20;

std::vector<std::string> commandLineTokens() {
    const std::string_view line(textBuffer, strnlen(textBuffer, sizeof textBuffer));
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t end;
        if (line[i] == '"') {
            end = line.find('"', i + 1);
            if (end == std::string_view::npos) end = line.size();
            tokens.emplace_back(line.substr(i + 1, end - i - 1));
        } else {
            end = line.find(' ', i);
            if (end == std::string_view::npos) end = line.size();
            tokens.emplace_back(line.substr(i, end - i));
        }
        i = end + 1;
    }
    return tokens;
}

// The extension begins with these letters, in any case.
bool extensionBegins(const std::string& token, const char* letters) {
    const std::size_t dot = token.rfind('.');
    if (dot == std::string::npos) return false;
    const std::size_t n = std::strlen(letters);
    if (token.size() - dot - 1 < n) return false;
    for (std::size_t k = 0; k < n; ++k) {
        if (std::tolower(static_cast<unsigned char>(token[dot + 1 + k])) != letters[k]) return false;
    }
    return true;
}

bool isAbsolute(const std::string& token) {
    return (token.size() >= 3 && std::isalpha(static_cast<unsigned char>(token[0])) != 0 && token[1] == ':' &&
            token[2] == '\\') ||
           (token.size() >= 2 && token[0] == '\\' && token[1] == '\\');
}

void refuseLongName() {
    ShowMessageBox(0, "Command Line File Name Too Long!", "WARNING!", kBoxWarningFlags, kBoxOk, -1, -1);
}

// The folder and the name, or the name as written when it is absolute.
// False (with the message shown) when the result would not fit.
bool buildPath(char* out, const char* folder, const std::string& token) {
    out[0] = '\0';
    std::string path;
    if (isAbsolute(token)) {
        path = token;
    } else {
        path = folder;
        if (!path.empty() && path.back() != '\\') path += '\\';
        path += token;
    }
    if (path.size() >= kPathChars) {
        refuseLongName();
        return false;
    }
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

bool fitsAsWritten(const std::string& token) {
    if (token.size() < kPathChars) return true;
    refuseLongName();
    return false;
}

void startPlay(plat::WindowH, std::uint32_t, std::uintptr_t id, std::uint32_t) {
    plat::killTimer(0, id);
    plat::postMessage(mainHwnd, MsgPlayRequest, 0, kPlayMultiTrack);
}

}  // namespace

std::int32_t CommandLineHasPlaySwitch() {
    for (const std::string& token : commandLineTokens()) {
        if (token == "/p" || token == "/P") return 1;
    }
    return 0;
}

void SchedulePlayAfterLoad() { plat::setTimer(0, 0, kPlayDelayMs, startPlay); }

void ParseCommandLinePrefs() {
    commandLinePrefsFile[0] = '\0';
    for (const std::string& token : commandLineTokens()) {
        if (!extensionBegins(token, "prf")) continue;
        buildPath(commandLinePrefsFile, prefsFileFolder, token);
        return;
    }
}

void ParseCommandLineFKeys() {
    commandLineFKeyFile[0] = '\0';
    commandLineAltFKeyFile[0] = '\0';
    commandLineThirdFKeyFile[0] = '\0';
    int found = 0;
    for (const std::string& token : commandLineTokens()) {
        if (!extensionBegins(token, "fky")) continue;
        ++found;
        if (found == 1) buildPath(commandLineFKeyFile, fkeyFileFolder, token);
        if (found == 2) buildPath(commandLineAltFKeyFile, fkeyFileFolder, token);
        if (found == 3 && fitsAsWritten(token)) {
            std::memcpy(commandLineThirdFKeyFile, token.c_str(), token.size() + 1);
        }
        if (found == 3) return;
    }
}

// "/p" counts only as a token of its own (either case), and only once a
// session was read: play starts a second later, from the message loop.
void OpenCommandLineFiles() {
    const std::vector<std::string> tokens = commandLineTokens();
    if (tokens.empty()) return;
    for (const std::string& token : tokens) {
        if (token.empty() || token[0] == '/' || !extensionBegins(token, "w")) continue;
        if (fitsAsWritten(token)) OpenSoundFile(token.c_str(), 0, 1);
        break;
    }
    const std::string* session = nullptr;
    for (const std::string& token : tokens) {
        if (!token.empty() && token[0] != '/' && extensionBegins(token, "e")) {
            session = &token;
            break;
        }
    }
    if (session == nullptr || !fitsAsWritten(*session)) return;
    PauseRegionCacheThread();
    const std::int32_t failed = ReadSessionFile(session->c_str());
    ResumeRegionCacheThread();
    if (failed == 0 && CommandLineHasPlaySwitch() != 0) SchedulePlayAfterLoad();
}
