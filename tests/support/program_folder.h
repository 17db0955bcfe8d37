// Program folders of a test's own, made of links to the files the build puts
// beside the program, so whatever the program saves beside itself stays in
// the test's folder and the build's folder stays as the build left it.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <system_error>

namespace test_support {

// The built-in skin, the fonts and the dither data: what the program needs to start.
inline constexpr std::initializer_list<const char*> kProgramDataFiles = {
    "ZunVorkelGraphics.dll", "JUXFonts.dll", "Configuration/ZunVorkelData.dat"};

// Everything the build makes in the program folder: the data files, the
// "Steel" Shades file and the video module with its resources.
inline constexpr std::initializer_list<const char*> kBuiltProgramFiles = {
    "ZunVorkelGraphics.dll", "JUXFonts.dll", "Configuration/ZunVorkelData.dat", "Shades/Steel.shd",
    "Native_PlugIns/ZunVorkelFx_Ocellar.so", "Native_PlugIns/ZunVorkelFx_Ocellar.res"};

// Links each of those files that bin holds into the folder at, inside real
// folders, so a file saved beside one lands in the test's folder.
inline void linkProgramFiles(const std::filesystem::path& bin, const std::filesystem::path& at,
                             std::initializer_list<const char*> names) {
    std::error_code ec;
    std::filesystem::create_directories(at, ec);
    for (const char* name : names) {
        if (!std::filesystem::exists(bin / name)) continue;
        std::filesystem::create_directories((at / name).parent_path(), ec);
        std::filesystem::create_symlink(bin / name, at / name, ec);
    }
}

// The program's executable linked into the folder at with the files of
// `names` from its own folder, so the program started from there takes that
// folder as its program folder; the executable to start.
inline std::filesystem::path makeProgramFolder(const std::filesystem::path& program, const std::filesystem::path& at,
                                               std::initializer_list<const char*> names = kProgramDataFiles) {
    std::filesystem::create_directories(at / "Configuration");
    std::error_code linked;
    std::filesystem::create_hard_link(program, at / program.filename(), linked);
    if (linked) std::filesystem::copy_file(program, at / program.filename());
    linkProgramFiles(program.parent_path(), at, {"libzvplatform.so"});
    linkProgramFiles(program.parent_path(), at, names);
    return at / program.filename();
}

}  // namespace test_support
