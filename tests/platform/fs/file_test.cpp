/*
 * Checks opening, sharing, reading, writing, moving, copying, attributes and link resolution
 * against real files on disk. Folder contents are set up and inspected through the host side of a
 * TempFolder, while the calls under test get program paths with backslashes and drive letters. A
 * call reports failure through its return value and leaves the reason in getLastError(), so the
 * reason has to be read before another platform call can replace it. Several tests also check what
 * a refused call left behind, because an error that has already emptied or created a file would be
 * a loss of data.
 */
#include "platform/fs/file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/handles.h"
#include "temp_folder.h"

namespace {

using namespace plat;

constexpr std::uint32_t kReadWrite = kGenericRead | kGenericWrite;

// Rewinds first, so the result does not depend on where the pointer was, and leaves the pointer
// after the last byte read. A single read into 64 bytes is enough for the short contents used
// here; longer content would come back cut. Since done starts at 0, a read that fails without
// setting it gives an empty string.
std::string readAll(FileH f) {
    std::string out(64, '\0');
    std::uint32_t done = 0;
    EXPECT_TRUE(setFilePointer(f, 0, kFileBegin, nullptr));
    EXPECT_TRUE(readFile(f, out.data(), std::uint32_t(out.size()), &done));
    out.resize(done);
    return out;
}

// Treats a short write as a failure too, by comparing the count with the length of the text. The
// text goes to the current pointer, not to the end of the file.
bool writeText(FileH f, const std::string& text) {
    std::uint32_t done = 0;
    return writeFile(f, text.data(), std::uint32_t(text.size()), &done) && done == text.size();
}

TEST(Files, OpenFindsTheNameOnDiskWithoutRegardToCase) {
    zvtest::TempFolder dir;
    dir.write("Native_PlugIns/ZunVorkelFx_Native.ini", "[fx]");
    // Both the folder and the file name differ in case from what was written to disk, so the match
    // has to ignore case in each part of the path and not just in the last one.
    FileH f = createFile(dir.program("native_plugins\\ZunVorkelFX_Native.ini"), kGenericRead, kShareRead,
                         kOpenExisting, 0);
    ASSERT_NE(f, kInvalidFile) << getLastError();
    EXPECT_EQ(readAll(f), "[fx]");
    EXPECT_TRUE(closeHandle(f));
}

TEST(Files, DispositionsCreateOpenAndTruncateAsNamed) {
    struct Case {
        std::uint32_t disposition;
        bool present;
        bool opens;
        std::uint32_t error;  // the last error after the call
        const char* content;  // what the file holds after it, nullptr when absent
    };
    // Two rows succeed and still set an error: kCreateAlways and kOpenAlways on a present file
    // report kErrorAlreadyExists, which is how a caller learns that the file was there before. The
    // error column is therefore checked for successful opens as well. The content column separates
    // the dispositions that empty a file from those that keep "old".
    const Case cases[] = {
        {kCreateNew, false, true, kErrorSuccess, ""},
        {kCreateNew, true, false, kErrorFileExists, "old"},
        {kCreateAlways, false, true, kErrorSuccess, ""},
        {kCreateAlways, true, true, kErrorAlreadyExists, ""},
        {kOpenExisting, false, false, kErrorFileNotFound, nullptr},
        {kOpenExisting, true, true, kErrorSuccess, "old"},
        {kOpenAlways, false, true, kErrorSuccess, ""},
        {kOpenAlways, true, true, kErrorAlreadyExists, "old"},  // open-or-create keeps the content
        {kTruncateExisting, false, false, kErrorFileNotFound, nullptr},
        {kTruncateExisting, true, true, kErrorSuccess, ""},
    };
    for (const Case& c : cases) {
        // Each row gets a fresh folder, so a file created by one disposition cannot count as
        // present for the next.
        zvtest::TempFolder dir;
        if (c.present) dir.write("take.wav", "old");
        // Taken before the open and compared after the close, so the count must return to its
        // start both for rows that open and for rows that are refused.
        const std::size_t handles = liveHandleCount();
        FileH f = createFile(dir.program("take.wav"), kReadWrite, kShareNone, c.disposition, 0);
        // Read at once, before closeHandle gets a chance to change it.
        const std::uint32_t error = getLastError();
        SCOPED_TRACE(testing::Message() << "disposition " << c.disposition << " present " << c.present);
        EXPECT_EQ(f != kInvalidFile, c.opens);
        EXPECT_EQ(error, c.error);
        if (f != kInvalidFile) {
            EXPECT_TRUE(closeHandle(f));
        }
        EXPECT_EQ(liveHandleCount(), handles);
        // A null content means that the name must not exist: a failed kOpenExisting or
        // kTruncateExisting may not create the file it was looking for.
        EXPECT_EQ(std::filesystem::exists(dir.host("take.wav")), c.content != nullptr);
        if (c.content) {
            EXPECT_EQ(dir.read("take.wav"), c.content);
        }
    }
}

TEST(Files, NamesThatCannotBeOpenedFailWithAClearError) {
    zvtest::TempFolder dir;
    dir.write("plain.txt", "keep");
    dir.write("locked.wav", "keep");
    std::filesystem::create_directory(dir.host("folder"));
    // The attribute is set after the content has been written, since the file refuses writing from
    // here on.
    ASSERT_TRUE(setFileAttributes(dir.program("locked.wav"), kFileAttributeReadOnly));
    ASSERT_EQ(::mkfifo(dir.host("pipe.edl").c_str(), 0644), 0);  // no writer: an open that waits, waits for ever
    struct Case {
        std::string path;
        std::uint32_t access;
        std::uint32_t disposition;
        std::uint32_t error;
    };
    // A missing folder and a plain file used as a folder both give kErrorPathNotFound, not
    // kErrorFileNotFound. The second locked.wav row asks only for reading, yet kCreateAlways would
    // empty the file, so it is denied as well. kTruncateExisting without write access and the
    // disposition 0 are wrong arguments, reported as such although plain.txt exists.
    const Case cases[] = {
        {dir.program("missing\\take.wav"), kReadWrite, kCreateAlways, kErrorPathNotFound},
        {dir.program("plain.txt\\take.wav"), kReadWrite, kCreateAlways, kErrorPathNotFound},
        {dir.program("locked.wav"), kGenericWrite, kOpenExisting, kErrorAccessDenied},
        {dir.program("locked.wav"), kGenericRead, kCreateAlways, kErrorAccessDenied},
        {dir.program("folder"), kGenericRead, kOpenExisting, kErrorAccessDenied},
        {dir.program("folder\\"), kReadWrite, kCreateAlways, kErrorAccessDenied},
        {dir.program("bad|name.wav"), kReadWrite, kCreateAlways, kErrorInvalidName},
        {"Q:\\take.wav", kReadWrite, kCreateAlways, kErrorPathNotFound},
        {dir.program("plain.txt"), kGenericRead, kTruncateExisting, kErrorInvalidParameter},
        {dir.program("plain.txt"), kGenericRead, 0, kErrorInvalidParameter},
        {dir.program("pipe.edl"), kGenericRead, kOpenExisting, kErrorAccessDenied},
        {dir.program("pipe.edl"), kReadWrite, kOpenAlways, kErrorAccessDenied},
        {dir.program("pipe.edl"), kReadWrite, kCreateAlways, kErrorAccessDenied},
        {"Z:\\dev\\zero", kGenericRead, kOpenExisting, kErrorAccessDenied},  // a device reads for ever too
    };
    for (const Case& c : cases) {
        // Clears the error of the previous row; several neighbouring rows expect the same code,
        // and a stale value would let a call pass that set none.
        setLastError(0);
        EXPECT_EQ(createFile(c.path, c.access, kShareNone, c.disposition, 0), kInvalidFile) << c.path;
        EXPECT_EQ(getLastError(), c.error) << c.path;
    }
    // Copying has to turn the pipe down as well, without waiting for a writer and without leaving
    // an empty target behind.
    EXPECT_FALSE(copyFile(dir.program("pipe.edl"), dir.program("copy.edl"), false));
    EXPECT_EQ(getLastError(), kErrorAccessDenied);
    EXPECT_FALSE(std::filesystem::exists(dir.host("copy.edl")));
    EXPECT_TRUE(std::filesystem::is_fifo(dir.host("pipe.edl")));
    // After all the refused opens the contents are intact and the missing folder has not been
    // made, so the refusals came before any change on disk.
    EXPECT_EQ(dir.read("plain.txt"), "keep");
    EXPECT_EQ(dir.read("locked.wav"), "keep");
    EXPECT_FALSE(std::filesystem::exists(dir.host("missing")));
}

TEST(Files, ShareModesRefuseConflictingOpensAndLoseNothing) {
    // An open succeeds when each side shares what the other one uses. With R/sRW first and R/sW
    // second, the first allows the second's reading, but the second does not share the reading
    // that the first already holds, so it is refused. Checking only the first handle's share mode
    // would let this row through.
    struct Case {
        std::uint32_t firstAccess, firstShare;
        std::uint32_t secondAccess, secondShare, secondDisposition;
        bool secondOpens;
    };
    constexpr std::uint32_t R = kGenericRead, W = kGenericWrite, RW = kReadWrite;
    constexpr std::uint32_t sR = kShareRead, sW = kShareWrite, sRW = kShareRead | kShareWrite;
    const Case cases[] = {
        {RW, kShareNone, RW, kShareNone, kOpenExisting, false},  // two exclusive opens
        {R, kShareNone, R, sRW, kOpenExisting, false},
        {R, sR, R, sR, kOpenExisting, true},
        {R, sR, W, sRW, kOpenExisting, false},     // the first does not share writing
        {R, sRW, W, sRW, kOpenExisting, true},
        {R, sRW, R, sW, kOpenExisting, false},     // the second refuses the first's reading
        {W, sRW, R, sR, kOpenExisting, false},     // ... and its writing
        {R, sR, RW, sRW, kCreateAlways, false},    // refused before anything is emptied
        {R, sR, RW, sRW, kTruncateExisting, false},
        {R, sRW, RW, sRW, kOpenAlways, true},
    };
    for (const Case& c : cases) {
        zvtest::TempFolder dir;
        dir.write("mix.wav", "audio");
        // Differs in case from the name on disk, so the sharing rules are tested on a file found
        // by the case-blind lookup.
        const std::string name = dir.program("MIX.WAV");
        FileH first = createFile(name, c.firstAccess, c.firstShare, kOpenExisting, 0);
        ASSERT_NE(first, kInvalidFile);
        FileH second = createFile(name, c.secondAccess, c.secondShare, c.secondDisposition, 0);
        // The pointer difference is the index of the row, counted from 0, which identifies the
        // failing case in the output.
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(second != kInvalidFile, c.secondOpens);
        if (second == kInvalidFile) {
            EXPECT_EQ(getLastError(), kErrorSharingViolation);
            // This matters most for the kCreateAlways and kTruncateExisting rows: the sharing
            // check has to come before the file is emptied, or "audio" would be gone although the
            // open failed.
            EXPECT_EQ(dir.read("mix.wav"), "audio");
        } else {
            closeHandle(second);
        }
        // The reopen that follows uses kOpenExisting whatever the row's disposition is, so it
        // repeats just the access and share mode that may have been refused before.
        closeHandle(first);
        // Once the first is closed nothing stands in the way.
        second = createFile(name, c.secondAccess, c.secondShare, kOpenExisting, 0);
        EXPECT_NE(second, kInvalidFile);
        closeHandle(second);
    }
}

TEST(Files, OpenHandlesGuardTheirNameAgainstDeleteMoveAndCopy) {
    zvtest::TempFolder dir;
    dir.write("a.wav", "audio");
    dir.write("b.wav", "other");
    FileH f = createFile(dir.program("a.wav"), kGenericRead, kShareRead, kOpenExisting, 0);
    ASSERT_NE(f, kInvalidFile);
    // The handle shares reading only. Deleting or moving the name needs delete sharing, and
    // overwriting it as a copy target needs write sharing, so all three calls fail; using it as a
    // copy source only reads.
    EXPECT_FALSE(deleteFile(dir.program("a.wav")));
    EXPECT_EQ(getLastError(), kErrorSharingViolation);
    EXPECT_FALSE(moveFile(dir.program("a.wav"), dir.program("c.wav"), 0));
    EXPECT_EQ(getLastError(), kErrorSharingViolation);
    EXPECT_FALSE(copyFile(dir.program("b.wav"), dir.program("a.wav"), false));
    EXPECT_EQ(getLastError(), kErrorSharingViolation);
    EXPECT_TRUE(copyFile(dir.program("a.wav"), dir.program("d.wav"), true));  // reading is shared
    closeHandle(f);
    EXPECT_EQ(dir.read("a.wav"), "audio");

    // Same open with kShareDelete added, which is the one difference that lets the delete below
    // succeed while the handle is still open.
    f = createFile(dir.program("a.wav"), kGenericRead, kShareRead | kShareDelete, kOpenExisting, 0);
    ASSERT_NE(f, kInvalidFile);
    EXPECT_TRUE(deleteFile(dir.program("a.wav")));
    EXPECT_EQ(readAll(f), "audio");  // the open handle still reads
    closeHandle(f);
}

TEST(Files, ReadWriteSeekAndEndOfFile) {
    zvtest::TempFolder dir;
    FileH f = createFile(dir.program("x.bin"), kReadWrite, kShareNone, kCreateNew, kFileFlagWriteThrough);
    ASSERT_NE(f, kInvalidFile);
    ASSERT_TRUE(writeText(f, "0123456789"));
    std::uint64_t pos = 0, size = 0;
    struct Seek {
        std::int64_t distance;
        std::uint32_t origin;
        bool ok;
        std::uint64_t pos;  // the pointer afterwards
    };
    // The rows build on each other, starting from the pointer at 10 after the write. 3 from the
    // start gives 3, 2 more gives 5, and -1 from the end gives 9. Going back 10 would give -1 and
    // is refused, leaving 9. 4 past the end gives 14, which is allowed and does not fail, and the
    // unknown origin 7 leaves 14 in place. Reordering the rows changes the expected values.
    const Seek seeks[] = {
        {3, kFileBegin, true, 3},  {2, kFileCurrent, true, 5},     {-1, kFileEnd, true, 9},
        {-10, kFileCurrent, false, 9},  // below 0: refused, the pointer stays
        {4, kFileEnd, true, 14},   {0, 7, false, 14},
    };
    for (const Seek& s : seeks) {
        EXPECT_EQ(setFilePointer(f, s.distance, s.origin, &pos), s.ok) << s.distance;
        // Moving by 0 from the current place reads the pointer without changing it. This is needed
        // because pos from a refused seek says nothing reliable about where the pointer is.
        EXPECT_TRUE(setFilePointer(f, 0, kFileCurrent, &pos));
        EXPECT_EQ(pos, s.pos) << s.distance;
    }
    // setEndOfFile cuts at the pointer, so seeking to 4 first keeps "0123" and drops the other six
    // bytes.
    EXPECT_TRUE(setFilePointer(f, 4, kFileBegin, nullptr));
    ASSERT_TRUE(setEndOfFile(f));
    ASSERT_TRUE(getFileSize(f, size));
    EXPECT_EQ(size, 4u);
    EXPECT_TRUE(setFilePointer(f, 6, kFileBegin, nullptr));
    ASSERT_TRUE(writeText(f, "ab"));  // past the end: the gap reads as zeros
    // The explicit length 8 is required: built from the bare literal, the string would stop at the
    // first zero and hold only "0123". The zeros are bytes 4 and 5, between the cut at 4 and the
    // write at 6.
    EXPECT_EQ(readAll(f), std::string("0123\0\0ab", 8));

    char byte;
    // Starts at a value other than 0, so the check below proves that the read set the count. The
    // pointer is already at the end, because readAll has just read the whole file.
    std::uint32_t done = 7;
    EXPECT_TRUE(readFile(f, &byte, 1, &done));  // at the end: success, nothing read
    EXPECT_EQ(done, 0u);
    EXPECT_TRUE(flushFileBuffers(f));
    closeHandle(f);

    FileH reader = createFile(dir.program("x.bin"), kGenericRead, kShareRead, kOpenExisting, 0);
    ASSERT_NE(reader, kInvalidFile);
    // The handle was opened for reading only, so both writing and moving the end are refused; the
    // content is compared again after the close.
    EXPECT_FALSE(writeFile(reader, "zz", 2, &done));
    EXPECT_EQ(getLastError(), kErrorAccessDenied);
    EXPECT_FALSE(setEndOfFile(reader));
    closeHandle(reader);
    EXPECT_EQ(dir.read("x.bin"), std::string("0123\0\0ab", 8));

    // The variable still holds the closed handle's value, which must now be rejected instead of
    // reaching a file.
    EXPECT_FALSE(readFile(reader, &byte, 1, &done));
    EXPECT_EQ(getLastError(), kErrorInvalidHandle);
}

TEST(Files, SeeksPastFourGigabytesOnASparseFile) {
    zvtest::TempFolder dir;
    FileH f = createFile(dir.program("long.wav"), kReadWrite, kShareNone, kCreateNew, 0);
    ASSERT_NE(f, kInvalidFile);
    // 5 GiB + 3 is 5368709123, which does not fit in 32 bits. An offset cut to 32 bits would
    // become 1073741827, so the position and size checks would notice it.
    const std::uint64_t far = (5ull << 30) + 3;
    std::uint64_t pos = 0;
    ASSERT_TRUE(setFilePointer(f, std::int64_t(far), kFileBegin, &pos));
    EXPECT_EQ(pos, far);
    ASSERT_TRUE(writeText(f, "xyz"));
    std::uint64_t size = 0;
    ASSERT_TRUE(getFileSize(f, size));
    EXPECT_EQ(size, far + 3);
    // The size is far + 3, so 4 before the end is far - 1: one byte of the unwritten gap, followed
    // by "xyz". The read thus crosses from the gap, which gives a zero, into the written data.
    ASSERT_TRUE(setFilePointer(f, -4, kFileEnd, &pos));
    EXPECT_EQ(pos, far - 1);
    char got[4] = {};
    std::uint32_t done = 0;
    ASSERT_TRUE(readFile(f, got, 4, &done));
    EXPECT_EQ(std::string(got, done), std::string("\0xyz", 4));
    closeHandle(f);
}

TEST(Files, FailedWritesAreReported) {
    // /dev/full refuses every write as a full disk does.
    FileH f = createFile("Z:\\dev\\full", kGenericWrite, kShareRead | kShareWrite, kOpenExisting, 0);
    ASSERT_NE(f, kInvalidFile);
    // Preset to a value the call has to overwrite: a failed write must report 0 bytes and not
    // leave the count as it was.
    std::uint32_t done = 99;
    EXPECT_FALSE(writeFile(f, "abc", 3, &done));
    EXPECT_EQ(getLastError(), kErrorDiskFull);
    EXPECT_EQ(done, 0u);
    closeHandle(f);
}

TEST(Files, MoveRenamesButNeverReplaces) {
    zvtest::TempFolder dir;
    dir.write("a.wav", "A");
    dir.write("b.wav", "B");
    dir.write("Sub/c.wav", "C");
    // B.WAV counts as the existing b.wav. kMoveCopyAllowed permits a copy between file systems but
    // gives no leave to replace, so the move fails and both files stay.
    EXPECT_FALSE(moveFile(dir.program("a.wav"), dir.program("B.WAV"), kMoveCopyAllowed));
    EXPECT_EQ(getLastError(), kErrorAlreadyExists);
    EXPECT_EQ(dir.read("a.wav"), "A");
    EXPECT_EQ(dir.read("b.wav"), "B");

    // The existing folder Sub is found through "sub" and keeps its own spelling, while the new
    // file name takes the case given in the call.
    EXPECT_TRUE(moveFile(dir.program("A.wav"), dir.program("sub\\New.wav"), 0));
    EXPECT_EQ(dir.read("Sub/New.wav"), "A");
    EXPECT_FALSE(std::filesystem::exists(dir.host("a.wav")));
    // The case-blind lookup finds the target name already taken, but by the source itself, so this
    // must not be refused as an existing target.
    EXPECT_TRUE(moveFile(dir.program("b.wav"), dir.program("B.WAV"), 0));  // a change of case only
    EXPECT_EQ(dir.read("B.WAV"), "B");
    EXPECT_FALSE(std::filesystem::exists(dir.host("b.wav")));
    // A folder moves together with its contents, and its source name is matched without regard to
    // case too.
    EXPECT_TRUE(moveFile(dir.program("sub"), dir.program("Folder"), 0));
    EXPECT_EQ(dir.read("Folder/c.wav"), "C");
    EXPECT_FALSE(moveFile(dir.program("gone.wav"), dir.program("x.wav"), 0));
    EXPECT_EQ(getLastError(), kErrorFileNotFound);
}

TEST(Files, MoveReplacesAFileTargetOnlyWhenAsked) {
    zvtest::TempFolder dir;
    dir.write("new.tmp", "NEW");
    dir.write("song.edl", "OLD");
    dir.write("Folder/x", "X");
    EXPECT_TRUE(moveFile(dir.program("new.tmp"), dir.program("SONG.EDL"), kMoveReplaceExisting));
    EXPECT_EQ(dir.read("song.edl"), "NEW");
    EXPECT_FALSE(std::filesystem::exists(dir.host("new.tmp")));

    // A folder target, a read-only target and an open one without delete sharing stay.
    dir.write("b.tmp", "B");
    // kMoveReplaceExisting covers files only; a folder in the way gives the same error as a move
    // without the flag.
    EXPECT_FALSE(moveFile(dir.program("b.tmp"), dir.program("Folder"), kMoveReplaceExisting));
    EXPECT_EQ(getLastError(), kErrorAlreadyExists);
    ASSERT_TRUE(setFileAttributes(dir.program("song.edl"), kFileAttributeReadOnly));
    EXPECT_FALSE(moveFile(dir.program("b.tmp"), dir.program("song.edl"), kMoveReplaceExisting));
    EXPECT_EQ(getLastError(), kErrorAccessDenied);
    // Lifts the read-only attribute again, so that the next refusal can come only from the open
    // handle.
    ASSERT_TRUE(setFileAttributes(dir.program("song.edl"), kFileAttributeNormal));
    FileH held = createFile(dir.program("song.edl"), kGenericRead, kShareRead, kOpenExisting, 0);
    ASSERT_NE(held, kInvalidFile);
    EXPECT_FALSE(moveFile(dir.program("b.tmp"), dir.program("song.edl"), kMoveReplaceExisting));
    EXPECT_EQ(getLastError(), kErrorSharingViolation);
    closeHandle(held);
    EXPECT_EQ(dir.read("song.edl"), "NEW");
    EXPECT_EQ(dir.read("b.tmp"), "B");
}

TEST(Files, MoveCopiesAcrossFileSystemsOnlyWhenAllowed) {
    zvtest::TempFolder here;
    zvtest::TempFolder there("/dev/shm");
    struct stat a, b;
    // On a single file system the move would be a plain rename and the copying path would not run,
    // so the test is skipped when the device numbers are equal or cannot be read.
    if (::stat(here.host().c_str(), &a) != 0 || ::stat(there.host().c_str(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "needs /tmp and /dev/shm on different file systems";
    here.write("take.wav", "take");
    there.write("taken.wav", "keep");
    EXPECT_FALSE(moveFile(here.program("take.wav"), there.program("take.wav"), 0));
    EXPECT_EQ(getLastError(), kErrorNotSameDevice);
    // Allowing a copy does not allow replacing: TAKEN.wav matches taken.wav, so the move is
    // refused and both files keep their content.
    EXPECT_FALSE(moveFile(here.program("take.wav"), there.program("TAKEN.wav"), kMoveCopyAllowed));
    EXPECT_EQ(getLastError(), kErrorAlreadyExists);
    EXPECT_EQ(here.read("take.wav"), "take");
    EXPECT_EQ(there.read("taken.wav"), "keep");

    ASSERT_TRUE(moveFile(here.program("take.wav"), there.program("take.wav"), kMoveCopyAllowed | kMoveWriteThrough));
    EXPECT_EQ(there.read("take.wav"), "take");
    EXPECT_FALSE(std::filesystem::exists(here.host("take.wav")));
    // The two entries are taken.wav and take.wav. A partial or temporary file left by the moves
    // would make three.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(there.host()), {}), 2);  // no copy left over
}

TEST(Files, CopyKeepsAnExistingTargetWhenAsked) {
    zvtest::TempFolder dir;
    dir.write("src.wav", "new");
    dir.write("dst.wav", "old");
    // The last argument means "fail if the target exists". Unlike moveFile, which reports
    // kErrorAlreadyExists, copyFile reports kErrorFileExists here.
    EXPECT_FALSE(copyFile(dir.program("src.wav"), dir.program("DST.wav"), true));
    EXPECT_EQ(getLastError(), kErrorFileExists);
    EXPECT_EQ(dir.read("dst.wav"), "old");
    EXPECT_TRUE(copyFile(dir.program("src.wav"), dir.program("DST.wav"), false));
    EXPECT_EQ(dir.read("dst.wav"), "new");
    EXPECT_FALSE(copyFile(dir.program("none.wav"), dir.program("x.wav"), false));
    EXPECT_EQ(getLastError(), kErrorFileNotFound);

    ASSERT_TRUE(setFileAttributes(dir.program("src.wav"), kFileAttributeReadOnly));
    ASSERT_TRUE(copyFile(dir.program("src.wav"), dir.program("copy.wav"), true));
    FileInfo s, c;
    ASSERT_TRUE(getFileInfo(dir.program("src.wav"), s));
    ASSERT_TRUE(getFileInfo(dir.program("copy.wav"), c));
    // The copy takes over the read-only attribute and the write time of its source. The refusals
    // below rest on this: copy.wav is read-only merely because src.wav was.
    EXPECT_EQ(c.attributes, s.attributes);
    EXPECT_EQ(c.lastWriteTime, s.lastWriteTime);
    EXPECT_FALSE(copyFile(dir.program("dst.wav"), dir.program("copy.wav"), false));  // read-only target
    EXPECT_EQ(getLastError(), kErrorAccessDenied);
    EXPECT_FALSE(deleteFile(dir.program("copy.wav")));
    EXPECT_EQ(getLastError(), kErrorAccessDenied);
    EXPECT_EQ(dir.read("copy.wav"), "new");
}

TEST(Files, AttributesAndTimes) {
    zvtest::TempFolder dir;
    dir.write("take.wav", "12345");
    dir.write(".hidden", "");
    dir.write("locked.wav", "");
    std::filesystem::create_directory(dir.host("Audio"));
    ASSERT_TRUE(setFileAttributes(dir.program("locked.wav"), kFileAttributeReadOnly));
    struct Case {
        const char* name;
        std::uint32_t attributes;
        std::uint64_t size;
    };
    // Files carry the archive attribute and folders do not. The hidden attribute follows from the
    // leading dot of the name, without having been set, and the folder's size is reported as 0.
    const Case cases[] = {
        {"TAKE.WAV", kFileAttributeArchive, 5},
        {".hidden", kFileAttributeArchive | kFileAttributeHidden, 0},
        {"locked.wav", kFileAttributeArchive | kFileAttributeReadOnly, 0},
        {"audio", kFileAttributeDirectory, 0},
    };
    for (const Case& c : cases) {
        FileInfo info;
        ASSERT_TRUE(getFileInfo(dir.program(c.name), info)) << c.name;
        EXPECT_EQ(info.attributes, c.attributes) << c.name;
        EXPECT_EQ(getFileAttributes(dir.program(c.name)), c.attributes) << c.name;
        EXPECT_EQ(info.size, c.size) << c.name;
    }
    EXPECT_EQ(getFileAttributes(dir.program("none")), kInvalidFileAttributes);
    EXPECT_EQ(getLastError(), kErrorFileNotFound);
    // kFileAttributeNormal clears read-only, but the file reads back as kFileAttributeArchive, so
    // a caller cannot expect to get the value it has set.
    ASSERT_TRUE(setFileAttributes(dir.program("locked.wav"), kFileAttributeNormal));
    EXPECT_EQ(getFileAttributes(dir.program("locked.wav")), kFileAttributeArchive);

    // 1970-01-01 plus 1.5 s, in 100-ns units since 1601.
    const struct timespec times[2] = {{1, 500000000}, {1, 500000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.host("take.wav").c_str(), times, 0), 0);
    FileInfo info;
    ASSERT_TRUE(getFileInfo(dir.program("take.wav"), info));
    // The first number is the span from 1601 to 1970 in 100-ns units; 1.5 s adds 15000000 of them.
    // The half second shows that fractions survive the conversion.
    EXPECT_EQ(info.lastWriteTime, 116444736000000000ull + 15000000ull);
    FileH f = createFile(dir.program("take.wav"), kGenericRead, kShareRead, kOpenExisting, 0);
    FileInfo byHandle;
    // The lookup by handle must agree with the lookup by name.
    ASSERT_TRUE(getFileInfo(f, byHandle));
    EXPECT_EQ(byHandle.lastWriteTime, info.lastWriteTime);
    EXPECT_EQ(byHandle.size, 5u);
    closeHandle(f);
}

TEST(Files, LinksResolveToTheNameTheyPointAt) {
    zvtest::TempFolder dir;
    dir.write("sub/real.edl", "x");
    // A relative link target counts from the folder that holds the link, not from the current
    // folder. The links cover a relative target, an absolute one leading to another link, a target
    // that does not exist yet, and a link to itself.
    ASSERT_EQ(::symlink("sub/real.edl", dir.host("rel.edl").c_str()), 0);
    ASSERT_EQ(::symlink(dir.host("rel.edl").c_str(), dir.host("abs.edl").c_str()), 0);
    ASSERT_EQ(::symlink("sub/later.edl", dir.host("dangling.edl").c_str()), 0);
    ASSERT_EQ(::symlink("loop.edl", dir.host("loop.edl").c_str()), 0);
    struct Case {
        std::string path;
        const char* resolved;  // nullptr: refused
    };
    const Case cases[] = {
        {dir.program("sub\\real.edl"), "sub\\real.edl"},  // not a link: as given
        {dir.program("missing.edl"), "missing.edl"},
        {dir.program("rel.edl"), "sub\\real.edl"},
        {dir.program("abs.edl"), "sub\\real.edl"},        // a chain of two
        {dir.program("dangling.edl"), "sub\\later.edl"},  // a file still to be made
        {dir.program("loop.edl"), nullptr},
    };
    for (const Case& c : cases) {
        // No row expects this text, so a call that reports success without filling in the result
        // is caught.
        std::string resolved = "unchanged";
        EXPECT_EQ(resolveFileLink(c.path, resolved), c.resolved != nullptr) << c.path;
        if (c.resolved != nullptr) {
            EXPECT_EQ(resolved, dir.program(c.resolved)) << c.path;
        }
    }
}

}  // namespace
