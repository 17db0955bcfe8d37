// The custom-control file: the ready-made control-track commands of the
// Control Track view's custom list, as their 248-byte records followed by one
// all-0xFF end record.
#include <algorithm>
#include <cstring>

#include "app/config_files.h"
#include "app/file_reads.h"
#include "app/program_resources.h"
#include "app/safe_save.h"
#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "session/byte_order.h"
#include "session/session_tables.h"
#include "sync/control_track.h"

namespace {

constexpr char kFileName[] = "ZunVorkelCustomCtrl.dat";
constexpr char kTag[] = "ZUNVORKEL - VIRTUAL - CUSTOM CTRL DATA";
constexpr std::uint32_t kHeadBytes = 256;
constexpr std::uint32_t kTagBytes = 128;
constexpr std::uint32_t kRecordBytes = sizeof(CtrlTrackEntry);

}  // namespace

void ReadCustomCtrlFile() {
    char path[260];
    if (!ProgramFolderPath(path, kFileName)) return;
    const plat::FileH file =
        plat::createFile(path, plat::kGenericRead, plat::kShareRead, plat::kOpenExisting, plat::kFileAttributeNormal);
    if (file == plat::kInvalidFile) return;
    std::uint8_t head[kHeadBytes];
    char tag[kTagBytes + 1] = {};
    std::uint64_t size = 0;
    if (!ReadExactly(file, head, kHeadBytes) || !plat::getFileSize(file, size)) {
        plat::closeHandle(file);
        return;
    }
    std::memcpy(tag, head, kTagBytes);
    if (!plat::equalNoCase(tag, kTag)) {
        plat::closeHandle(file);
        return;
    }
    // Only the whole records the file holds, and no more than the table takes.
    const std::uint64_t m = LoadLe32(head + 128);
    const std::uint64_t present = (size - kHeadBytes) / kRecordBytes;
    const auto k = static_cast<std::int32_t>(std::min<std::uint64_t>(std::min(m, present), kMaxCustomCtrlRecords));
    if (k == 0 || GrowCustomCtrlTable(k + 1) != 0 || customCtrlTable == nullptr) {
        plat::closeHandle(file);
        return;
    }
    const std::uint32_t bytes = static_cast<std::uint32_t>(k) * kRecordBytes;
    const bool read = ReadExactly(file, customCtrlTable, bytes);
    plat::closeHandle(file);
    if (!read) {
        std::memset(customCtrlTable, 0xFF, bytes);
        return;
    }
    // The entries end at the first end record. A file cut short keeps every
    // whole entry; a complete one ends where its head says, whatever is there.
    std::int32_t count = 0;
    while (count < k && customCtrlTable[count].kind != -1) ++count;
    if (count == k && std::uint64_t(k) == m) --count;
    std::memset(&customCtrlTable[count], 0xFF, kRecordBytes);
    customCtrlCount = count;
}

void WriteCustomCtrlFile() {
    char path[260];
    if (!ProgramFolderPath(path, kFileName) || customCtrlTable == nullptr || customCtrlCount < 0) return;
    std::uint8_t head[kHeadBytes] = {};
    std::memcpy(head, kTag, sizeof kTag - 1);
    const auto m = static_cast<std::uint32_t>(customCtrlCount) + 1;
    StoreLe32(head + 128, m);
    // The record behind the last entry is the end record, whatever it held.
    std::memset(&customCtrlTable[customCtrlCount], 0xFF, kRecordBytes);
    ReplacingFile save;
    if (BeginFileReplacing(save, path) != kSaveDone) {
        AbandonFileReplacing(save);
        return;
    }
    WriteReplacing(save, head, kHeadBytes);
    WriteReplacing(save, customCtrlTable, m * kRecordBytes);
    FinishFileReplacing(save);
}
