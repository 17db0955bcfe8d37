// After the copy: the effect-module list gains the script's lines, and the
// program group with its items is made through the program-group service.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "platform/install/program_group.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "setup/setup.h"

namespace {

constexpr std::uint32_t kExclamationIcon = 0x30;
constexpr std::size_t kCommandBlock = 256;
constexpr const char* kGroupFailed = "Error Creating Group";
constexpr const char* kIconFailed = "Error Creating Group Icon";

const char* const kListFiles[] = {
    "Zun32FX.ini",
    "ZunTibb32FX.ini",
    "ZunKarFX.ini",
    "Zun32VeskFX.ini",
    "Native_PlugIns\\ZunVorkelFX_Native.ini",
    "Native_PlugIns\\QDV_FX_Native.ini",
};

bool hasLine(const std::string& data, const char* line) {
    std::size_t from = 0;
    while (from < data.size()) {
        std::size_t to = data.find('\n', from);
        if (to == std::string::npos) to = data.size();
        std::size_t end = to;
        if (end > from && data[end - 1] == '\r') --end;
        if (plat::equalNoCase(std::string_view(data).substr(from, end - from), line)) return true;
        from = to + 1;
    }
    return false;
}

bool writeWhole(const std::string& path, const std::string& data) {
    const std::string temporary = path + ".zvtmp";
    const plat::FileH out =
        plat::createFile(temporary, plat::kGenericWrite, plat::kShareNone, plat::kCreateAlways, 0);
    if (out == plat::kInvalidFile) return false;
    std::uint32_t written = 0;
    const bool ok = plat::writeFile(out, data.data(), std::uint32_t(data.size()), &written) && written == data.size();
    const bool closed = plat::closeHandle(out);
    if (!ok || !closed || !plat::moveFile(temporary, path, plat::kMoveReplaceExisting)) {
        plat::deleteFile(temporary);
        return false;
    }
    return true;
}

// A group or item name the service takes as it is: none of the characters
// that end its arguments or commands, no folder separator.
bool plainName(std::string_view name) {
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || std::strchr("[]()\"/", c) != nullptr) return false;
    return true;
}

void groupFailure(const char* text) {
    ShowSetupMessageBox(setupMainWindow, text, "", kExclamationIcon, 0);
    aborted = 1;
}

// The icon line: a path relative to the program folder, the closing quote,
// then the item's name and any further arguments.
bool iconLineFits(const char* line) {
    const char* quote = std::strchr(line, '"');
    if (quote == nullptr) return false;
    const std::string path(line, quote);
    if (!StaysInside(path.c_str())) return false;
    for (const char* p = line; *p != '\0'; ++p)
        if (static_cast<unsigned char>(*p) < 0x20) return false;
    std::string_view rest(quote + 1);
    if (rest.empty()) return true;
    if (rest.front() != ',') return false;
    rest.remove_prefix(1);
    const std::size_t comma = rest.find(',');
    std::string_view name = rest.substr(0, comma);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    return name.empty() || plainName(name);
}

}  // namespace

std::int32_t UpdateFxIniFile() {
    ScriptList updates{scriptCursor};
    char line[kPathSize];
    if (ReadNextSectionLine(updates, "FX_INI_UPDATE", line, sizeof line) == 0) return 0;
    std::string path;
    plat::FileH file = plat::kInvalidFile;
    for (const char* candidate : kListFiles) {
        path = std::string(programDirectory) + candidate;
        file = plat::createFile(path, plat::kGenericRead | plat::kGenericWrite, plat::kShareRead, plat::kOpenExisting,
                                0);
        if (file != plat::kInvalidFile) break;
    }
    if (file == plat::kInvalidFile) return 1;
    std::uint64_t size = 0;
    std::string data;
    bool read = plat::getFileSize(file, size) && size < (std::uint64_t(1) << 30);
    if (read) {
        data.resize(std::size_t(size));
        std::uint32_t got = 0;
        read = plat::readFile(file, data.data(), std::uint32_t(size), &got) && got == size;
    }
    plat::closeHandle(file);
    if (!read) {
        ShowNotFound(path);
        return 2;
    }
    bool appended = false;
    do {
        if (hasLine(data, line)) continue;
        if (!data.empty() && data.back() != '\n') data += "\r\n";
        data += line;
        data += "\r\n";
        appended = true;
    } while (ReadNextSectionLine(updates, "FX_INI_UPDATE", line, sizeof line) > 0);
    if (appended && !writeWhole(path, data)) {
        ShowNotFound(path);
        return 2;
    }
    return 0;
}

void ShowGroupWindow() {
    char name[kPathSize];
    ReadIniValue(name, sizeof name, "GROUP_NAME");
    if (name[0] == '\0') {
        ShowCompleteWindow();
        return;
    }
    groupWindow = CreateStepWindow(400, 300, MainClientHeight() - 340);
    if (groupWindow == 0) return;
    plat::Rect client;
    plat::getClientRect(groupWindow, client);
    if (AddStepButton(groupWindow, "OK", 510, 10) == 0 ||
        AddStepButton(groupWindow, "Cancel", 512, client.width() - 110) == 0) {
        CloseStepWindow(groupWindow);
        return;
    }
    plat::showWindow(groupWindow, 5);
    plat::updateWindow(groupWindow);
    if (AddStepEdit(groupWindow, name) == 0) CloseStepWindow(groupWindow);
}

void CreateProgramGroup() {
    aborted = 0;
    char name[129];
    plat::getWindowText(plat::getDlgItem(groupWindow, 100), name, sizeof name);
    CloseStepWindow(groupWindow);
    RepaintMainWindow();
    char command[kCommandBlock + 1];
    const int length = std::snprintf(command, sizeof command, "[CreateGroup(%s)][ShowGroup(%s,1)]", name, name);
    if (!plainName(name) || length < 0 || std::size_t(length) >= kCommandBlock || SendProgmanCommand(command) != 0)
        return groupFailure(kGroupFailed);
    ScriptList icons{scriptCursor};
    char line[kPathSize];
    while (ReadNextGroupIcon(icons, line) > 0) {
        const int n = std::snprintf(command, sizeof command, "[AddItem(\"%s%s)]", programDirectory, line);
        if (!iconLineFits(line) || n < 0 || std::size_t(n) >= kCommandBlock || SendProgmanCommand(command) != 0)
            return groupFailure(kIconFailed);
    }
}

std::int32_t SendProgmanCommand(const char* text) { return plat::executeProgramGroupCommand(text); }
