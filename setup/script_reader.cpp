// The script "SETUP.INI": sections of lines, each found from a reading place
// that only moves forward, so the script holds its sections in the order the
// program reads them.
#include <cstring>

#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "setup/setup.h"

namespace {

// The sections in the order they are read.
const char* const kSections[] = {
    "TITLE_BITMAP",     "BACKGROUND_BITMAP", "MSG_BACKGROUND_BITMAP", "INSTALL_NEW_TEXT",
    "PATH_TEXT",        "GROUP_TEXT",        "COMPLETE_TEXT",         "PROGRAM_DIRECTORY",
    "SUB_DIRECTORIES",  "SOURCE_FILES",      "DESTINATION_FILES",     "WINDOWS_DIR_FILES",
    "WINDOWS_SYSTEM_DIR_FILES", "FX_INI_UPDATE", "GROUP_NAME",        "GROUP_ICONS",
};

// Lines end with CR LF; a bare LF ends one too.
const char* lineEnd(const char* p) {
    while (p < scriptEnd && *p != '\r' && *p != '\n' && *p != '\0') ++p;
    return p;
}
// Steps over one line ending: CR LF counts as one, so two CR LF pairs in a row leave an empty line
// between them. At a zero byte or scriptEnd it returns p unchanged, so a loop that calls it has to
// test atEnd first or it would not finish.
const char* nextLine(const char* p) {
    p = lineEnd(p);
    if (p < scriptEnd && *p == '\r') ++p;
    if (p < scriptEnd && *p == '\n') ++p;
    return p;
}
bool atEnd(const char* p) { return p >= scriptEnd || *p == '\0'; }

// The line after the section's own line, or null when it is not found from p on.
const char* findSection(const char* p, const char* name) {
    if (p == nullptr) return nullptr;
    const std::size_t length = std::strlen(name);
    while (!atEnd(p)) {
        const char* end = lineEnd(p);
        // The length test comes first and keeps p[length + 1] inside the line. For "PATH_TEXT", 9
        // characters, the line needs at least 11 and p[10] must be the closing bracket. Whatever
        // follows the bracket on that line is ignored.
        if (*p == '[' && std::size_t(end - p) >= length + 2 && p[length + 1] == ']' &&
            plat::equalNoCase(std::string_view(p + 1, length), name))
            return nextLine(p);
        p = nextLine(p);
    }
    return nullptr;
}

// Cuts a line that is too long and ends it with a zero byte. size must be at least 1, since size -
// 1 would wrap round for 0.
void copyLine(const char* from, const char* to, char* buffer, std::size_t size) {
    std::size_t n = std::size_t(to - from);
    if (n > size - 1) n = size - 1;
    std::memcpy(buffer, from, n);
    buffer[n] = '\0';
}

}  // namespace

std::int32_t LoadSetupIni() {
    const plat::FileH file =
        plat::createFile("SETUP.INI", plat::kGenericRead, plat::kShareRead, plat::kOpenExisting, 0);
    if (file == plat::kInvalidFile) return 4;
    std::memset(scriptBuffer, 0, kScriptBufferSize + 1);
    std::uint32_t got = 0;
    // The read limit is below the buffer size, so the zero byte written at scriptBuffer[got] stays
    // inside the buffer. Script text past the limit is not seen.
    const bool read = plat::readFile(file, scriptBuffer, kScriptMaxRead, &got);
    plat::closeHandle(file);
    if (!read) return 4;
    scriptBuffer[got] = '\0';
    scriptEnd = scriptBuffer + got;
    scriptCursor = scriptBuffer;
    return 0;
}

// Walks with its own pointer and leaves scriptCursor alone, so the readers still start at the top
// afterwards. A section that is present but out of order counts as missing.
bool ScriptHasAllSections() {
    const char* p = scriptBuffer;
    for (const char* name : kSections)
        if ((p = findSection(p, name)) == nullptr) return false;
    return true;
}

