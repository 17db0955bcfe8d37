// Edit lists of the older products, built in the test: the magic, the 8-byte
// tags and the tables with the record sizes each field names, so cases can
// change one word and see what the import makes of it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "session/byte_order.h"

// One region record as a test states it. The end is exclusive, so start 0 and end 1000 make 1000
// samples, and file is an index into the list's files.
struct LegacyRegion {
    std::string name;
    std::uint32_t start, end;
    std::int32_t file;
    std::int32_t state = 0;  // -2 free; otherwise the name's first bytes stay
};

// The defaults describe a well-formed list without files, regions or tracks. Tests fill in the
// tables and then bend one field; nothing is checked here, so a contradictory list is written as
// it stands.
struct LegacyList {
    std::string magic = "ZUN32 EDL      ";
    std::uint32_t rate = 44100;
    std::vector<std::string> files;
    std::vector<LegacyRegion> regions;
    std::int32_t inputs = 0;
    std::int32_t outputs = 0;
    // Per track: (region index, start) and mix records {fader, pan, position, third, slope}.
    std::vector<std::vector<std::array<std::int32_t, 2>>> entries;
    std::vector<std::vector<std::array<std::int32_t, 5>>> mixes;
    std::vector<std::array<std::int32_t, 2>> offsets;  // fader, pan; missing ones 0
    std::vector<std::int32_t> mutes;
    // Each size is written into its table's head and also sets the length of the records, so the
    // two agree even when the size is wrong for the format. A region record needs at least 112
    // bytes, because its file index is stored at 108.
    std::int32_t fileBytes = 260, regionBytes = 120, entryBytes = 8, mixBytes = 20;
    std::string regionsTag = "REGIONS";
    // Shifts the numbers in the TRACK tags only; the MIX tags start at 1 whatever this holds.
    std::int32_t firstTrackTagNumber = 1;

    std::int32_t tracks() const { return inputs + outputs; }

    // Appends the tables in the fixed order of the format. Tables with an end marker store their
    // record count plus one; the files, the offsets and the mutes have no marker.
    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> out;
        auto word = [&](std::int32_t w) {
            std::uint8_t b[4];
            StoreLe32(b, std::uint32_t(w));
            out.insert(out.end(), b, b + 4);
        };
        // Fills a fixed field: short text is padded with zeros, longer text is cut. "SRATE  " has
        // seven characters, so its 8-byte tag ends in a zero.
        auto text = [&](const std::string& s, std::size_t field) {
            std::vector<std::uint8_t> f(field, 0);
            std::memcpy(f.data(), s.data(), std::min(s.size(), field));
            out.insert(out.end(), f.begin(), f.end());
        };
        // Adds a zeroed record and returns its offset. A pointer would not do, because a later
        // resize can move the buffer.
        auto record = [&](std::size_t size) { out.resize(out.size() + size, 0); return out.size() - size; };
        text(magic, 16);
        text("SRATE  ", 8);
        word(std::int32_t(rate));
        text("SMPTE  ", 8);
        out.resize(out.size() + 16, 0);
        text("FILES  ", 8);
        word(std::int32_t(files.size()));
        word(fileBytes);
        for (const std::string& f : files) {
            const std::size_t at = record(std::size_t(fileBytes));
            // One byte less than the record is copied at most, so the path keeps a closing zero.
            std::memcpy(out.data() + at, f.data(), std::min(f.size(), std::size_t(fileBytes) - 1));
        }
        text(regionsTag, 8);
        word(std::int32_t(regions.size()) + 1);
        word(regionBytes);
        word(0);
        for (const LegacyRegion& r : regions) {
            const std::size_t at = record(std::size_t(regionBytes));
            // The name has 100 bytes with the last one left 0. A state other than 0 then
            // overwrites its first four bytes, so a free record has -2 where its name would begin.
            std::memcpy(out.data() + at, r.name.data(), std::min<std::size_t>(r.name.size(), 99));
            if (r.state != 0) StoreLe32(out.data() + at, std::uint32_t(r.state));
            StoreLe32(out.data() + at + 100, r.start);
            StoreLe32(out.data() + at + 104, r.end);
            StoreLe32(out.data() + at + 108, std::uint32_t(r.file));
        }
        const std::size_t last = record(std::size_t(regionBytes));
        std::memset(out.data() + last, 0xFF, std::size_t(regionBytes));
        // A marker table with no markers: the count 1 stands for the end record alone, 12 bytes of
        // 0xFF.
        text("MARKERS", 8);
        word(1);
        word(12);
        word(0);
        out.resize(out.size() + 12, 0xFF);
        text("MAXINFO", 8);
        word(tracks());
        word(inputs);
        word(0);
        word(0);
        char tag[16];
        for (std::int32_t t = 0; t < tracks(); ++t) {
            std::snprintf(tag, sizeof tag, "TRACK%.2u", unsigned(t + firstTrackTagNumber));
            text(tag, 8);
            // A track without a list still gets its tag, a count of 1 and the end record. The
            // reference is to a temporary copy, which lives until the end of the loop body.
            const auto& list = std::size_t(t) < entries.size() ? entries[std::size_t(t)]
                                                               : std::vector<std::array<std::int32_t, 2>>{};
            word(std::int32_t(list.size()) + 1);
            word(entryBytes);
            for (const auto& e : list) {
                const std::size_t at = record(std::size_t(entryBytes));
                StoreLe32(out.data() + at, std::uint32_t(e[0]));
                // With 4-byte records there is no room for the start, so it is left out instead of
                // being written past the record.
                if (entryBytes >= 8) StoreLe32(out.data() + at + 4, std::uint32_t(e[1]));
            }
            const std::size_t marker = record(std::size_t(entryBytes));
            std::memset(out.data() + marker, 0xFF, std::size_t(entryBytes));
        }
        for (std::int32_t t = 0; t < tracks(); ++t) {
            std::snprintf(tag, sizeof tag, "MIX%.2u  ", unsigned(t + 1));
            text(tag, 8);
            const auto& list = std::size_t(t) < mixes.size() ? mixes[std::size_t(t)]
                                                             : std::vector<std::array<std::int32_t, 5>>{};
            word(std::int32_t(list.size()) + 1);
            word(mixBytes);
            for (const auto& m : list) {
                const std::size_t at = record(std::size_t(mixBytes));
                // Writes as many of the five words as fit: records of 16 bytes get four and lose
                // the slope.
                for (std::size_t w = 0; w < 5 && 4 * w + 4 <= std::size_t(mixBytes); ++w)
                    StoreLe32(out.data() + at + 4 * w, std::uint32_t(m[w]));
            }
            const std::size_t marker = record(std::size_t(mixBytes));
            std::memset(out.data() + marker, 0xFF, std::size_t(mixBytes));
        }
        text("MXOFFST", 8);
        // Two words per track without a count; their number follows from the track total in
        // MAXINFO.
        for (std::int32_t t = 0; t < tracks(); ++t) {
            const auto o = std::size_t(t) < offsets.size() ? offsets[std::size_t(t)] : std::array<std::int32_t, 2>{};
            word(o[0]);
            word(o[1]);
        }
        text("MIDI   ", 8);
        out.resize(out.size() + 1028, 0);
        text("MUTE   ", 8);
        // The mutes come last, one word per track, so bytes cut from the end of a list are taken
        // from here first.
        for (std::int32_t t = 0; t < tracks(); ++t) word(std::size_t(t) < mutes.size() ? mutes[std::size_t(t)] : 0);
        return out;
    }
};
