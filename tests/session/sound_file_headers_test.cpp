// Reading WAVE and AIFF headers written by other programs and by hand, and
// the canonical header and its size fix.
#include <cstdio>
#include <cstring>

#include "session_fixture.h"
#include "tests/support/outside_programs.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Low byte first, as RIFF wants it. Bits above the lowest 16 are dropped by the casts, so callers
// must split wider values themselves.
void put16(Bytes& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
void putBe16(Bytes& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v >> 8));
    b.push_back(std::uint8_t(v));
}
// High half first, the AIFF order; the mask keeps the low half within what putBe16 writes.
void putBe32(Bytes& b, std::uint32_t v) {
    putBe16(b, v >> 16);
    putBe16(b, v & 0xFFFF);
}
// Copies the characters without the terminating zero; a text that needs one gets it pushed by the
// caller.
void putText(Bytes& b, const char* t) { b.insert(b.end(), t, t + std::strlen(t)); }
// The size field states the body without its pad byte. A 3-byte body gives size 3 but takes 8 + 3
// + 1 = 12 bytes, so the next chunk starts on an even offset.
void chunk(Bytes& b, const char* id, const Bytes& body) {
    putText(b, id);
    put32(b, std::uint32_t(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1) b.push_back(0);
}
// Gives the 16-byte form of the chunk body. The block align is taken as passed, even when it
// contradicts channels and bits, so that tests can state a wrong one.
Bytes fmtBody(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t align, std::uint16_t bits) {
    Bytes f;
    put16(f, tag);
    put16(f, channels);
    put32(f, rate);
    put32(f, rate * align);
    put16(f, align);
    put16(f, bits);
    return f;
}
// RIFF WAVE made of the given chunks.
Bytes wave(const std::vector<std::pair<const char*, Bytes>>& chunks) {
    Bytes body;
    putText(body, "WAVE");
    for (auto& [id, content] : chunks) chunk(body, id, content);
    Bytes file;
    putText(file, "RIFF");
    // The RIFF size counts all after itself, "WAVE" included, so it is the file size less 8. With
    // a 16-byte fmt and data right after it, the audio starts at 12 + 8 + 16 + 8 = 44.
    put32(file, std::uint32_t(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}
// Builds FORM, then an 18-byte COMM, then SSND, which puts the audio at 12 + 8 + 18 + 16 = 54. The
// given SSND offset is written into its field but moves no audio.
Bytes aiff(std::uint16_t channels, std::uint32_t frames, std::uint16_t bits, std::uint32_t ssndOffset) {
    Bytes comm;
    putBe16(comm, channels);
    putBe32(comm, frames);
    putBe16(comm, bits);
    // The rate is an 80-bit extended float: exponent 0x400E less the bias 0x3FFF is 15, and the
    // mantissa's top 16 bits, 0xAC44, are then 44100 itself.
    const std::uint8_t rate44100[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    comm.insert(comm.end(), rate44100, rate44100 + 10);
    Bytes body;
    putText(body, "AIFFCOMM");
    putBe32(body, std::uint32_t(comm.size()));
    body.insert(body.end(), comm.begin(), comm.end());
    putText(body, "SSND");
    // Any depth other than 16 is counted as 3 bytes a sample. 100 frames of 16-bit stereo make 400
    // bytes, 100 of 24-bit mono 300. No pad byte is added, so an odd total would need one.
    std::uint32_t audio = frames * channels * (bits == 16 ? 2 : 3);
    // The 8 covers the offset and block size words, which belong to the SSND chunk ahead of the
    // audio.
    putBe32(body, 8 + audio);
    putBe32(body, ssndOffset);
    putBe32(body, 0);
    body.resize(body.size() + audio);
    Bytes file;
    putText(file, "FORM");
    putBe32(file, std::uint32_t(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}
Bytes audio(std::size_t n) { return Bytes(n, 0x11); }

}  // namespace

class HeaderTest : public SessionTest {
protected:
    std::string hostPath(const std::string& name) const { return hostFolder + "/" + name; }
    void writeHost(const std::string& name, const Bytes& bytes) const {
        std::FILE* f = std::fopen(hostPath(name).c_str(), "wb");
        // A failed ASSERT leaves just this helper; the calling test goes on.
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    Bytes readHost(const std::string& name) const {
        Bytes b;
        std::FILE* f = std::fopen(hostPath(name).c_str(), "rb");
        // A file that cannot be opened reads as empty, so callers compare the size or the content.
        if (!f) return b;
        // An int, so that a 0xFF byte stays distinct from EOF.
        int c;
        while ((c = std::fgetc(f)) != EOF) b.push_back(std::uint8_t(c));
        std::fclose(f);
        return b;
    }
    // Opens through the program path the file that writeHost made through the host path. The
    // handle is closed before returning, so the result is good for its header fields, not for
    // further reading.
    SoundFileInfo read(const std::string& name) const {
        SoundFileInfo info{};
        info.handle = plat::createFile(programPath(name), plat::kGenericRead, plat::kShareRead, plat::kOpenExisting, 0);
        // EXPECT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_NE(info.handle, plat::kInvalidFile) << name;
        ReadSoundFileHeader(&info);
        plat::closeHandle(info.handle);
        return info;
    }
};

TEST_F(HeaderTest, HandMadeLayoutsGiveTheirCodesOrAreRefused) {
    Bytes listWithTags;  // a LIST/INFO text that holds both tags
    putText(listWithTags, "INFOICMT");
    // 14 is the 13 characters of the text plus its zero. The whole list chunk takes 8 + 26 = 34
    // bytes, which moves the audio from 44 to 78.
    put32(listWithTags, 14);
    putText(listWithTags, "fmt data fmt ");
    listWithTags.push_back(0);
    Bytes ext = fmtBody(0xFFFE, 2, 48000, 6, 24);
    // 22 more bytes follow this word: 2 of valid bits, 4 of channel mask and a 16-byte sub-format
    // that begins with the format tag. The body grows to 40 bytes, so the audio starts at 68.
    put16(ext, 22);
    put16(ext, 24);
    put32(ext, 3);
    put16(ext, 1);  // PCM sub-format
    ext.resize(ext.size() + 14);
    // Puts the data tag at 36 + 8 + 262200 = 262244, too deep for the reader's search.
    Bytes farData(262200, 0);
    struct Case {
        const char* what;
        Bytes file;
        std::int32_t dataOffset, code;
        std::uint32_t dataBytes, blockAlign;
    };
    // An offset of -1 means a sound file that is refused, 0 one that is no sound file at all. Bits
    // and block align together choose the code: 24-bit stereo is 7 in 6-byte frames, 11 in 8-byte
    // frames and refused in 4. For 16-bit mono the stated 7 is replaced by 2.
    const Case cases[] = {
        {"16-bit stereo", wave({{"fmt ", fmtBody(1, 2, 44100, 4, 16)}, {"data", audio(400)}}), 44, 3, 400, 4},
        {"16-bit mono ignores the stated block align", wave({{"fmt ", fmtBody(1, 1, 44100, 7, 16)}, {"data", audio(40)}}), 44, 4, 40, 2},
        {"LIST with tag texts before fmt and data",
         wave({{"LIST", listWithTags}, {"fmt ", fmtBody(1, 2, 44100, 4, 16)}, {"data", audio(8)}}), 78, 3, 8, 4},
        {"20 bits in 3 bytes", wave({{"fmt ", fmtBody(1, 1, 44100, 3, 20)}, {"data", audio(30)}}), 44, 6, 30, 3},
        {"20 bits in 4 bytes", wave({{"fmt ", fmtBody(1, 2, 44100, 8, 20)}, {"data", audio(80)}}), 44, 9, 80, 8},
        {"24 in 32, stereo", wave({{"fmt ", fmtBody(1, 2, 44100, 8, 24)}, {"data", audio(80)}}), 44, 11, 80, 8},
        {"24 packed, stereo", wave({{"fmt ", fmtBody(1, 2, 44100, 6, 24)}, {"data", audio(60)}}), 44, 7, 60, 6},
        {"24 bits stereo in 4-byte frames", wave({{"fmt ", fmtBody(1, 2, 44100, 4, 24)}, {"data", audio(60)}}), -1, 0, 0, 0},
        {"32-bit integer", wave({{"fmt ", fmtBody(1, 2, 44100, 8, 32)}, {"data", audio(80)}}), -1, 0, 0, 0},
        {"32-bit float", wave({{"fmt ", fmtBody(3, 1, 44100, 4, 32)}, {"data", audio(80)}}), 44, 14, 80, 4},
        {"8-bit is only written", wave({{"fmt ", fmtBody(1, 1, 44100, 1, 8)}, {"data", audio(80)}}), -1, 0, 0, 0},
        {"extensible PCM 24 in 3 bytes", wave({{"fmt ", ext}, {"data", audio(60)}}), 68, 7, 60, 6},
        {"three channels", wave({{"fmt ", fmtBody(1, 3, 44100, 6, 16)}, {"data", audio(60)}}), -1, 0, 0, 0},
        {"rate 0", wave({{"fmt ", fmtBody(1, 2, 0, 4, 16)}, {"data", audio(60)}}), -1, 0, 0, 0},
        {"ADPCM tag", wave({{"fmt ", fmtBody(2, 2, 44100, 4, 16)}, {"data", audio(60)}}), -1, 0, 0, 0},
        {"data beyond the search budget", wave({{"fmt ", fmtBody(1, 2, 44100, 4, 16)}, {"JUNK", farData}, {"data", audio(8)}}), -1, 0, 0, 0},
        {"a text file", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}, 0, 0, 0, 0},
        {"AIFF 16-bit stereo", aiff(2, 100, 16, 0), 54, 20, 400, 4},
        {"AIFF 24-bit mono", aiff(1, 100, 24, 0), 54, 25, 300, 3},
        {"AIFF three channels", aiff(3, 100, 16, 0), -1, 0, 0, 0},
        {"AIFF with an SSND offset", aiff(2, 100, 16, 4), -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        writeHost("case.wav", c.file);
        SoundFileInfo info = read("case.wav");
        EXPECT_EQ(info.dataOffset, c.dataOffset) << c.what;
        // For files not used the remaining columns are fillers and are not compared.
        if (c.dataOffset <= 0) continue;
        EXPECT_EQ(info.formatCode, c.code) << c.what;
        EXPECT_EQ(info.dataBytes, c.dataBytes) << c.what;
        EXPECT_EQ(info.blockAlign, c.blockAlign) << c.what;
        EXPECT_EQ(info.sizeLow, c.file.size()) << c.what;
    }
}

TEST_F(HeaderTest, DataSizeIsClampedToWhatTheFileHolds) {
    Bytes file = wave({{"fmt ", fmtBody(1, 2, 44100, 4, 16)}, {"data", audio(400)}});
    // 44 header bytes and 100 of audio remain, so the reader must report 100 and not the 400 still
    // stated.
    file.resize(44 + 100);  // cut short, the header still claims 400
    writeHost("short.wav", file);
    SoundFileInfo info = read("short.wav");
    EXPECT_EQ(info.dataOffset, 44);
    EXPECT_EQ(info.dataBytes, 100u);
}

TEST_F(HeaderTest, CanonicalHeaderAndSizeFix) {
    std::string path = programPath("out.wav");
    plat::FileH h = plat::createFile(path, plat::kGenericRead | plat::kGenericWrite, 0, plat::kCreateAlways, 0);
    SoundFileInfo info{};
    info.handle = h;
    // Code 13 is stereo 32-bit float, hence tag 3, 8-byte frames and 48000 * 8 = 384000 bytes a
    // second in the checks below.
    info.formatCode = 13;
    info.sampleRate = 48000;
    ASSERT_EQ(WriteWaveHeader(&info), 0);
    EXPECT_EQ(info.dataOffset, 44);
    EXPECT_EQ(info.blockAlign, 8u);
    // 1234 is no multiple of the 8-byte frame, so the test also shows that the fix states the
    // bytes as they are, without rounding to whole frames.
    const std::uint32_t n = 1234;
    Bytes tail(n, 0x5A);
    ASSERT_TRUE(plat::setFilePointer(h, 0, plat::kFileEnd, nullptr));
    ASSERT_TRUE(plat::writeFile(h, tail.data(), n, nullptr));
    // Runs after the audio is appended, since the sizes come from the file's length: 1234 for data
    // and 36 + 1234 = 1270 for RIFF.
    ASSERT_EQ(FixWaveHeader(h), 0);
    plat::closeHandle(h);
    Bytes b = readHost("out.wav");
    ASSERT_EQ(b.size(), 44u + n);
    auto le16 = [&](std::size_t at) { return std::uint32_t(b[at] | b[at + 1] << 8); };
    auto le32 = [&](std::size_t at) { return le16(at) | le16(at + 2) << 16; };
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(4), 36u + n);
    EXPECT_EQ(le32(16), 16u);
    EXPECT_EQ(le16(20), 3u);
    EXPECT_EQ(le16(22), 2u);
    EXPECT_EQ(le32(24), 48000u);
    EXPECT_EQ(le32(28), 384000u);
    EXPECT_EQ(le16(32), 8u);
    EXPECT_EQ(le16(34), 32u);
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(le32(40), n);
}

TEST_F(HeaderTest, SizeFixRefusesWhatIsNotAWaveFileAndLeavesItAlone) {
    struct Case {
        const char* what;
        Bytes file;
    };
    Bytes text(200, 'x');
    const Case cases[] = {
        {"not RIFF", text},
        {"RIFF without a data chunk", wave({{"fmt ", fmtBody(1, 2, 44100, 4, 16)}, {"JUNK", audio(100)}})},
    };
    for (const Case& c : cases) {
        writeHost("bad.wav", c.file);
        // Opened for writing, so an unchanged file shows that the fix held back and not that it
        // was unable to write.
        plat::FileH h = plat::createFile(programPath("bad.wav"), plat::kGenericRead | plat::kGenericWrite, 0,
                                         plat::kOpenExisting, 0);
        EXPECT_EQ(FixWaveHeader(h), 1) << c.what;
        plat::closeHandle(h);
        EXPECT_EQ(readHost("bad.wav"), c.file) << c.what;
    }
}

TEST(SampleFormats, NamesAndCodesFromBits) {
    char text[32] = "unchanged";
    // Code 17 has no name, and the buffer must keep what it held.
    GetSampleFormatName(17, text, 0);
    EXPECT_STREQ(text, "unchanged");
    GetSampleFormatName(22, text, 0);
    EXPECT_STREQ(text, "20 Bit P Stereo");
    GetSampleFormatName(12, text, 1);
    EXPECT_STREQ(text, "__24U_Mono");
    // These match the layouts read above: 20 bits mono in 3 bytes is 6, stereo in 4 bytes is 9. 32
    // bits gives 3, the code of 16-bit stereo.
    EXPECT_EQ(SampleFormatFromBits(20, 1, 2), 6);
    EXPECT_EQ(SampleFormatFromBits(20, 0, 1), 9);
    EXPECT_EQ(SampleFormatFromBits(32, 0, 2), 3);
}

// Files written by sox, checked against what soxi says of them.
TEST_F(HeaderTest, FilesWrittenBySoxReadWithTheirCodesAndSizes) {
    ZV_NEEDS_PROGRAM(zvtest::onPath("sox") && zvtest::onPath("soxi"), "sox");
    struct Case {
        const char* name;
        const char* options;
        std::int32_t code;
        std::uint32_t bytesPerSample;
        bool listBeforeFormat;  // splice a LIST chunk holding the tags in front of "fmt "
    };
    const Case cases[] = {
        {"s16.wav", "-c 2 -b 16 -e signed-integer", 3, 2, false},
        {"m16.wav", "-c 1 -b 16 -e signed-integer", 4, 2, false},
        {"s24.wav", "-c 2 -b 24 -e signed-integer", 7, 3, false},  // extensible
        {"m24.wav", "-c 1 -b 24 -e signed-integer", 8, 3, false},
        {"sf32.wav", "-c 2 -b 32 -e floating-point", 13, 4, false},
        {"mf32.wav", "-c 1 -b 32 -e floating-point", 14, 4, false},
        {"list16.wav", "-c 2 -b 16 -e signed-integer", 3, 2, true},
        {"list24.wav", "-c 1 -b 24 -e signed-integer", 8, 3, true},
        {"s16.aiff", "-c 2 -b 16 -e signed-integer", 20, 2, false},
        {"m24.aiff", "-c 1 -b 24 -e signed-integer", 25, 3, false},
    };
    // Gives 0 when the program cannot be run or prints no number, which then fails the comparison
    // with a real rate or channel count.
    auto soxi = [&](const char* option, const std::string& file) {
        std::string command = "soxi " + std::string(option) + " '" + hostPath(file) + "'";
        std::FILE* p = popen(command.c_str(), "r");
        unsigned long value = 0;
        if (p) {
            if (std::fscanf(p, "%lu", &value) != 1) value = 0;
            pclose(p);
        }
        return std::uint64_t(value);
    };
    for (const Case& c : cases) {
        std::string command = "sox -n -r 48000 " + std::string(c.options) + " '" + hostPath(c.name) +
                              "' synth 0.25 sine 440 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << c.name;
        if (c.listBeforeFormat) {
            Bytes b = readHost(c.name);
            Bytes list;
            putText(list, "INFOICMT");
            put32(list, 10);
            putText(list, "data fmt ");
            list.push_back(0);
            // The first 12 bytes, RIFF, size and WAVE, stay in front. The list chunk adds 8 + 22 =
            // 30 bytes, so the RIFF size has to be written again, low byte first.
            Bytes spliced(b.begin(), b.begin() + 12);
            chunk(spliced, "LIST", list);
            spliced.insert(spliced.end(), b.begin() + 12, b.end());
            std::uint32_t riff = std::uint32_t(spliced.size() - 8);
            for (int i = 0; i < 4; ++i) spliced[4 + i] = std::uint8_t(riff >> (8 * i));
            writeHost(c.name, spliced);
        }
        SoundFileInfo info = read(c.name);
        std::uint64_t channels = soxi("-c", c.name);
        // soxi counts samples per channel: 0.25 s at 48000 is 12000, so 24-bit stereo gives 12000
        // * 2 * 3 = 72000 bytes.
        std::uint64_t dataBytes = soxi("-s", c.name) * channels * c.bytesPerSample;
        std::uint64_t size = std::filesystem::file_size(hostPath(c.name));
        EXPECT_EQ(info.formatCode, c.code) << c.name;
        EXPECT_EQ(info.sampleRate, soxi("-r", c.name)) << c.name;
        EXPECT_EQ(info.channels, channels) << c.name;
        EXPECT_EQ(info.dataBytes, dataBytes) << c.name;
        // sox puts the audio last (AIFF pads nothing for even sizes).
        EXPECT_EQ(std::uint64_t(info.dataOffset), size - dataBytes) << c.name;
    }
}
