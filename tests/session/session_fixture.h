// The edit system started on empty tables for each test, with a temporary
// folder for sound files written by the test itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/sound_files.h"

// Runs each test between InitEditSystem and FreeEditSystem and supplies sound files and regions to
// work on. TearDown frees the edit system before it deletes the folder, so the tables are given up
// while their files still exist. makeRegion calls writeWave only for a name that is not on disk
// yet, so several regions can share one file. Code under test gets paths from programPath, while
// the tests reach the same files through hostFolder.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // chose.
        char pattern[] = "/tmp/zvsessionXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        hostFolder = pattern;
        sessionSampleRate = 44100;
        ASSERT_EQ(InitEditSystem(), 0);
    }
    void TearDown() override {
        FreeEditSystem();
        std::filesystem::remove_all(hostFolder);
    }

    std::string programPath(const std::string& name) const {
        return plat::programPathFromHostPath(hostFolder + "/" + name);
    }

    // A canonical WAVE file of the format with frames of silence.
    std::string writeWave(const std::string& name, std::int32_t code, std::uint32_t rate,
                          std::uint32_t frames) const {
        std::string path = programPath(name);
        plat::FileH h = plat::createFile(path, plat::kGenericRead | plat::kGenericWrite, plat::kShareRead,
                                         plat::kCreateAlways, 0);
        EXPECT_NE(h, plat::kInvalidFile);
        SoundFileInfo info{};
        info.handle = h;
        info.formatCode = code;
        info.sampleRate = rate;
        EXPECT_EQ(WriteWaveHeader(&info), 0);
        // blockAlign is still 0 in the struct set up above; WriteWaveHeader fills it in, so the
        // buffer can be sized only after that call.
        std::vector<std::uint8_t> silence(std::size_t(frames) * info.blockAlign);
        std::uint32_t done = 0;
        EXPECT_TRUE(plat::setFilePointer(h, 0, plat::kFileEnd, nullptr));
        EXPECT_TRUE(plat::writeFile(h, silence.data(), std::uint32_t(silence.size()), &done));
        // Has to follow the data, since the header was written before the file had its final
        // length.
        EXPECT_EQ(FixWaveHeader(h), 0);
        plat::closeHandle(h);
        return path;
    }

    // A region over frames [start, end) of a new 44100 Hz file.
    std::int32_t makeRegion(const std::string& fileName, std::uint32_t start, std::uint32_t end,
                            const char* name = nullptr) {
        std::string path = programPath(fileName);
        // 441000 frames are ten seconds at 44100 Hz; the regions a test asks for must end within
        // them.
        if (!std::filesystem::exists(hostFolder + "/" + fileName)) writeWave(fileName, 3, 44100, 441000);
        std::int32_t index = -1;
        EXPECT_EQ(CreateRegion(path.c_str(), name, start, end, -1, &index), 0);
        return index;
    }

    std::string hostFolder;
};