void ReadIniValue(char* buffer, std::size_t size, const char* name) {
    buffer[0] = '\0';
    const char* p = findSection(scriptCursor, name);
    if (p == nullptr) {
        // After a missing section the cursor stands at the end, so later reads from it come back
        // empty too.
        scriptCursor = scriptEnd;
        return;
    }
    copyLine(p, lineEnd(p), buffer, size);
    scriptCursor = nextLine(p);
}

void ReadIniText(char* buffer, std::size_t size, const char* name) {
    buffer[0] = '\0';
    const char* p = findSection(scriptCursor, name);
    if (p == nullptr) {
        scriptCursor = scriptEnd;
        return;
    }
    std::size_t length = 0;
    auto append = [&](const char* from, std::size_t n) {
        // Clips to the room left, keeping one byte for the closing zero: a buffer of 4096 takes
        // 4095 characters.
        if (n > size - 1 - length) n = size - 1 - length;
        std::memcpy(buffer + length, from, n);
        length += n;
        buffer[length] = '\0';
    };
    while (!atEnd(p) && lineEnd(p) != p) {
        const char* end = lineEnd(p);
        const char* from = p;
        const char* to = end;
        // The text runs from the opening quote to the last quote on the line, and what follows
        // that is dropped. Without a second quote it runs to the end of the line.
        if (*p == '"') {
            from = p + 1;
            const char* close = end;
            while (close > from && close[-1] != '"') --close;
            if (close > from) to = close - 1;
        }
        // Lines are joined with nothing between them; a quoted empty line gives the line break.
        // The lines "One", "" and "Two", each in quotes, become One, a newline, Two.
        if (to == from) append("\n", 1);
        else append(from, std::size_t(to - from));
        p = nextLine(p);
    }
    scriptCursor = p;
}

void ReadProgramDirectories() {
    char value[kPathSize];
    ReadIniValue(value, sizeof value, "PROGRAM_DIRECTORY");
    // The first character is the flag and the folder starts at the third: "1 C:\GAME" sets
    // mustExist to 1 and programDirectory to "C:\GAME". An empty value leaves both as they were.
    if (value[0] != '\0') mustExist = value[0] != '0' ? 1 : 0;
    if (std::strlen(value) > 2) std::strcpy(programDirectory, value + 2);
    std::memset(subDirectories, 0, sizeof subDirectories);
    ScriptList list{scriptCursor};
    for (std::int32_t i = 0; i < kSubDirectoryCount; ++i)
        if (ReadNextSectionLine(list, "SUB_DIRECTORIES", subDirectories[i], kPathSize) == 0) break;
    scriptCursor = list.at;
}

// The first call searches for the section and later calls go on from list.at, so name matters
// until the section is found. Once ended is set, each call gives an empty buffer and 0.
std::int32_t ReadNextSectionLine(ScriptList& list, const char* name, char* buffer, std::size_t size) {
    buffer[0] = '\0';
    if (list.ended) return 0;
    if (!list.inSection) {
        const char* p = findSection(list.at, name);
        if (p == nullptr) {
            list.at = scriptEnd;
            list.ended = true;
            return 0;
        }
        list.at = p;
        list.inSection = true;
    }
    if (atEnd(list.at) || lineEnd(list.at) == list.at) {
        list.ended = true;
        return 0;
    }
    copyLine(list.at, lineEnd(list.at), buffer, size);
    list.at = nextLine(list.at);
    return std::int32_t(std::strlen(buffer));
}

// Pairs lines by position, the third source with the third destination. Both buffers must hold
// kPathSize bytes, as no size is passed in.
bool ReadNextFilePair(char* source, char* destination) {
    if (ReadNextSectionLine(sourceList, "SOURCE_FILES", source, kPathSize) == 0) return false;
    // The destinations follow the source list, so their search starts there.
    if (!destinationList.inSection && !destinationList.ended) destinationList.at = sourceList.at;
    return ReadNextSectionLine(destinationList, "DESTINATION_FILES", destination, kPathSize) != 0;
}

std::int32_t ReadNextGroupIcon(ScriptList& list, char* buffer) {
    return ReadNextSectionLine(list, "GROUP_ICONS", buffer, kPathSize);
}
