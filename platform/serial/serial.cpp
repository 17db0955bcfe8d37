// Serial ports on Linux ttys. The line settings go through the termios2
// interface, which takes any baud rate (the program's 56000 is no standard
// rate), so this file uses the kernel's own terminal header and not the C
// library's.

#include "platform/serial/serial.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <string>

#include "platform/audio/device_settings.h"
#include "platform/base/errors.h"
#include "platform/base/handles.h"

namespace plat {

namespace {

// Opens COM1 and COM2 as raw, exclusive ttys and sets, reads back and writes to them through
// handles. serialOpen turns a port name into a tty path, prepares the descriptor and puts it in a
// Port behind a handle; the other calls look that Port up again and fail with kErrorInvalidHandle
// when there is none. gOpen, under gLock, holds the numbers in use, entered as the last step of
// opening and erased on closing. The descriptor closes with the last reference to its Port, so a
// failed open needs no cleanup of its own.
struct Port : HandleObject {
    int fd = -1;
    int number = 0;
    std::uint8_t stopBits = kOneStopBit;  // as asked, since 1.5 is set as 2
    ~Port() override {
        if (fd >= 0) ::close(fd);
    }
};

std::mutex gLock;
std::set<int> gOpen;  // port numbers open in this process

int portNumber(std::string_view name) {
    if (name.starts_with("\\\\.\\")) name.remove_prefix(4);
    if (name.size() != 4 || (name[0] | 0x20) != 'c' || (name[1] | 0x20) != 'o' || (name[2] | 0x20) != 'm') return 0;
    return name[3] == '1' ? 1 : name[3] == '2' ? 2 : 0;
}

bool fail(std::uint32_t code) {
    setLastError(code);
    return false;
}

SerialH failOpen(std::uint32_t code) {
    setLastError(code);
    return kNoHandle;
}

}  // namespace

SerialH serialOpen(std::string_view portName) {
    int number = portNumber(portName);
    if (!number) return failOpen(kErrorFileNotFound);
    std::string path = deviceSetting(number == 1 ? "com1" : "com2");
    if (path.empty()) path = number == 1 ? "/dev/ttyS0" : "/dev/ttyS1";
    // Held from the check to the insert, so two threads opening one port cannot both find it free.
    std::lock_guard l(gLock);
    if (gOpen.count(number)) return failOpen(kErrorAccessDenied);
    auto p = std::make_shared<Port>();
    p->number = number;
    // O_NONBLOCK keeps the open from waiting for a carrier signal, and O_NOCTTY keeps the tty from
    // becoming the controlling terminal.
    p->fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (p->fd < 0) return failOpen(errno == EBUSY || errno == EACCES ? kErrorAccessDenied : kErrorFileNotFound);
    termios2 t{};
    if (ioctl(p->fd, TCGETS2, &t) != 0) return failOpen(kErrorFileNotFound);  // no tty
    if (ioctl(p->fd, TIOCEXCL) != 0) return failOpen(kErrorAccessDenied);
    // Raw bytes, no modem control, blocking writes.
    t.c_iflag = 0;
    t.c_oflag = 0;
    t.c_lflag = 0;
    // Added to the flags read from the tty, so speed, byte size and parity stay as they were found
    // until serialSetState changes them.
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    // Clearing the file flags drops O_NONBLOCK, so a write waits for room in the output queue and
    // does not fail with EAGAIN.
    if (ioctl(p->fd, TCSETS2, &t) != 0 || fcntl(p->fd, F_SETFL, 0) != 0) return failOpen(errorFromErrno(errno));
    SerialH h = allocHandle(HandleKind::Serial, p);
    if (!h) return failOpen(kErrorTooManyOpenFiles);
    gOpen.insert(number);
    return h;
}

bool serialClose(SerialH port) {
    auto p = lookupAs<Port>(port, HandleKind::Serial);
    if (!p) return fail(kErrorInvalidHandle);
    std::lock_guard l(gLock);
    // Erased and freed under one lock, so a serialOpen of the same port waits until both are done.
    gOpen.erase(p->number);
    return freeHandle(port);
}

bool serialGetState(SerialH port, SerialState* state) {
    auto p = lookupAs<Port>(port, HandleKind::Serial);
    if (!p) return fail(kErrorInvalidHandle);
    if (!state) return fail(kErrorInvalidParameter);
    termios2 t{};
    if (ioctl(p->fd, TCGETS2, &t) != 0) return fail(errorFromErrno(errno));
    state->baudRate = t.c_ospeed;
    switch (t.c_cflag & CSIZE) {
        case CS5: state->byteSize = 5; break;
        case CS6: state->byteSize = 6; break;
        case CS7: state->byteSize = 7; break;
        default: state->byteSize = 8;
    }
    // CMSPAR makes the parity bit constant, and PARODD then picks mark (1) or space (0) where it
    // would otherwise pick odd or even.
    if (!(t.c_cflag & PARENB))
        state->parity = kNoParity;
    else if (t.c_cflag & CMSPAR)
        state->parity = (t.c_cflag & PARODD) ? kMarkParity : kSpaceParity;
    else
        state->parity = (t.c_cflag & PARODD) ? kOddParity : kEvenParity;
    // The tty has a single flag for more than one stop bit, so only the value kept in the Port
    // tells 1.5 from 2.
    state->stopBits = (t.c_cflag & CSTOPB) ? (p->stopBits == kOneAndHalfStopBits ? kOneAndHalfStopBits : kTwoStopBits)
                                           : kOneStopBit;
    return true;
}

bool serialSetState(SerialH port, const SerialState& s) {
    auto p = lookupAs<Port>(port, HandleKind::Serial);
    if (!p) return fail(kErrorInvalidHandle);
    // The byteSize limits also guard the kSizes index below: 5 to 8 become 0 to 3.
    if (s.baudRate == 0 || s.byteSize < 5 || s.byteSize > 8 || s.parity > kSpaceParity || s.stopBits > kTwoStopBits)
        return fail(kErrorInvalidParameter);
    termios2 t{};
    if (ioctl(p->fd, TCGETS2, &t) != 0) return fail(errorFromErrno(errno));
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    // The old fields must be cleared first, since the new ones are only ORed in and would mix with
    // what is left.
    t.c_cflag &= ~(CBAUD | CIBAUD | CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    // BOTHER makes the driver take the rate as a plain number from c_ospeed; shifted by IBSHIFT it
    // does the same for c_ispeed.
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT) | kSizes[s.byteSize - 5];
    t.c_ispeed = t.c_ospeed = s.baudRate;
    if (s.parity != kNoParity) t.c_cflag |= PARENB;
    if (s.parity == kOddParity || s.parity == kMarkParity) t.c_cflag |= PARODD;
    if (s.parity == kMarkParity || s.parity == kSpaceParity) t.c_cflag |= CMSPAR;
    if (s.stopBits != kOneStopBit) t.c_cflag |= CSTOPB;
    if (ioctl(p->fd, TCSETS2, &t) != 0) return fail(errorFromErrno(errno));
    // Kept only once the tty has taken the settings, so a failed call leaves the earlier value to
    // read back.
    p->stopBits = s.stopBits;
    return true;
}

bool serialWrite(SerialH port, const void* data, std::uint32_t count, std::uint32_t* written) {
    if (written) *written = 0;
    auto p = lookupAs<Port>(port, HandleKind::Serial);
    if (!p) return fail(kErrorInvalidHandle);
    if (!data && count) return fail(kErrorInvalidParameter);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::uint32_t done = 0;
    // A write may take only part of the data: with 10 bytes asked and 6 taken, the next pass sends
    // 4 from offset 6. A signal that interrupts before anything is taken just repeats the pass,
    // and a count of 0 succeeds without a write.
    while (done < count) {
        ssize_t n = ::write(p->fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (written) *written = done;
            return fail(n < 0 ? errorFromErrno(errno) : kErrorWriteFault);
        }
        done += std::uint32_t(n);
    }
    if (written) *written = done;
    return true;
}

}  // namespace plat
