// Recording on the manual-clock capture device: input pair k plays in_KK.wav
// from its start when recording begins, the take file and its peak file are
// compared byte for byte with that input and with the program's own peak
// build; arming, take names, the capture conversions, the failures and the
// punch logic of the record transport.
#include "recording_fixture.h"

#include "engine/console_link.h"
#include "engine/gain_stages.h"
#include "sync/time_formats.h"
#include "views/soundfile.h"

namespace {

// Records from the manual-clock device and checks the takes byte for byte, together with their
// regions, track entries and peak files. A usual test arms a track, starts, lets Run carry the
// input through the device ring and the meter's ring into the take file, stops, and only then
// reads the files. The tests of the conversions, the console link and the punches start no
// devices: they set the engine's globals by hand, call one step at a time, and put the state back
// to idle before the meters are disarmed. The ReTake tests record first and then cut what was
// recorded, checking also which questions were asked.
TEST_F(Recording, RecordOnlyTakesAreTheInputAppendedTakeAfterTakeWithRegionsAndPeaks) {
    ArmRecordTrack(0, -1, -1);
    ASSERT_EQ(recordMeterCount, 1);
    const RecordMeter& m = recordMeters[recordMeterOrder[0]];
    // Word 0 with index 0 is the stereo pair of the first device, the first automatic choice.
    EXPECT_EQ(m.inputWord, 0);
    EXPECT_EQ(m.inputIndex, 0);
    const std::string take = Host(m.takePath);
    EXPECT_EQ(take, folder + "/Song_Track01.wav");

    ASSERT_EQ(StartRecording(), 0);
    ASSERT_EQ(engineState.load(), kEngineRecording);
    EXPECT_EQ(recordLampState, 2);
    EXPECT_EQ(takeStart.load(), 0u);
    Run(100);
    ASSERT_EQ(engineStopReason.load(), kStopNone);
    ASSERT_EQ(StopRecordTransport(), 0);
    ASSERT_EQ(engineState.load(), kEngineIdle);
    EXPECT_EQ(recordLampState, 0);

    std::vector<std::uint8_t> file = ReadBytes(take);
    // 100 buffers of 1024 frames are 102400 frames, at 4 bytes each 409600 bytes after the header.
    ASSERT_EQ(file.size(), 44u + 409600u);
    EXPECT_TRUE(std::equal(file.begin() + 44, file.end(), inputData.begin()));
    std::vector<std::uint8_t> peaks = ReadBytes(folder + "/Song_Track01.wpd");
    // 102400 frames in 1600 bytes: one peak byte for every 64 frames.
    EXPECT_EQ(peaks.size(), 1600u);
    EXPECT_EQ(peaks, PeakBuild(take));
    ASSERT_EQ(regionCount, 1);
    EXPECT_EQ(regionTable[0].start, 0u);
    EXPECT_EQ(regionTable[0].end, 102400u);
    ASSERT_EQ(mtEntryCount[0][0], 1);
    EXPECT_EQ(mtEntryLists[0][0][0].start, 0u);
    EXPECT_EQ(mtEntryLists[0][0][0].end, 102400u);
    // Because the cursor stands at the end, the next start appends on the timeline as well as in
    // the file.
    EXPECT_EQ(mtCursor.cursor, 102400u) << "the cursor goes to the take's end";

    // The second take: the capture starts the input again; the file grows.
    ASSERT_EQ(StartRecording(), 0);
    EXPECT_EQ(takeStart.load(), 102400u);
    Run(100);
    ASSERT_EQ(StopRecordTransport(), 0);
    file = ReadBytes(take);
    ASSERT_EQ(file.size(), 44u + 819200u);
    // The second take lies behind the first 409600 bytes and equals the input from its beginning,
    // not from where the first take left off.
    EXPECT_TRUE(std::equal(file.begin() + 44 + 409600, file.end(), inputData.begin()));
    ASSERT_EQ(regionCount, 2);
    EXPECT_EQ(regionTable[1].start, 102400u);
    EXPECT_EQ(regionTable[1].end, 204800u);
    ASSERT_EQ(mtEntryCount[0][0], 2);
    EXPECT_EQ(mtEntryLists[0][0][1].start, 102400u);
    // Updating the peak file for the added part has to give the same bytes as building it from
    // both takes at once.
    EXPECT_EQ(ReadBytes(folder + "/Song_Track01.wpd"), PeakBuild(take));
}

// A pair chosen since start-up has no rings yet: the start makes them, and
// the take is the input as on any other pair.
TEST_F(Recording, APairChosenSinceStartUpRecordsOnceTheStartMakesItsRings) {
    // Takes away the rings that SetUp made, which leaves the pair in the state of one chosen
    // later.
    FreeDeviceRings();
    ASSERT_EQ(deviceCaptureRings[0], nullptr);
    ArmRecordTrack(0, -1, -1);
    ASSERT_EQ(StartRecording(), 0);
    EXPECT_NE(deviceCaptureRings[0], nullptr);
    Run(10);
    ASSERT_EQ(engineStopReason.load(), kStopNone);
    ASSERT_EQ(StopRecordTransport(), 0);
    const std::vector<std::uint8_t> file = ReadBytes(folder + "/Song_Track01.wav");
    // All ten buffers are there, so nothing was lost while the rings were being made.
    ASSERT_EQ(file.size(), 44u + 10u * kFrames * 4);
    EXPECT_TRUE(std::equal(file.begin() + 44, file.end(), inputData.begin()));
}

TEST_F(Recording, AnAppendPointInsideAPeakBlockKeepsThePeakFileEqualToAWholeFileBuild) {
    // 300 frames of another take already there: the first block is seeded from them.
    std::vector<std::uint8_t> earlier;
    // The right side's -31000 lies below every input sample, so the peak of the shared block comes
    // out wrong if these frames are left out of it.
    for (std::uint32_t i = 0; i < 300; ++i)
        for (bool right : {false, true}) zvtest::putLittle(earlier, static_cast<std::uint16_t>(right ? -31000 : 100 + i), 2);
    // Written under the name that arming will choose, so the recording appends to this file.
    zvtest::writeSoundFile(folder + "/Song_Track01.wav", false, 44100, 16, 2, earlier);
    ArmRecordTrack(0, -1, -1);
    ASSERT_EQ(StartRecording(), 0);
    Run(10);
    ASSERT_EQ(StopRecordTransport(), 0);
    const std::vector<std::uint8_t> file = ReadBytes(folder + "/Song_Track01.wav");
    // 300 earlier frames are 1200 bytes, and ten buffers add 40960.
    ASSERT_EQ(file.size(), 44u + 1200u + 40960u);
    EXPECT_TRUE(std::equal(file.begin() + 44 + 1200, file.end(), inputData.begin()));
    EXPECT_EQ(ReadBytes(folder + "/Song_Track01.wpd"), PeakBuild(folder + "/Song_Track01.wav"));
    ASSERT_EQ(regionCount, 1);
    // The region covers only the new frames, 300 to 10540; the earlier ones belong to no region.
    EXPECT_EQ(regionTable[0].start, 300u);
    EXPECT_EQ(regionTable[0].end, 300u + 10240u);
}

TEST_F(Recording, FailuresStopWithTheirReasonOrRefuseTheStartWithTheirText) {
    // One failure: arrange prepares it, then either the run ends with reason, or the start is
    // refused with startText.
    struct Case {
        const char* name;
        void (*arrange)(Recording&);
        std::int32_t buffers;
        bool write;
        std::int32_t reason;     // stop reason while running, 0 none
        const char* startText;  // the start is refused with it, else null
    };
    // The write limit of 100000 bytes is reached in the 25th buffer of 4096 bytes. In a meter's
    // ring a stereo frame takes 8 bytes, so 140 unwritten buffers are 1146880 bytes, just over a
    // megabyte, and 200 are 1638400.
    const Case cases[] = {
        {"a take write fails", [](Recording& r) { plat::failWritesPast(plat::programPathFromHostPath(r.folder + "/Song_Track01.wav"), 100000); },
         100, true, kStopTakeWriteFailed, nullptr},
        {"more than a megabyte waits in one piece", [](Recording&) {}, 140, false, kStopRecordOverrun, nullptr},
        {"the capture would overwrite unread bytes", [](Recording&) {}, 200, false, kStopRecordOverrun, nullptr},
        {"no input for the meter", [](Recording&) { prefs.waveInIds[0] = prefs.waveInIds[1] = -1; }, 0, true, 0,
         "One Or More Meters Are Assigned To An In-Valid Input Device!"},
        {"the take cannot be made", [](Recording& r) { std::snprintf(takeBaseName, sizeof takeBaseName, "%s", plat::programPathFromHostPath(r.folder + "/missing/Song").c_str()); },
         0, true, 0, kFileTrouble},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once, so each case first undoes the state before it
        // and then starts with a fresh folder and fresh globals.
        TearDown();
        SetUp();
        // Comes before arming, because arming is what chooses the input and the take's name.
        c.arrange(*this);
        ArmRecordTrack(0, -1, -1);
        if (c.startText != nullptr) {
            // 1 means refused. The engine must then be idle again with its devices closed and the
            // lamp dark, as if nothing had been started.
            EXPECT_EQ(StartRecording(), 1);
            EXPECT_TRUE(Logged(c.startText));
            EXPECT_EQ(engineState.load(), kEngineIdle);
            EXPECT_EQ(OpenWaveDeviceCount(), 0) << "devices closed";
            EXPECT_EQ(recordLampState, 0);
            continue;
        }
        ASSERT_EQ(StartRecording(), 0);
        Run(c.buffers, c.write);
        // If the unwritten run did not stop by itself, one late write meets all the waiting data
        // and has to report the overrun.
        if (!c.write && engineStopReason.load() == kStopNone) WriteRecordedData(-1, 0);
        EXPECT_EQ(engineStopReason.load(), c.reason);
        // The stop reason only asks for the stop; this call carries it out and brings the engine
        // to idle.
        FinishEngineStop();
        EXPECT_EQ(engineState.load(), kEngineIdle);
    }
}

TEST_F(Recording, CaptureWidensScalesAndKeepsTheChosenSide) {
    // One device frame with the values expected in the meter's ring. Both sample sizes end at the
    // same 24-bit scale: 16-bit samples are shifted up, 0x1234 to 0x123400, and 32-bit ones down,
    // 0x12345600 to 0x123456.
    struct Case {
        const char* name;
        std::int32_t bits;
        std::int32_t word;
        std::int32_t level;
        std::int32_t deviceLeft, deviceRight;  // as the device stores them
        std::vector<std::int32_t> ring;
    };
    // Gains are fixed-point with 20 fraction bits, so a sample is scaled as (sample * gain) >> 20.
    // The product needs 64 bits.
    const std::int64_t g300 = GainTable[300];
    // Level 320 leaves values unchanged. A left or right word keeps one value per frame, so its
    // ring has half the size. Above 0 dB the result is held at 8388607 on either side of zero,
    // which makes the negative limit -8388607 and not -8388608.
    const Case cases[] = {
        {"16-bit stereo", 16, 0, 320, 0x1234, -2, {0x123400, -512}},
        {"16-bit left", 16, std::int32_t(kRecordInputLeft), 320, 0x1234, 7, {0x123400}},
        {"16-bit right", 16, std::int32_t(kRecordInputRight), 320, 0x1234, 7, {0x700}},
        {"32-bit stereo", 24, 0, 320, 0x12345600, -256, {0x123456, -1}},
        {"level 300 scales", 16, 0, 300, 0x1234, -0x1234,
         {std::int32_t((0x123400 * g300) >> 20), std::int32_t((-0x123400 * g300) >> 20)}},
        {"level 400 clamps", 24, 0, 400, 0x7FFFFF00, std::int32_t(0x80000000u), {8388607, -8388607}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engineBits = c.bits;
        captureReadyBytes = 0;
        // Armed while the engine is still idle, since arming is refused in a recording state.
        ArmRecordTrack(0, c.word, 0);
        engineState = kEngineRecordReady;
        recordInputLevels[0] = c.level;
        const std::int32_t meter = recordMeterOrder[0];
        // No start runs here, so the test itself names the running device and fills the list of
        // devices to read, which -1 ends.
        recordMeters[meter].runDevice = 0;
        recordInputDeviceList[0] = 0;
        recordInputDeviceList[1] = -1;
        std::uint8_t* ring = deviceCaptureRings[0];
        ASSERT_NE(ring, nullptr);
        deviceCaptureReadOffset[0] = 0;
        if (c.bits == 16) {
            // A 16-bit device frame takes 4 bytes and the wider one 8; the write offset is set to
            // just one frame.
            const std::int16_t s[2] = {std::int16_t(c.deviceLeft), std::int16_t(c.deviceRight)};
            std::memcpy(ring, s, 4);
            deviceCaptureWriteOffset[0] = 4;
        } else {
            const std::int32_t s[2] = {c.deviceLeft, c.deviceRight};
            std::memcpy(ring, s, 8);
            deviceCaptureWriteOffset[0] = 8;
        }
        CaptureRecordInputs();
        // Each ring value takes 4 bytes, so a stereo frame moves the offset by 8 and a single side
        // by 4.
        EXPECT_EQ(recordRingTaps[meter].writeOffset.load(), 4 * c.ring.size());
        for (std::size_t i = 0; i < c.ring.size(); ++i) {
            std::int32_t v;
            std::memcpy(&v, recordMeters[meter].ring + 4 * i, 4);
            EXPECT_EQ(v, c.ring[i]) << i;
        }
        // The whole device frame is consumed even when only one side is kept; otherwise the next
        // read would begin inside a frame.
        EXPECT_EQ(deviceCaptureReadOffset[0], c.bits == 16 ? 4u : 8u);
        // Back to idle first, because disarming is refused in a recording state as well.
        engineState = kEngineIdle;
        DisarmRecordTrack(0);
        // The level belongs to the track and outlives the meter, so it is set back to 0 dB for the
        // next case.
        recordInputLevels[0] = 320;
    }
}

TEST_F(Recording, ArmingChoosesInputsInTheStyleOfTheLastOneAndRemembersThem) {
    // Stereo pairs: D01S, D02S, then nothing left.
    for (std::int32_t t = 0; t < 3; ++t) ArmRecordTrack(t, -1, -1);
    // Word and index per track. With two devices the third track gets -1, -1: a meter without an
    // input.
    const std::int32_t stereo[3][2] = {{0, 0}, {0, 1}, {-1, -1}};
    for (std::int32_t t = 0; t < 3; ++t) {
        const RecordMeter& m = recordMeters[FindMeterOfTrack(t)];
        EXPECT_EQ(m.inputWord, stereo[t][0]) << t;
        EXPECT_EQ(m.inputIndex, stereo[t][1]) << t;
    }
    for (std::int32_t t = 0; t < 3; ++t) DisarmRecordTrack(t);
    EXPECT_EQ(recordMeterCount, 0);
    // Without this the tracks would get back the stereo pairs they had just been disarmed with.
    ResetRecordInputMemory();

    // After a left half: the right of the same device, then the left of the next.
    ArmRecordTrack(0, std::int32_t(kRecordInputLeft), 0);
    ArmRecordTrack(1, -1, -1);
    ArmRecordTrack(4, -1, -1);
    // Track, word and index. The explicit left half sets the style, so the automatic choices go on
    // in halves: the right of device 0, then the left of device 1.
    const std::int32_t halves[3][3] = {{0, std::int32_t(kRecordInputLeft), 0},
                                       {1, std::int32_t(kRecordInputRight), 0},
                                       {4, std::int32_t(kRecordInputLeft), 1}};
    for (const auto& h : halves) {
        const RecordMeter& m = recordMeters[FindMeterOfTrack(h[0])];
        EXPECT_EQ(m.inputWord, h[1]) << h[0];
        EXPECT_EQ(m.inputIndex, h[2]) << h[0];
    }
    // The template of tracks 1, 2 and 5 re-armed from track 10 arms 10, 11 and 14.
    RememberRecordTemplate();
    // The template is taken while the three meters still exist; disarming them below leaves it as
    // it is and frees their inputs for the new tracks.
    ASSERT_EQ(recordTemplate.count, 3);
    for (std::int32_t t : {0, 1, 4}) DisarmRecordTrack(t);
    ArmTrackForRecord(9);
    for (const auto& h : halves) {
        // Each meter keeps its distance from the first, so tracks 0, 1 and 4 come back as 9, 10
        // and 13 with the same inputs.
        const std::int32_t meter = FindMeterOfTrack(h[0] + 9);
        ASSERT_GE(meter, 0) << h[0] + 9;
        EXPECT_EQ(recordMeters[meter].inputWord, h[1]);
        EXPECT_EQ(recordMeters[meter].inputIndex, h[2]);
    }
    EXPECT_EQ(recordMeterCount, 3);
    for (std::int32_t t : {9, 10, 13}) DisarmRecordTrack(t);

    // Disarming remembers the input; arming again restores it.
    ArmRecordTrack(3, 0, 1);
    DisarmRecordTrack(3);
    ArmRecordTrack(3, -1, -1);
    // Index 1 was given by hand. A fresh automatic choice would start at device 0, so finding 1
    // again shows that it was remembered.
    EXPECT_EQ(recordMeters[FindMeterOfTrack(3)].inputIndex, 1);
    // An index outside its range takes the automatic choice, which goes on
    // from the last one (device 2), never device 100.
    SetRecordMeterInput(FindMeterOfTrack(3), 0, 99);
    EXPECT_EQ(recordMeters[FindMeterOfTrack(3)].inputWord, 0);
    EXPECT_EQ(recordMeters[FindMeterOfTrack(3)].inputIndex, 1);
    // No ring changes while a record state runs.
    engineState = kEngineRecording;
    ArmRecordTrack(5, -1, -1);
    DisarmRecordTrack(3);
    // Both requests are refused: track 5 gets no meter and track 3 keeps the one it has.
    EXPECT_EQ(FindMeterOfTrack(5), -1);
    EXPECT_GE(FindMeterOfTrack(3), 0);
    engineState = kEngineIdle;
}

TEST_F(Recording, TakeNamesFollowTheLabelStayUniqueAndCarryTheFormatOfAnotherFile) {
    // Two tracks with the same label would share a file name, so the second one gets "_a".
    std::snprintf(channelLabels[0], 24, "Vox");
    std::snprintf(channelLabels[1], 24, "Vox");
    ArmRecordTrack(0, -1, -1);
    ArmRecordTrack(1, -1, -1);
    EXPECT_EQ(Host(recordMeters[FindMeterOfTrack(0)].takePath), folder + "/Song_Vox.wav");
    EXPECT_EQ(Host(recordMeters[FindMeterOfTrack(1)].takePath), folder + "/Song_Vox_a.wav");
    DisarmRecordTrack(0);
    DisarmRecordTrack(1);

    // An existing file of another format is left alone at arming time.
    std::filesystem::create_directories(folder + "/My__Takes");
    // The folder's name contains the same "__" that separates a tag from the name. Finding the
    // untagged part must therefore look at the file name only, or the path would be cut inside the
    // folder.
    const std::string existing = folder + "/My__Takes/Song_Track03.wav";
    zvtest::writeSoundFile(existing, false, 44100, 16, 2, std::vector<std::uint8_t>(400, 1));
    const std::vector<std::uint8_t> before = ReadBytes(existing);
    // Bits, rate and, with the left input, the number of channels now differ from the file's, and
    // the tag names all three.
    sessionSampleRate = 48000;
    sessionBits = 24;
    recordPacking = 2;
    std::snprintf(takeBaseName, sizeof takeBaseName, "%s", plat::programPathFromHostPath(folder + "/My__Takes/Song").c_str());
    ArmRecordTrack(2, std::int32_t(kRecordInputLeft), 0);
    EXPECT_EQ(Host(recordMeters[FindMeterOfTrack(2)].takePath), folder + "/My__Takes/Song_Track03__24P_Mono_48000.wav");
    // Arming picks another name and does not convert or empty the existing file.
    EXPECT_EQ(ReadBytes(existing), before);
    // A tagged name is tagged again from its untagged part.
    TagTakeFileName(FindMeterOfTrack(2), 3, 44100);
    // The tag follows the values passed in, not the session's 48000 and 24 bits, and replaces the
    // old tag instead of being added to it.
    EXPECT_EQ(Host(recordMeters[FindMeterOfTrack(2)].takePath), folder + "/My__Takes/Song_Track03__16_Stereo_44100.wav");
    DisarmRecordTrack(2);

    // A name that would pass 259 characters is refused, never cut.
    std::string longBase = plat::programPathFromHostPath(folder) + "\\" + std::string(250, 'x');
    // The base of 255 characters fits by itself, but "_Track05.wav" would bring the path to 267.
    std::snprintf(takeBaseName, sizeof takeBaseName, "%s", longBase.substr(0, 255).c_str());
    ArmRecordTrack(4, -1, -1);
    // The meter exists all the same, with an empty path, and it is the start that refuses to run.
    EXPECT_STREQ(recordMeters[FindMeterOfTrack(4)].takePath, "");
    EXPECT_EQ(StartRecording(), 1);
    EXPECT_TRUE(Logged(kFileTrouble));
    DisarmRecordTrack(4);
    // So is the SoundFile take of a session whose 259-character path leaves no room for "_SF.wav".
    const std::string prefix = plat::programPathFromHostPath(folder) + "\\";
    // Fills the path to exactly 259 characters, ".edl" included. Putting "_SF.wav" in its place
    // would make 262.
    const std::string fullSession = prefix + std::string(259 - prefix.size() - 4, 's') + ".edl";
    std::snprintf(sessionPath, sizeof sessionPath, "%s", fullSession.c_str());
    ArmRecordTrack(kSoundFileMeterTrack, 0, 0);
    EXPECT_STREQ(recordMeters[FindMeterOfTrack(kSoundFileMeterTrack)].takePath, "");
    EXPECT_EQ(StartRecording(), 1);
    // The session's format is a global that SetUp does not visibly reset by name, so the usual
    // values are put back here.
    sessionSampleRate = 44100;
    sessionBits = 16;
}

TEST_F(Recording, PunchesFollowTheRecordButtonTheMarksAndThePlayButton) {
    ArmRecordTrack(0, -1, -1);
    const std::int32_t meter = recordMeterOrder[0];
    // Puts the engine in play with recording ready to punch in, without starting any device. The
    // clock starts at 1000, which is the earliest position a take may have; playCursor is then
    // moved by hand to stand for the progress of play.
    auto enterRecordPlay = [&](std::uint32_t punchIn, std::uint32_t punchOut) {
        engineState = kEngineRecordingWithPlay;
        srpLampState = 2;
        recordLampState = 0;
        clockStartPosition = 1000;
        recordPunchIn = punchIn;
        recordPunchOut = punchOut;
        waitCursorActive = 0;
        autoPunchOutDone = 0;
    };
    // Other parts may use the blink thread too, so the checks compare with this count and not with
    // zero.
    const std::int32_t blinkUsers = workerThreads[kBlinkThread].userCount.load();

    // Marks ahead: the lamp blinks until play reaches the mark begin.
    enterRecordPlay(5000, 9000);
    playCursor = 3000;
    // With the mark still ahead the press succeeds but only waits: the lamp blinks and no meter's
    // take has begun.
    EXPECT_EQ(StartRecording(), 0);
    EXPECT_EQ(punchInWaiting.load(), 1);
    EXPECT_EQ(workerThreads[kBlinkThread].userCount.load(), blinkUsers + 1);
    EXPECT_EQ(recordMeters[meter].takeState.load(), 0);
    RunAutomaticPunch();
    EXPECT_EQ(recordLampState, 0) << "not yet";
    // Play is seen only now and then, here 3 frames past the mark. The take still starts at 5000,
    // and below it ends at 9000 although play is at 9010.
    playCursor = 5003;
    RunAutomaticPunch();
    EXPECT_EQ(recordLampState, 2);
    EXPECT_EQ(takeStart.load(), 5000u) << "exactly at the mark";
    EXPECT_EQ(punchInWaiting.load(), 0);
    EXPECT_EQ(workerThreads[kBlinkThread].userCount.load(), blinkUsers);
    playCursor = 9010;
    RunAutomaticPunch();
    EXPECT_EQ(takeEnd.load(), 9000u);
    EXPECT_EQ(autoPunchOutDone.load(), 1);
    EXPECT_EQ(recordLampState, 0);
    EXPECT_EQ(srpLampState, 2) << "play goes on";
    // The wait cursor stays on until the recorded data is finished; until then Stop and Play both
    // return 1 and change nothing.
    EXPECT_EQ(waitCursorActive.load(), 1);
    EXPECT_EQ(StopRecordTransport(), 1) << "refused while the take finishes";
    EXPECT_EQ(PlayRecordTransport(), 1);

    // A second press while blinking punches in at once.
    enterRecordPlay(5000, kNoPosition);
    playCursor = 3000;
    StartRecording();
    ++punchInWaiting;
    playCursor = 3100;
    StartRecording();
    // The take starts where play is, at 3100, and not at the mark at 5000; the blink user is given
    // back.
    EXPECT_EQ(takeStart.load(), 3100u);
    EXPECT_EQ(workerThreads[kBlinkThread].userCount.load(), blinkUsers);

    // Play while punched in punches out where play is, despite a punch-out mark.
    recordPunchOut = kNoPosition;  // what the Play button does first
    playCursor = 4000;
    EXPECT_EQ(PlayRecordTransport(), 0);
    // The end is the position of play at the press.
    EXPECT_EQ(takeEnd.load(), 4000u);

    // A punch before the clock's start moves to the start.
    enterRecordPlay(kNoPosition, kNoPosition);
    // 200 lies before the clock's start at 1000.
    playCursor = 200;
    StartRecording();
    EXPECT_EQ(takeStart.load(), 1000u);

    // A stop forgets a waiting punch-in and its blink user.
    enterRecordPlay(8000, kNoPosition);
    playCursor = 100;
    StartRecording();
    EXPECT_EQ(punchInWaiting.load(), 1);
    // The count of blink users must return to where it began, or the thread would go on blinking
    // for a punch that never comes.
    ReleaseRecordTransportLamps();
    EXPECT_EQ(punchInWaiting.load(), 0);
    EXPECT_EQ(workerThreads[kBlinkThread].userCount.load(), blinkUsers);

    // These takes were only begun in the globals and have no data to finish, so their states are
    // cleared by hand before the meters are disarmed.
    for (RecordMeter& m : recordMeters) m.takeState = 0;
    waitCursorActive = 0;
    recordProgressShown = 0;
    engineState = kEngineIdle;
    srpLampState = recordLampState = 0;
}

// Record in record-ready records and comes back to it after Stop; Ready while
// recording ends the take and re-enters record-ready.
TEST_F(Recording, RecordAndReadyMoveBetweenRecordReadyAndRecording) {
    // A change between record-ready and recording may leave a stop pending. The next state is
    // reached only when that stop has been carried out, so this follows each change.
    auto settle = [] {
        if (engineStopReason.load() != kStopNone) FinishEngineStop();
    };
    ArmRecordTrack(0, -1, -1);
    ASSERT_EQ(ArmRecordReady(), 0);
    ASSERT_EQ(engineState.load(), kEngineRecordReady);
    EXPECT_EQ(readyLampState, 2);
    // The input is taken in while ready, but no region comes of it.
    Run(5);
    EXPECT_EQ(regionCount, 0) << "nothing written while ready";

    ASSERT_EQ(StartRecording(), 0);
    settle();
    ASSERT_EQ(engineState.load(), kEngineRecording);
    EXPECT_EQ(recordLampState, 2);
    EXPECT_EQ(readyLampState, 0);
    Run(20);
    ASSERT_EQ(StopRecordTransport(), 0);
    settle();
    // Because recording was entered from record-ready, Stop returns there and not to idle.
    EXPECT_EQ(engineState.load(), kEngineRecordReady) << "back to record-ready";
    EXPECT_EQ(readyLampState, 2);
    EXPECT_EQ(recordLampState, 0);
    ASSERT_EQ(regionCount, 1);
    // Exactly the 20 buffers run since Record, without the 5 that passed while ready.
    EXPECT_EQ(regionTable[0].end - regionTable[0].start, 20u * kFrames);

    ASSERT_EQ(StartRecording(), 0);
    settle();
    ASSERT_EQ(engineState.load(), kEngineRecording);
    Run(10);
    // Ready ends the running take like a stop, so its region is made before the engine is ready
    // again.
    ASSERT_EQ(ArmRecordReady(), 0);
    settle();
    EXPECT_EQ(engineState.load(), kEngineRecordReady) << "Ready while recording";
    EXPECT_EQ(readyLampState, 2);
    ASSERT_EQ(regionCount, 2);
    EXPECT_EQ(regionTable[1].end - regionTable[1].start, 10u * kFrames);
    EXPECT_EQ(regionTable[1].file, regionTable[0].file) << "appended to the same file";

    // In record-ready with no take running, Stop goes all the way to idle.
    ASSERT_EQ(StopRecordTransport(), 0);
    settle();
    EXPECT_EQ(engineState.load(), kEngineIdle);
    EXPECT_EQ(readyLampState, 0);
}

// A meter on a mixer channel records the channel's strip: channel 3 takes
// input pair 1, track 1's meter records it through the channel.
TEST_F(Recording, AMixerChannelInputRecordsTheChannelsStrip) {
    // The channel's input is counted from 1 here, while the channel index 2 and the meter's input
    // index count from 0.
    mixerStaticParams[2][0] = 1;
    ArmRecordTrack(0, std::int32_t(kRecordInputMixerStereo), 2);
    ASSERT_EQ(recordMeters[recordMeterOrder[0]].inputWord, std::int32_t(kRecordInputMixerStereo));
    ASSERT_EQ(StartRecording(), 0);
    ASSERT_EQ(engineState.load(), kEngineRecording);
    // The tap holds the meter's number plus 1, which leaves 0 to mean that no meter records this
    // channel.
    EXPECT_EQ(channelRecordTap[2].load(), recordMeterOrder[0] + 1);
    // The mix passes have to run, since it is they that produce the strip being recorded.
    Run(100, true, true);
    ASSERT_EQ(engineStopReason.load(), kStopNone);
    ASSERT_EQ(StopRecordTransport(), 0);
    EXPECT_EQ(channelRecordTap[2].load(), 0);
    const std::vector<std::uint8_t> file = ReadBytes(folder + "/Song_Track01.wav");
    // The mix runs the preload ahead of the input: that much silence leads,
    // and the region starts after it, with the input's first frame.
    const std::uint32_t preload = (inputFrames + mixFrames) * preloadCount;
    ASSERT_EQ(LeadingSilentFrames(file), preload);
    // Makes sure that at least 90000 frames of input follow the silence, so the comparison below
    // covers a long stretch.
    ASSERT_GT(file.size(), 44 + 4 * (preload + 90000));
    EXPECT_TRUE(std::equal(file.begin() + 44 + 4 * preload, file.end(), inputData.begin()));
    ASSERT_EQ(regionCount, 1);
    EXPECT_EQ(regionTable[0].start, preload);
    EXPECT_EQ(mtEntryLists[0][0][0].start, 0u);
}

// Linked to the console, each step takes one block of every meter's record
// bus from the shared block once the console has written one, the side its
// word names, at its record level; offsets outside the block are not followed.
TEST_F(Recording, LinkedRecordingTakesOneBlockOfEachMetersBusPerStep) {
    // A ring holds four blocks of 256 stereo frames at 8 bytes a frame, 8192 bytes.
    constexpr std::uint32_t kBlockFrames = 256, kRing = 4 * kBlockFrames * 8;
    // One piece of memory stands for the shared block with the three meters' rings behind it.
    // Using 32-bit elements keeps the samples aligned.
    std::vector<std::int32_t> memory((sizeof(QdvLinkBlock) + 3 * kRing) / 4, 0);
    auto* block = reinterpret_cast<QdvLinkBlock*>(memory.data());
    const std::uint32_t words[3] = {kRecordInputMixerStereo, kRecordInputMixerLeft, kRecordInputMixerRight};
    std::int32_t meters[3];
    for (std::int32_t t = 0; t < 3; ++t) {
        ArmRecordTrack(t, std::int32_t(kRecordInputMixerStereo), t);
        meters[t] = FindMeterOfTrack(t);
        // All three are armed as stereo on channels of their own, then the word is replaced so
        // that each meter keeps another side.
        recordMeters[meters[t]].inputWord = std::int32_t(words[t]);
        // Ring offsets are counted from the start of the block.
        block->offsetTable1[meters[t]] = std::int32_t(sizeof(QdvLinkBlock) + std::uint32_t(t) * kRing);
        // Bus t's frame i: left t * 100000 + i, right its negative.
        auto* ring = reinterpret_cast<std::int32_t*>(reinterpret_cast<std::uint8_t*>(block) + sizeof(QdvLinkBlock) + t * kRing);
        // The inner assignment stores the right value first and the outer one its negative on the
        // left: bus 1's frame 5 is 100005 and -100005. Every value tells its bus, frame and side.
        for (std::uint32_t i = 0; i < kRing / 8; ++i) ring[2 * i] = -(ring[2 * i + 1] = -std::int32_t(t * 100000 + i));
    }
    recordInputLevels[2] = 300;
    block->recordRingBytes = std::int32_t(kRing);
    inputFrames = kBlockFrames;
    engineState = kEngineRecordReady;
    // The size is what ring offsets are checked against, so it covers the rings as well as the
    // block.
    qdvSharedBytes = std::uint32_t(memory.size() * 4);
    qdvShared.store(block);
    // Switched on last, when the block, its offsets and its size are in place.
    qdvLinkActive = 1;
    // What the meter's ring gained since the offset.
    auto ringValues = [&](std::int32_t t, std::uint32_t from = 0) {
        const RecordRingTap& tap = recordRingTaps[meters[t]];
        std::vector<std::int32_t> v((tap.writeOffset.load() - from) / 4);
        if (!v.empty()) std::memcpy(v.data(), tap.ring + from, v.size() * 4);
        return v;
    };
    // One block as the meter should hold it: both sides for meter 0, left only for meter 1, right
    // only for meter 2, the last scaled by level 300.
    auto expected = [&](std::int32_t t, std::uint32_t firstFrame) {
        std::vector<std::int32_t> v;
        const std::int64_t gain = GainTable[t == 2 ? 300 : 320];
        for (std::uint32_t i = firstFrame; i < firstFrame + kBlockFrames; ++i) {
            const std::int32_t l = std::int32_t(t * 100000 + i);
            if (t != 2) v.push_back(l);
            if (t != 1) v.push_back(t == 2 ? std::int32_t((std::int64_t(-l) * gain) >> 20) : -l);
        }
        return v;
    };

    // 2040 bytes, one frame short of a block of 2048, so the step takes nothing and moves no
    // offset.
    block->recordWriteOffset = kBlockFrames * 8 - 8;
    CaptureRecordInputs();
    EXPECT_EQ(block->recordReadOffset, 0) << "less than a block waits";
    for (std::int32_t t = 0; t < 3; ++t) EXPECT_TRUE(ringValues(t).empty());

    block->recordWriteOffset = kBlockFrames * 8;
    CaptureRecordInputs();
    EXPECT_EQ(block->recordReadOffset, std::int32_t(kBlockFrames * 8));
    for (std::int32_t t = 0; t < 3; ++t) EXPECT_EQ(ringValues(t), expected(t, 0)) << "bus " << t;

    // The last block of the ring, then the read offset wraps to 0; a ring
    // placed past the block's end is left alone.
    std::uint32_t before[3];
    for (std::int32_t t = 0; t < 3; ++t) before[t] = recordRingTaps[meters[t]].writeOffset.load();
    // Only 8 bytes are left from here to the end, far less than a ring, so this meter has to be
    // passed over while the others go on.
    block->offsetTable1[meters[1]] = std::int32_t(qdvSharedBytes - 8);
    // Reading at 6144 with the writer already back at 0 means that the last 2048 bytes are
    // waiting. They are the ring's fourth block, frames 768 to 1023.
    block->recordReadOffset = std::int32_t(kRing - kBlockFrames * 8);
    block->recordWriteOffset = 0;
    CaptureRecordInputs();
    EXPECT_EQ(block->recordReadOffset, 0);
    EXPECT_EQ(ringValues(0, before[0]), expected(0, 3 * kBlockFrames));
    EXPECT_TRUE(ringValues(1, before[1]).empty());
    EXPECT_EQ(ringValues(2, before[2]), expected(2, 3 * kBlockFrames));

    // The link is switched off and the pointer withdrawn before the local memory goes away.
    qdvLinkActive = 0;
    qdvShared.store(nullptr);
    qdvSharedBytes = 0;
    engineState = kEngineIdle;
    recordInputLevels[2] = 320;
}

// Recording into the SoundFile with tape-style monitoring plays the input on
// the SoundFile's pair as it comes, after the silence the output was ahead by.
TEST_F(Recording, SoundFileRecordingWithTapeMonitoringPlaysTheInputOnTheSoundFilePair) {
    monitorMode = 3;
    sfRecordRate = 44100;
    sfRecordBits = 16;
    // Output device 0 is the pair whose sound the backend writes to out_01.wav.
    sfView.outputDevice = 0;
    ArmRecordTrack(kSoundFileMeterTrack, 0, 0);
    ASSERT_EQ(sfRecordArmed.load(), 1);
    const std::string take = Host(recordMeters[FindMeterOfTrack(kSoundFileMeterTrack)].takePath);
    EXPECT_EQ(take, folder + "/Song_SF.wav");
    ASSERT_EQ(StartRecording(), 0);
    ASSERT_EQ(engineState.load(), kEngineRecording);
    // Monitoring is on only while the recording runs; the stop clears it.
    EXPECT_EQ(sfRecordMonitor, 1);
    Run(60, true, true);
    ASSERT_EQ(engineStopReason.load(), kStopNone);
    ASSERT_EQ(StopRecordTransport(), 0);
    EXPECT_EQ(sfRecordMonitor, 0);
    monitorMode = 0;
    const std::vector<std::uint8_t> file = ReadBytes(take);
    // The take itself has no silence in front: it holds all 60 buffers from the input's first
    // frame, while what was played comes later.
    ASSERT_EQ(file.size(), 44u + 60u * kFrames * 4);
    EXPECT_TRUE(std::equal(file.begin() + 44, file.end(), inputData.begin()));
    const std::vector<std::uint8_t> played = ReadBytes(folder + "/out_01.wav");
    ASSERT_GT(played.size(), 44u + 40u * kFrames * 4);
    // The primed blocks, then as many the mix keeps ahead, went out before the input came.
    const std::uint32_t lead = 2 * preloadCount * kFrames;
    ASSERT_EQ(LeadingSilentFrames(played), lead);
    // After the silence the output follows the input without a gap or a change of value.
    EXPECT_TRUE(std::equal(played.begin() + 44 + 4 * lead, played.end(), inputData.begin()));
}

// --- ReTake ---

// The message-box texts asked since the last call.
std::vector<std::string> AskedTexts() {
    std::vector<std::string> out;
    for (const plat::DialogRequest& r : plat::takeDialogRequests())
        if (r.kind == plat::DialogKind::MessageBox) out.push_back(r.text);
    return out;
}

TEST_F(Recording, ReTakeToTheLastStartCutsTheLastTakeOnceAndTheNextTakeIsWrittenOverIt) {
    ArmRecordTrack(0, -1, -1);
    for (int take = 0; take < 2; ++take) {
        ASSERT_EQ(StartRecording(), 0);
        Run(100);
        ASSERT_EQ(StopRecordTransport(), 0);
    }
    ASSERT_EQ(regionCount, 2);
    ASSERT_EQ(retakeAvailable.load(), 1);
    const std::string take = folder + "/Song_Track01.wav";
    AskedTexts();
    // Neither the last start, 102400, nor the take's end, 204800, so a cursor or a display taken
    // from the play clock would show.
    playCursor = 150000;  // the play clock stands where the run stopped
    ShowRetakeMenu(0);
    EXPECT_EQ(AskedTexts(), std::vector<std::string>{"ReTake To Last Record Start Position!\nAre You Sure?"});
    EXPECT_EQ(regionCount, 1);
    EXPECT_EQ(mtEntryCount[0][0], 1);
    // Only the second take is gone; the file ends where the first one did, and the peak file is
    // shortened with it.
    EXPECT_EQ(ReadBytes(take).size(), 44u + 409600u);
    EXPECT_EQ(ReadBytes(folder + "/Song_Track01.wpd").size(), 1600u);
    EXPECT_EQ(mtCursor.cursor, 102400u) << "back to where the last run started";
    // The shown text is kept before the cursor's position is formatted the same way, and the two
    // must be equal.
    const std::string shown = positionDisplayText;
    ShowPosition(mtCursor.cursor, sessionSampleRate, 0, 0, 0);
    EXPECT_EQ(shown, positionDisplayText) << "the display shows the cursor, not where the run stopped";
    // The last start can be used for one ReTake only; another run has to set it again.
    EXPECT_EQ(retakeAvailable.load(), 0);

    // A second ReTake is refused: nothing is asked, nothing cut.
    ShowRetakeMenu(0);
    EXPECT_TRUE(AskedTexts().empty());
    EXPECT_EQ(regionCount, 1);

    ASSERT_EQ(StartRecording(), 0);
    Run(100);
    ASSERT_EQ(StopRecordTransport(), 0);
    const std::vector<std::uint8_t> file = ReadBytes(take);
    // The same size as before the ReTake: the new take fills the place of the one that was cut.
    ASSERT_EQ(file.size(), 44u + 819200u);
    EXPECT_TRUE(std::equal(file.begin() + 44 + 409600, file.end(), inputData.begin()));
    EXPECT_EQ(ReadBytes(folder + "/Song_Track01.wpd"), PeakBuild(take));
    ASSERT_EQ(regionCount, 2);
}

TEST_F(Recording, ReTakeToTheCursorKeepsTheTakesFirstPartAndTheNextTakeFollowsIt) {
    ArmRecordTrack(0, -1, -1);
    ASSERT_EQ(StartRecording(), 0);
    Run(100);
    ASSERT_EQ(StopRecordTransport(), 0);
    ASSERT_EQ(regionCount, 1);
    // Half way through the take of 102400 frames.
    mtCursor.cursor = mtCursor.playStart = 51200;
    ShowRetakeMenu(1);
    ASSERT_EQ(mtEntryCount[0][0], 1);
    EXPECT_EQ(mtEntryLists[0][0][0].start, 0u);
    // The entry is shortened to the cursor and not removed, and file and peaks are cut at the same
    // frame.
    EXPECT_EQ(mtEntryLists[0][0][0].end, 51200u);
    const std::string take = folder + "/Song_Track01.wav";
    EXPECT_EQ(ReadBytes(take).size(), 44u + 51200u * 4);
    EXPECT_EQ(ReadBytes(folder + "/Song_Track01.wpd").size(), 800u);

    ASSERT_EQ(StartRecording(), 0);
    Run(10);
    ASSERT_EQ(StopRecordTransport(), 0);
    const std::vector<std::uint8_t> file = ReadBytes(take);
    ASSERT_EQ(file.size(), 44u + 51200u * 4 + 40960u);
    EXPECT_TRUE(std::equal(file.begin() + 44 + 51200 * 4, file.end(), inputData.begin()));
    // Searches the whole table, since the order of the regions after a cut is not relied on; a
    // slot whose file is negative is empty.
    bool found = false;
    for (std::uint32_t r = 0; r < regionCapacity; ++r)
        if (regionTable[r].file >= 0 && regionTable[r].start == 51200u && regionTable[r].end == 51200u + 10240u) found = true;
    EXPECT_TRUE(found) << "the new take's region starts at the cut";
}

TEST_F(Recording, ReTakeAllEmptiesTheFileUnlessDisabledAndAutoRewindKeepsTheCursor) {
    ArmRecordTrack(0, -1, -1);
    // Three takes of 20 buffers in one file, which ReTake All removes together.
    for (int take = 0; take < 3; ++take) {
        ASSERT_EQ(StartRecording(), 0);
        Run(20);
        ASSERT_EQ(StopRecordTransport(), 0);
    }
    ASSERT_EQ(regionCount, 3);
    const std::string take = folder + "/Song_Track01.wav";
    const std::vector<std::uint8_t> before = ReadBytes(take);
    prefs.noRetakeAll = 1;
    // Drops the questions asked so far, so the list below holds only what this ReTake shows.
    AskedTexts();
    ShowRetakeMenu(2);
    // The notice is all that appears: the question is not asked, and the file and regions stay.
    EXPECT_EQ(AskedTexts(),
              std::vector<std::string>{"ReTake All Has Been Disabled... (Toggle This Option In The MultiTrack Menu)"});
    EXPECT_EQ(regionCount, 3);
    EXPECT_EQ(ReadBytes(take), before);

    prefs.noRetakeAll = 0;
    prefs.autoRewind = 1;
    // A position that no take starts or ends at, so any move of the cursor would be noticed.
    mtCursor.cursor = 12345;
    ShowRetakeMenu(2);
    EXPECT_EQ(AskedTexts(), std::vector<std::string>{"ReTake All... (This Erases The Entire File Contents)!\nAre You Sure?"});
    EXPECT_EQ(regionCount, 0);
    EXPECT_EQ(mtEntryCount[0][0], 0);
    const std::vector<std::uint8_t> empty = ReadBytes(take);
    // The file is kept with only its header, and bytes 40 to 43, the data size in little-endian
    // order, say that it is empty.
    ASSERT_EQ(empty.size(), 44u);
    EXPECT_EQ(empty[40] | empty[41] << 8 | empty[42] << 16 | empty[43] << 24, 0) << "data size";
    EXPECT_TRUE(ReadBytes(folder + "/Song_Track01.wpd").empty());
    EXPECT_EQ(mtCursor.cursor, 12345u);
    prefs.autoRewind = 0;
}

TEST_F(Recording, ReTakeToACursorBeforeAnyMetersTakeCutsNoMeter) {
    ArmRecordTrack(0, -1, -1);
    ArmRecordTrack(1, -1, -1);
    ASSERT_EQ(StartRecording(), 0);
    Run(30);
    ASSERT_EQ(StopRecordTransport(), 0);
    const std::string first = folder + "/Song_Track01.wav", second = folder + "/Song_Track02.wav";
    const std::vector<std::uint8_t> a = ReadBytes(first), b = ReadBytes(second);
    // The cursor at 10000 is past the first meter's start at 0 but before the second's at 20000.
    // One meter that cannot be cut must keep the other from being cut too, or the takes would no
    // longer match.
    recordMeters[FindMeterOfTrack(1)].lastTakeStart = 20000;
    mtCursor.cursor = 10000;
    AskedTexts();
    ShowRetakeMenu(1);
    const std::vector<std::string> asked = AskedTexts();
    // The question comes first and the refusal after it, so agreeing does not mean that anything
    // is cut.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], "Current Position Is Before Last Record Position!");
    EXPECT_EQ(ReadBytes(first), a);
    EXPECT_EQ(ReadBytes(second), b);
    EXPECT_EQ(regionCount, 2);
}

}  // namespace
