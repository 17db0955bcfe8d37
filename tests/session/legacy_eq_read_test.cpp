// Sessions written before version 11 open with their EQ values converted.
#include "session_file_fixture.h"

#include "mixer/mixer_params.h"
#include "session/session_file_layout.h"

namespace {

class LegacyEqRead : public SessionFileTest {};

TEST_F(LegacyEqRead, OnlyFilesBeforeVersion11AreConverted) {
    struct Case {
        std::int32_t version;
        std::int32_t gain, q;
    };
    const Case cases[] = {{10, 53, 23}, {9, 53, 23}, {11, 60, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        InitMixer();
        mixerStaticParams[3][7] = 60;
        mixerStaticParams[3][5] = 10;
        const std::string file = programPath("old.edl");
        ASSERT_EQ(WriteSessionFile(file.c_str(), 1, 0, -1, -1), 0);
        auto bytes = bytesOf("old.edl");
        putWord(bytes, 4 * kHeadVersion, c.version);
        writeBytes("old.edl", bytes);
        InitMixer();
        sessionModified = 0;  // the reset is no change to save over the file
        ASSERT_EQ(ReadSessionFile(file.c_str()), 0);
        EXPECT_EQ(mixerStaticParams[3][7], c.gain);
        EXPECT_EQ(mixerStaticParams[3][5], c.q);
    }
}

}  // namespace
