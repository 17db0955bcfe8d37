// Serial ports on a pseudo-terminal pair: the program's port is the slave,
// the test reads the master.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/base/errors.h"
#include "platform/serial/serial.h"

namespace {

struct PtyPair {
    int master = -1;
    std::string slave;
    PtyPair() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        // `slave` stays empty if a step fails, which is what the tests check before they go on.
        // ptsname returns a shared buffer, so its text is copied at once.
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) slave = ptsname(master);
    }
    ~PtyPair() {
        if (master >= 0) close(master);
    }
    // Reads what has arrived, waiting up to a second for each part.
    std::string read(std::size_t want) {
        std::string got;
        // May return more than `want`, as a read takes up to 256 bytes; a caller comparing the
        // result thus notices extra bytes too. On a timeout or error it returns what it has.
        while (got.size() < want) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 1000) <= 0) break;
            char buffer[256];
            ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, std::size_t(n));
        }
        return got;
    }
};

// Points a port name at a device through the environment for as long as it lives, so it must be
// made before serialOpen. It keeps only the pointer to the key, which a literal outlives.
struct ComMapping {
    ComMapping(const char* key, const std::string& path) : key_(key) { setenv(key, path.c_str(), 1); }
    ~ComMapping() { unsetenv(key_); }
    const char* key_;
};

TEST(SerialPort, Com1WritesItsBytesToTheMappedTty) {
    PtyPair pty;
    ASSERT_FALSE(pty.slave.empty());
    ComMapping map("ZV_COM1", pty.slave);
    plat::SerialH port = plat::serialOpen("COM1");
    ASSERT_NE(port, 0u) << plat::getLastError();
    // The 0x0A in the middle is what a terminal in its usual mode would send as 0x0D 0x0A, making
    // nine bytes of the eight.
    const std::string bytes("\x90\x3C\x40\x0A\x0D\xF0\x7F\xF7", 8);
    std::uint32_t written = 0;
    ASSERT_TRUE(plat::serialWrite(port, bytes.data(), std::uint32_t(bytes.size()), &written));
    EXPECT_EQ(written, bytes.size());
    EXPECT_EQ(pty.read(bytes.size()), bytes);  // raw: no line-end translation
    EXPECT_TRUE(plat::serialClose(port));
}

TEST(SerialPort, BaudAndStopBitsReadBackAsSet) {
    PtyPair pty;
    ASSERT_FALSE(pty.slave.empty());
    ComMapping map("ZV_COM2", pty.slave);
    plat::SerialH port = plat::serialOpen("com2");
    ASSERT_NE(port, 0u) << plat::getLastError();
    // 56000 has no speed constant of its own in termios, and termios knows only one or two stop
    // bits, so one and a half can't be read back from the tty's flags alone.
    const plat::SerialState cases[] = {
        {9600, 8, plat::kNoParity, plat::kOneStopBit},
        {56000, 7, plat::kOddParity, plat::kTwoStopBits},
        {1200, 8, plat::kEvenParity, plat::kOneAndHalfStopBits},
        {38400, 7, plat::kMarkParity, plat::kOneStopBit},
        {19200, 8, plat::kSpaceParity, plat::kTwoStopBits},
    };
    for (const plat::SerialState& c : cases) {
        SCOPED_TRACE(c.baudRate);
        ASSERT_TRUE(plat::serialSetState(port, c));
        plat::SerialState got{};
        ASSERT_TRUE(plat::serialGetState(port, &got));
        EXPECT_EQ(got.baudRate, c.baudRate);
        EXPECT_EQ(got.stopBits, c.stopBits);
        // A pseudo-terminal keeps eight bits and no parity whatever it is
        // told, so those two read back as the pty has them.
        EXPECT_EQ(got.byteSize, 8);
        EXPECT_EQ(got.parity, plat::kNoParity);
    }
    // Each has one field out of range: a baud rate of 0, 9 data bits, parity 5, stop bits 3.
    for (plat::SerialState bad : {plat::SerialState{0, 8, 0, 0}, plat::SerialState{9600, 9, 0, 0},
                                  plat::SerialState{9600, 8, 5, 0}, plat::SerialState{9600, 8, 0, 3}}) {
        EXPECT_FALSE(plat::serialSetState(port, bad));
        EXPECT_EQ(plat::getLastError(), plat::kErrorInvalidParameter);
    }
    EXPECT_TRUE(plat::serialClose(port));
}

TEST(SerialPort, PortsThatCannotOpenSayWhy) {
    PtyPair pty;
    ASSERT_FALSE(pty.slave.empty());
    ComMapping one("ZV_COM1", pty.slave);
    ComMapping two("ZV_COM2", "/dev/null");  // a device, but no tty
    plat::SerialH port = plat::serialOpen("COM1");
    ASSERT_NE(port, 0u);
    struct Case {
        const char* name;
        std::uint32_t error;
    };
    // COM1 is held open by `port`, COM2 leads to a device that is no tty, COM3 isn't mapped here,
    // and LPT1 is no serial name. Only the first exists but is taken, hence its different code.
    for (const Case& c : {Case{"COM1", plat::kErrorAccessDenied}, Case{"COM2", plat::kErrorFileNotFound},
                          Case{"COM3", plat::kErrorFileNotFound}, Case{"LPT1", plat::kErrorFileNotFound}}) {
        EXPECT_EQ(plat::serialOpen(c.name), 0u) << c.name;
        EXPECT_EQ(plat::getLastError(), c.error) << c.name;
    }
    EXPECT_TRUE(plat::serialClose(port));
    // A closed handle is refused, and the failed close must leave COM1 free to open again.
    EXPECT_FALSE(plat::serialClose(port));
    port = plat::serialOpen("COM1");  // free again
    EXPECT_NE(port, 0u);
    EXPECT_TRUE(plat::serialClose(port));
}

}  // namespace
