// The region memory cache: what is cached and from where, what never is, the
// memory reserve, stale fields from files, and a block freed by an edit while
// a track source plays from it.
#include "source_fixture.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "app/locks.h"
#include "app/preferences.h"
#include "platform/base/memory.h"

class RegionCacheTest : public SourceTest {
protected:
    void SetUp() override {
        SourceTest::SetUp();
        prefs.regionAudioCaching = 1;
        inputTrackCount = 48;
    }
    // Track 1 plays an entry of a region of a.wav, its source positioned at 0.
    std::int32_t playOneEntry() {
        const std::string a = writeFile("a.wav", 1, 44100, 60000);
        const std::int32_t r = region(a, 5000, 50000);
        entry(0, 1000, r, 400, 300);
        playTracks({0});
        PositionTrackSources(0);
        return r;
    }
    void TearDown() override {
        plat::setPhysicalMemoryForTest(0, 0);
        SourceTest::TearDown();
        prefs.regionAudioCaching = 0;
    }
};

TEST_F(RegionCacheTest, WhatIsCachedAndFromWhere) {
    const std::string a = writeFile("a.wav", 1, 44100, 10000);
    struct Case {
        const char* name;
        std::uint32_t start, end;
        std::int32_t startSoftEdge, endSoftEdge, reverse;
        bool cached;
        std::uint32_t leadIn, bytes;
    };
    const Case cases[] = {
        {"plain", 1000, 2000, -1, -1, -1, true, 0, 1000 * 4},
        {"soft edges", 1000, 2000, 300, 200, -1, true, 300, 1500 * 4},
        {"lead-in longer than the start", 100, 2000, 300, -1, -1, true, 100, 2000 * 4},
        {"tail past the file's end", 9000, 9900, -1, 500, -1, true, 0, 1000 * 4},
        {"reversed", 1000, 2000, -1, -1, 1, false, 0, 0},
    };
    std::int32_t track = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int32_t r = region(a, c.start, c.end);
        entry(track, 0, r, c.startSoftEdge, c.endSoftEdge, -1, c.reverse);
        CacheTrackRegionAudio(track);
        const RegionRecord& rec = regionTable[r];
        EXPECT_EQ(rec.ramCache != 0, c.cached);
        EXPECT_EQ(rec.cacheLeadIn, c.leadIn);
        const RegionCacheView view = AcquireRegionCache(rec.ramCache);
        EXPECT_EQ(view.size, c.bytes);
        if (view.bytes != nullptr) {
            // The block starts cacheLeadIn frames before the region.
            const std::uint32_t first = c.start - c.leadIn;
            EXPECT_EQ(static_cast<std::int16_t>(view.bytes[0] | view.bytes[1] << 8) * 256, patternFrame(1, first).left);
            ReleaseRegionCache(rec.ramCache);
        }
        ++track;
    }
    EXPECT_EQ(cachedAudioRegionCount.load(), 4);
}

TEST_F(RegionCacheTest, RegionUsedWithOtherSettingsOrShortOfMemoryIsNotCached) {
    const std::string a = writeFile("a.wav", 1, 44100, 10000);
    const std::int32_t shared = region(a, 1000, 2000);
    entry(0, 0, shared, 100, -1);
    entry(1, 0, shared, 200, -1);
    CacheTrackRegionAudio(0);
    EXPECT_EQ(regionTable[shared].ramCache, 0u);
    const std::int32_t plain = region(a, 3000, 4000);
    entry(2, 0, plain);
    plat::setPhysicalMemoryForTest(8ull << 30, 100ull << 20);  // 100 MiB free
    CacheTrackRegionAudio(2);
    EXPECT_EQ(regionTable[plain].ramCache, 0u);
    plat::setPhysicalMemoryForTest(8ull << 30, 4ull << 30);
    CacheTrackRegionAudio(2);
    EXPECT_NE(regionTable[plain].ramCache, 0u);
    // Cache words read from a file mean nothing.
    regionTable[shared].ramCache = 77;
    regionTable[shared].peakCache = 78;
    regionTable[shared].cacheLeadIn = 79;
    ClearRegionCacheFields();
    EXPECT_EQ(regionTable[shared].ramCache, 0u);
    EXPECT_EQ(regionTable[shared].peakCache, 0u);
    EXPECT_EQ(regionTable[shared].cacheLeadIn, 0u);
}

// The entry plays the same from the cache as from the file; an edit that
// frees the cache during play leaves the block to the running source (the
// address sanitiser sees any read after a free) until it lets go.
TEST_F(RegionCacheTest, CacheFreedDuringPlayOutlivesItsReader) {
    const std::int32_t r = playOneEntry();
    ASSERT_EQ(trackSources[0].main.ramCache, nullptr);
    const std::vector<StereoFrame> fromFile = playOut(0);

    CacheTrackRegionAudio(0);
    ASSERT_NE(regionTable[r].ramCache, 0u);
    PositionTrackSources(0);
    ASSERT_NE(trackSources[0].main.ramCache, nullptr);
    engineState = kEngineMtPlay;
    RefillSourceBuffers(-1, 0);
    std::vector<StereoFrame> fromCache = drain(0);
    FreeRegionCache(r);  // an edit while playing
    EXPECT_EQ(regionTable[r].ramCache, 0u);
    EXPECT_EQ(cachedAudioRegionCount.load(), 0);
    const std::vector<StereoFrame> rest = playOut(0);
    fromCache.insert(fromCache.end(), rest.begin(), rest.end());
    ASSERT_EQ(fromCache.size(), fromFile.size());
    for (std::size_t i = 0; i < fromFile.size(); ++i) {
        ASSERT_EQ(fromCache[i].left, fromFile[i].left) << i;
        ASSERT_EQ(fromCache[i].right, fromFile[i].right) << i;
    }
    engineState = kEngineIdle;
    ReleaseTrackSourceCaches();
    CollectRegionCacheGarbage();  // the block goes now; the leak checker sees it did
}

// The disk thread binds a track source to the region's cached block while the
// interface thread's edits free the cache and the cache pass fills it again.
TEST_F(RegionCacheTest, AnEditFreesTheCacheBesideTheDiskThreadBindingToIt) {
    const std::int32_t r = playOneEntry();
    engineState = kEngineMtPlay;
    CacheTrackRegionAudio(0);
    ASSERT_NE(regionTable[r].ramCache, 0u);
    std::atomic<bool> done{false};
    std::thread disk([&] {
        for (std::int32_t pass = 0; pass < 200; ++pass) {
            {
                std::lock_guard<plat::Lock> hold(diskReadLock);
                LoadTrackEntrySource(0, mtEntryLists[0][0]);
            }
            ReleaseTrackSourceCaches();
        }
        done = true;
    });
    while (!done) {
        FreeRegionCache(r);
        CacheTrackRegionAudio(0);
    }
    disk.join();
    EXPECT_NE(regionTable[r].ramCache, 0u);
    EXPECT_EQ(cachedAudioRegionCount.load(), 1);
    engineState = kEngineIdle;
    FreeRegionCache(r);
    ReleaseTrackSourceCaches();
    CollectRegionCacheGarbage();
}
