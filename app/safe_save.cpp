// The one place the program replaces a file it saves: the new contents go to a
// temporary file beside the old one, are flushed, and only then take the old
// name in one rename, so a failed save always leaves the previous good file.
#include "app/safe_save.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/handles.h"
#include "platform/base/thread.h"
#include "platform/fs/file.h"

const char* ReplacingTempSuffix() {
    // The process id keeps two programs saving one file (an untitled
    // session's undo ring, a shared preferences file) off each other's
    // temporary file, where one's rename would take away the other's.
    static const std::string suffix = [] {
        char text[24];
        std::snprintf(text, sizeof text, ".~sv%u", plat::currentProcessId());
        return std::string(text);
    }();
    return suffix.c_str();
}

std::int32_t BeginFileReplacing(ReplacingFile& save, const char* path) {
    save = ReplacingFile{};
    // A name that is a link keeps being one: the file it points at is the one
    // replaced, with its temporary beside it so the rename stays one step.
    std::string target;
    if (path[0] == '\0' || !plat::resolveFileLink(path, target)) return kSaveCreateFailed;
    const std::size_t length = target.size();
    const char* suffix = ReplacingTempSuffix();
    const std::size_t suffixLength = std::strlen(suffix);
    if (length + suffixLength + 1 > sizeof save.tempPath) return kSaveCreateFailed;
    std::memcpy(save.path, target.c_str(), length + 1);
    std::memcpy(save.tempPath, target.data(), length);
    std::memcpy(save.tempPath + length, suffix, suffixLength + 1);
    // A read-only file refuses to be replaced, as it would refuse being emptied.
    const std::uint32_t attributes = plat::getFileAttributes(save.path);
    if (attributes != plat::kInvalidFileAttributes && (attributes & plat::kFileAttributeReadOnly) != 0)
        return kSaveCreateFailed;
    save.file = plat::createFile(save.tempPath, plat::kGenericWrite, plat::kShareNone, plat::kCreateAlways,
                                 plat::kFileAttributeNormal | plat::kFileFlagWriteThrough);
    return save.file == plat::kInvalidFile ? kSaveCreateFailed : kSaveDone;
}

std::int32_t WriteReplacing(ReplacingFile& save, const void* data, std::uint32_t count) {
    if (save.file == plat::kInvalidFile || save.failed != 0) return kSaveWriteFailed;
    std::uint32_t done = 0;
    if (count != 0 && (!plat::writeFile(save.file, data, count, &done) || done != count)) {
        save.failed = 1;
        return kSaveWriteFailed;
    }
    return kSaveDone;
}

void AbandonFileReplacing(ReplacingFile& save) {
    if (save.file != plat::kInvalidFile) plat::closeHandle(save.file);
    save.file = plat::kInvalidFile;
    if (save.tempPath[0] != '\0') plat::deleteFile(save.tempPath);
    save.tempPath[0] = '\0';
}

std::int32_t FinishFileReplacing(ReplacingFile& save) {
    if (save.file == plat::kInvalidFile) return kSaveCreateFailed;
    if (save.failed != 0 || !plat::flushFileBuffers(save.file)) {
        AbandonFileReplacing(save);
        return kSaveWriteFailed;
    }
    plat::closeHandle(save.file);
    save.file = plat::kInvalidFile;
    const bool replaced = plat::moveFile(save.tempPath, save.path, plat::kMoveReplaceExisting);
    if (replaced) save.tempPath[0] = '\0';
    AbandonFileReplacing(save);
    return replaced ? kSaveDone : kSaveCreateFailed;
}

std::int32_t WriteFileReplacing(const char* path, const void* data, std::uint32_t count) {
    ReplacingFile save;
    if (const std::int32_t begun = BeginFileReplacing(save, path); begun != kSaveDone) {
        AbandonFileReplacing(save);
        return begun;
    }
    if (WriteReplacing(save, data, count) != kSaveDone) {
        AbandonFileReplacing(save);
        return kSaveWriteFailed;
    }
    return FinishFileReplacing(save);
}
