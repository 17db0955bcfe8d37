// The Fx group file: the FX Choices group names, each listed module's group
// mask and kind, and the default group. Modules are matched to the saved ones
// again on every read, so installs, removals and reordering between runs keep
// each module's groups.
#include <algorithm>
#include <cstring>
#include <vector>

#include "app/config_files.h"
#include "app/file_reads.h"
#include "app/program_resources.h"
#include "app/record_image.h"
#include "app/safe_save.h"
#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "plugins/fx_modules.h"

namespace {

constexpr char kFileName[] = "ZunVorkelFx.grp";
constexpr char kTag[] = "ZUNVORKEL - VIRTUAL - FX CHOICES GROUP DATA";
constexpr std::uint32_t kHeadBytes = 256;
constexpr std::uint32_t kTagBytes = 128;
constexpr std::uint32_t kNameBytes = 128;
constexpr std::uint32_t kGroupRows = 31;
constexpr std::uint32_t kGroupNameBytes = 48;
constexpr std::int32_t kMaxGroup = 30;

// A damaged or foreign file: the groups stay as they are, shown from "All".
void refuse(plat::FileH file) {
    plat::closeHandle(file);
    fxChoicesGroups.defaultGroup = 0;
}

}  // namespace

void ReadFxGroupFile() {
    char path[260];
    if (!ProgramFolderPath(path, kFileName)) return;
    const plat::FileH file =
        plat::createFile(path, plat::kGenericRead, plat::kShareRead, plat::kOpenExisting, plat::kFileAttributeNormal);
    if (file == plat::kInvalidFile) return;
    std::uint8_t head[kHeadBytes];
    char tag[kTagBytes + 1] = {};
    if (!ReadExactly(file, head, kHeadBytes)) return refuse(file);
    std::memcpy(tag, head, kTagBytes);
    if (!plat::equalNoCase(tag, kTag)) return refuse(file);

    // The counts must fit the tables and the file before anything is read.
    const std::uint32_t n = LoadLe32(head + 128);
    const std::uint32_t g = LoadLe32(head + 132);
    const auto defaultGroup = static_cast<std::int32_t>(LoadLe32(head + 136));
    std::uint64_t size = 0;
    if (n > static_cast<std::uint32_t>(kMaxFxModules) || g > kGroupRows || !plat::getFileSize(file, size) ||
        size < kHeadBytes + std::uint64_t(n) * (kNameBytes + 8) + std::uint64_t(g) * kGroupNameBytes)
        return refuse(file);

    std::vector<char> names(std::size_t(n) * kNameBytes);
    std::vector<std::uint8_t> words(std::size_t(n) * 8);
    char groupNames[kGroupRows][kGroupNameBytes];
    std::memcpy(groupNames, fxChoicesGroups.names, sizeof groupNames);
    if (!ReadExactly(file, names.data(), n * kNameBytes) || !ReadExactly(file, words.data(), n * 8) ||
        !ReadExactly(file, groupNames, g * kGroupNameBytes))
        return refuse(file);
    plat::closeHandle(file);
    for (std::uint32_t row = 0; row < g; ++row) TerminateField(groupNames[row], kGroupNameBytes);
    std::memcpy(fxChoicesGroups.names, groupNames, sizeof groupNames);

    // Each listed module takes at most one saved entry: first the exact
    // matches, then a module of the same name and kind elsewhere, then the
    // same name at the same place whatever its kind.
    std::vector<std::uint8_t> claimed(std::size_t(fxModuleCount), 0);
    std::vector<std::uint8_t> placed(n, 0);
    auto nameOf = [&](std::uint32_t i) { return &names[std::size_t(i) * kNameBytes]; };
    auto kindOf = [&](std::uint32_t i) { return static_cast<std::int32_t>(LoadLe32(&words[(std::size_t(n) + i) * 4])); };
    auto give = [&](std::uint32_t i, std::int32_t j) {
        fxModules.groupMask[j] = LoadLe32(&words[std::size_t(i) * 4]);
        claimed[std::size_t(j)] = placed[i] = 1;
    };
    for (std::uint32_t i = 0; i < n; ++i) TerminateField(nameOf(i), kNameBytes);
    auto samePlace = [&](std::uint32_t i) {
        const auto j = static_cast<std::int32_t>(i);
        return j < fxModuleCount && claimed[i] == 0 && plat::equalNoCase(fxModules.displayName[j], nameOf(i));
    };
    for (std::uint32_t i = 0; i < n; ++i)
        if (samePlace(i) && fxModules.kind[i] == kindOf(i)) give(i, static_cast<std::int32_t>(i));
    for (std::uint32_t i = 0; i < n; ++i) {
        for (std::int32_t j = 0; placed[i] == 0 && j < fxModuleCount; ++j)
            if (claimed[std::size_t(j)] == 0 && fxModules.kind[j] == kindOf(i) &&
                plat::equalNoCase(fxModules.displayName[j], nameOf(i)))
                give(i, j);
    }
    for (std::uint32_t i = 0; i < n; ++i)
        if (placed[i] == 0 && samePlace(i)) give(i, static_cast<std::int32_t>(i));
    UpdateUsedFxGroupMask();
    fxChoicesGroups.defaultGroup = defaultGroup >= 0 && defaultGroup <= kMaxGroup ? defaultGroup : 0;
    fxChoicesGroups.shownGroup = fxChoicesGroups.defaultGroup;
}

void WriteFxGroupFile() {
    char path[260];
    if (!ProgramFolderPath(path, kFileName)) return;
    const auto n = static_cast<std::uint32_t>(std::clamp(fxModuleCount, 0, kMaxFxModules));
    std::vector<std::uint8_t> image(kHeadBytes + std::size_t(n) * (kNameBytes + 8) + kGroupRows * kGroupNameBytes);
    std::uint8_t* p = image.data();
    std::memcpy(p, kTag, sizeof kTag - 1);
    StoreLe32(p + 128, n);
    StoreLe32(p + 132, kGroupRows);
    StoreLe32(p + 136, static_cast<std::uint32_t>(fxChoicesGroups.defaultGroup));
    p += kHeadBytes;
    for (std::uint32_t i = 0; i < n; ++i, p += kNameBytes) std::memcpy(p, fxModules.displayName[i], kNameBytes);
    for (std::uint32_t i = 0; i < n; ++i, p += 4) StoreLe32(p, fxModules.groupMask[i]);
    for (std::uint32_t i = 0; i < n; ++i, p += 4) StoreLe32(p, static_cast<std::uint32_t>(fxModules.kind[i]));
    std::memcpy(p, fxChoicesGroups.names, kGroupRows * kGroupNameBytes);
    WriteFileReplacing(path, image.data(), static_cast<std::uint32_t>(image.size()));
}
