// The edit system on empty tables with a temporary folder, sound files of a
// known pattern written by the test, regions and entries on input tracks, and
// the track sources ready to be positioned at 44.1 kHz.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/entry_binding.h"
#include "engine/engine_preparation.h"
#include "engine/mix_rings.h"
#include "engine/region_cache.h"
#include "engine/strip_block.h"
#include "engine/transport.h"
#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/sound_files.h"

// Frame i of every test file: different on each side and per file.
inline StereoFrame patternFrame(std::uint32_t file, std::uint32_t i) {
    // The cast to 16 bits wraps and the factor 256 lifts the sample to the 24-bit scale of the
    // mix. Frame 2 of file 1 gives left 14 + 1000 + 3 = 1017, times 256 = 260352, and right 32775,
    // which wraps to -32761 and becomes -8386816.
    return {static_cast<std::int16_t>(i * 7 + file * 1000 + 3) * 256,
            static_cast<std::int16_t>(0x8000 + i * 3 + file) * 256};
}

// The fixture works on the engine's global state, so SetUp puts it into a known idle condition and
// TearDown clears it for the next test. A derived fixture runs this SetUp before its own, because
// it needs the folder and the edit tables.
class SourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/zvsourcesXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        sessionSampleRate = 44100;
        engineSampleRate = 44100;
        engineState = kEngineIdle;
        engineStopReason = kStopNone;
        confirmSuppressCount = 1;
        ASSERT_EQ(InitEditSystem(), 0);
        SetResampleQuality(0, 1);
    }
    void TearDown() override {
        engineState = kEngineIdle;
        // The track sources are released first, then the region cache, then the edit tables; the
        // folder with the sound files is removed last.
        ReleaseTrackSourceCaches();
        FreeRegionCache(-1);
        CollectRegionCacheGarbage();
        // Assigning an empty value leaves no position or binding of this test in a track source.
        for (TrackSource& t : trackSources) t = {};
        FreeEditSystem();
        FreeRateConverterTable();
        engineStopReason = kStopNone;
        confirmSuppressCount = 0;
        std::filesystem::remove_all(folder);
    }

    // A 16-bit stereo WAVE file of patternFrame(id, i).
    std::string writeFile(const std::string& name, std::uint32_t id, std::uint32_t rate, std::uint32_t frames) {
        // The file functions and CreateRegion get the program form of the path, while the folder
        // itself is kept as a host path.
        const std::string path = plat::programPathFromHostPath(folder + "/" + name);
        plat::FileH h = plat::createFile(path, plat::kGenericRead | plat::kGenericWrite, plat::kShareRead,
                                         plat::kCreateAlways, 0);
        // The checks here are EXPECT, as the ASSERT macros only compile in a function that returns
        // void.
        EXPECT_NE(h, plat::kInvalidFile);
        SoundFileInfo info{};
        info.handle = h;
        info.formatCode = 3;
        info.sampleRate = rate;
        EXPECT_EQ(WriteWaveHeader(&info), 0);
        std::vector<std::uint8_t> data;
        for (std::uint32_t i = 0; i < frames; ++i) {
            const StereoFrame f = patternFrame(id, i);
            // The shift takes back the factor 256 of patternFrame. Each sample is then stored low
            // byte first, left before right: 1017 is 0x03F9 and goes out as F9 03.
            for (std::int32_t v : {f.left >> 8, f.right >> 8}) {
                data.push_back(std::uint8_t(v));
                data.push_back(std::uint8_t(v >> 8));
            }
        }
        std::uint32_t done = 0;
        // Moving to the end makes the samples follow the header wherever writing it left the file
        // pointer.
        EXPECT_TRUE(plat::setFilePointer(h, 0, plat::kFileEnd, nullptr));
        EXPECT_TRUE(plat::writeFile(h, data.data(), std::uint32_t(data.size()), &done));
        // This has to come after the samples, since the header was written when the file held
        // none.
        EXPECT_EQ(FixWaveHeader(h), 0);
        plat::closeHandle(h);
        return path;
    }

    // Start and end are frames of the file with the end left out, so 100 to 8292 is 8192 frames.
    // The index stays -1 if no region is made.
    std::int32_t region(const std::string& path, std::uint32_t start, std::uint32_t end) {
        std::int32_t index = -1;
        EXPECT_EQ(CreateRegion(path.c_str(), nullptr, start, end, -1, &index), 0);
        return index;
    }

    // Puts the region on layer 0 of the track; a test that needs another layer calls AddMtEntry
    // itself. An optional argument left at -1 sets nothing. Vari-speed counts 100000000 as normal
    // speed, so 150000000 plays 3000 frames in 2000. A failed ASSERT leaves only this helper, not
    // the calling test.
    void entry(std::int32_t track, std::uint32_t start, std::int32_t regionIndex, std::int32_t startSoftEdge = -1,
               std::int32_t endSoftEdge = -1, std::int32_t variSpeed = -1, std::int32_t reverse = -1) {
        ASSERT_EQ(AddMtEntry(0, track, start, regionIndex, 0, 0, 0, startSoftEdge, endSoftEdge, variSpeed, -1,
                             reverse, 1),
                  0);
    }

    void playTracks(std::initializer_list<std::int32_t> tracks) {
        std::int32_t n = 0;
        for (std::int32_t t : tracks) activePlayTracks[n++] = t;
        // The list is closed by -1 as well as counted, so the array needs one place more than the
        // tracks given.
        activePlayTracks[n] = -1;
        activePlayTrackCount = n;
    }

    // Everything queued in the track's ring, taken out as the mix side would.
    std::vector<StereoFrame> drain(std::int32_t track) {
        std::vector<StereoFrame> out;
        const StereoFrame* ring = trackSourceRings[track].playRing;
        std::uint32_t at = ringReadPos[track];
        // The write position is read once, so the loop has a fixed end. Both positions are byte
        // offsets and a frame takes 8 bytes: read 16 and write 40 yield the frames 2, 3 and 4.
        // Equal positions mean an empty ring.
        const std::uint32_t end = ringWritePos[track].load();
        for (; at != end; at = (at + 8) % kTrackSourceRingBytes) out.push_back(ring[at / 8]);
        ringReadPos[track] = end;
        return out;
    }

    // Refills and drains until the track's entries are used up.
    std::vector<StereoFrame> playOut(std::int32_t track, std::uint32_t maxCalls = 1000) {
        std::vector<StereoFrame> all;
        // The call limit ends the loop for a source that never reports its end. Draining after
        // each refill also collects the frames queued by the very call that sets sourceEnded.
        for (std::uint32_t i = 0; i < maxCalls && sourceEnded[track].load() == 0; ++i) {
            RefillSourceBuffers(track, 0);
            const std::vector<StereoFrame> got = drain(track);
            all.insert(all.end(), got.begin(), got.end());
        }
        return all;
    }

    std::string folder;
};
