// Recording on the manual-clock audio backends: a session "Song.edl" at
// 44100/16 in a folder of its own, the capture folder's in_01.wav on input
// pair 1, 1024-frame buffers, and the threads' steps run by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/input_state.h"
#include "app/main_menu.h"
#include "app/preferences.h"
#include "app/worker_threads.h"
#include "engine/engine_buffers.h"
#include "engine/engine_preparation.h"
#include "engine/meter_collection.h"
#include "engine/mix_rings.h"
#include "engine/recording.h"
#include "engine/strip_block.h"
#include "engine/transport.h"
#include "engine/transport_passes.h"
#include "engine/wave_driver_model.h"
#include "mixer/mixer_params.h"
#include "platform/audio/audio_config.h"
#include "platform/audio/manual_clock.h"
#include "platform/base/handles.h"
#include "platform/dialogs/dialog_answers.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "session/mt_edits.h"
#include "session/peak_files.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "tests/support/sound_file_bytes.h"
#include "views/multitrack.h"
#include "play_settings.h"

namespace {

// Sets up a recording run that repeats exactly. SetUp writes a known input as in_01.wav, points
// the audio backend at that folder and brings the engine's, session's and preferences' globals to
// fixed values before the buffers are made. Run then moves the manual clock one buffer at a time
// and calls the capture and writing steps in order on the calling thread. Tests compare the
// resulting files with inputData, or with the peak file PeakBuild makes from the same sound file.
// TearDown stops the engine before it frees what the engine uses.
constexpr std::uint32_t kFrames = 1024;
// 140 buffers, or 573440 bytes as 16-bit stereo: more than the 100 buffers a long run records.
constexpr std::uint32_t kInputFrames = 140 * kFrames;

// The sides follow different patterns, so swapped, shifted or repeated data shows. Left runs from
// -30000 to 29999 and right from 12000 down to -11999; frame 0 is -30000, 12000 and frame 1 is
// -22081, 11963. Frame 0 is not silent, which LeadingSilentFrames needs to find where the input
// begins.
std::int16_t InputSample(std::uint32_t i, bool right) {
    return static_cast<std::int16_t>(right ? 12000 - static_cast<std::int32_t>(i * 37u % 24000u)
                                           : static_cast<std::int32_t>(i * 7919u % 60000u) - 30000);
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The log keeps the first 159 characters of each text.
[[maybe_unused]] bool Logged(const char* text) {
    // Compares whole lines after cutting the wanted text to the log's length, so a longer text
    // still matches while a mere part of a line does not.
    for (const auto& line : engineMessageLog)
        if (std::string(line) == std::string(text).substr(0, sizeof line - 1)) return true;
    return false;
}

constexpr const char* kFileTrouble =
    "Trouble Creating Or Opening File For Write Operation!\nCheck Track Label For Illegal FileName Characters.\nMake Sure "
    "There Is Enough Disk Space For The Operation.";

class Recording : public ::testing::Test {
public:
    // Public so that the arranging functions of the failure table can reach it through a Recording
    // reference.
    std::string folder;
    // Another backend than the capture folder, set by a derived fixture.
    std::string audioConfiguration;

protected:
    std::vector<std::uint8_t> inputData;  // in_01.wav's data bytes

    void SetUp() override {
        // The test's name is part of the folder's, which keeps tests from sharing files.
        folder = (std::filesystem::temp_directory_path() /
                  ("zv_rec_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                     .string();
        // Clears what an interrupted run left, which would otherwise be appended to as an earlier
        // take.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        inputData.clear();
        // Left then right, each as two little-endian bytes, the order of the data in a WAVE file.
        for (std::uint32_t i = 0; i < kInputFrames; ++i)
            for (bool right : {false, true}) zvtest::putLittle(inputData, static_cast<std::uint16_t>(InputSample(i, right)), 2);
        zvtest::writeSoundFile(folder + "/in_01.wav", false, 44100, 16, 2, inputData);
        ASSERT_TRUE(plat::setAudioConfiguration(audioConfiguration.empty() ? "capture:" + folder : audioConfiguration));
        plat::setManualAudioClock(true);
        ASSERT_EQ(InitEditSystem(), 0);  // before the settings: it forgets the devices
        UseTestPlaySettings(1, kFrames, 44100);
        // Two capture devices are present, so automatic stereo choices run out at the third meter.
        prefs.waveInIds[0] = 0;
        prefs.waveInIds[1] = 1;
        prefs.inPreloadBuffers = 2;
        prefs.autoRewind = 0;
        prefs.recordLoopbackLatency = 0;
        prefs.soundFileRecordPath[0] = '\0';
        engineStopReason = 0;
        engineState = 0;
        engineRunning = 0;
        postStopAction = 0;
        savedEngineState = 0;
        waitCursorActive = 0;
        workerThreads[kTransportClockThread].busy = 0;
        mtCursor = MtCursorState{};
        mtMarks = MarkedArea{};
        InitMixer();
        confirmSuppressCount = 1;
        // Made after the play settings, which fix the buffer size and rate.
        ASSERT_EQ(AllocSourceBuffers(), 0);
        ASSERT_EQ(AllocDeviceBuffers(), 0);
        std::snprintf(sessionPath, sizeof sessionPath, "%s", plat::programPathFromHostPath(folder + "/Song.edl").c_str());
        // With no base name, takes are named after the session, as in Song_Track01.wav.
        takeBaseName[0] = '\0';
        for (std::int32_t t = 0; t < 48; ++t) channelLabels[t][0] = '\0';
        for (auto& l : inputLeftInUse) l = 0;
        for (auto& r : inputRightInUse) r = 0;
        ResetRecordInputMemory();
        engineMessageCount = 0;
        for (auto& line : engineMessageLog) line[0] = '\0';
    }

    void TearDown() override {
        RequestEngineStop();
        FinishEngineStop();
        // Disarming is refused in a recording state, so the state is cleared before the meters are
        // removed.
        engineState = 0;
        // Goes over the meter slots and not the tracks, so the SoundFile's meter is removed as
        // well; a slot with track -1 is free.
        for (std::int32_t m = 0; m < kMaxRecordMeters; ++m)
            if (recordMeters[m].track != -1) DisarmRecordTrack(recordMeters[m].track);
        plat::failWritesPast("", 0);
        FreeSourceBuffers();
        FreeDeviceRings();
        FreeEditSystem();
        confirmSuppressCount = 0;
        sessionPath[0] = '\0';
        plat::setManualAudioClock(false);
        std::filesystem::remove_all(folder);
    }

    // The device buffers as the wave-done thread serves them, with the record
    // thread's step after each and, unless told not to, the disk writer's.
    // With mix, the mix thread's passes run first, filling the outputs ahead.
    void Run(std::int32_t buffers, bool write = true, bool mix = false) {
        // Ends early once a stop reason is set, leaving it for the test to read.
        for (std::int32_t b = 0; b < buffers && engineStopReason.load() == kStopNone; ++b) {
            for (std::int32_t i = 0; mix && i < 4; ++i) RunMixPass();
            // Each step depends on the one before: the clock fills a device buffer, the drain
            // hands it on, the capture copies it to the meters' rings, and the writer empties
            // those. Without write the data piles up in the rings.
            plat::advanceAudioClock(kFrames);
            DrainWaveCallbackQueue();
            CaptureRecordInputs();
            if (write) WriteRecordedData(-1, 0);
        }
    }

    // The silent 16-bit stereo frames a WAVE file's data begins with.
    static std::uint32_t LeadingSilentFrames(const std::vector<std::uint8_t>& file) {
        // The sample data starts after a 44-byte header.
        std::size_t at = 44;
        while (at < file.size() && file[at] == 0) ++at;
        // Four bytes make a frame, and a partly silent frame is not counted: 8195 zero bytes give
        // 2048.
        return std::uint32_t((at - 44) / 4);
    }

    // Turns a path in the program's form into one the test can open itself.
    std::string Host(const char* programPath) {
        std::string host;
        plat::hostPathFromProgramPath(programPath, host);
        return host;
    }

    // The peak file the program builds from a whole sound file.
    std::vector<std::uint8_t> PeakBuild(const std::string& wav) {
        const std::vector<std::uint8_t> file = ReadBytes(wav);
        const std::string peak = folder + "/build.pk";
        plat::FileH h = plat::createFile(plat::programPathFromHostPath(peak), plat::kGenericRead | plat::kGenericWrite,
                                         0, plat::kCreateAlways, 0);
        EXPECT_NE(h, plat::kInvalidFile);
        StartPeakReducer(0, h, 3, 0);
        // Hands over all the data after the header in one call, marked as the last, so the result
        // does not depend on how a recording was cut into pieces.
        EXPECT_EQ(ReducePeakBlock(0, file.data() + 44, std::uint32_t(file.size() - 44), 1), 0);
        // Closed before it is read back.
        plat::closeHandle(h);
        return ReadBytes(peak);
    }
};

}  // namespace
