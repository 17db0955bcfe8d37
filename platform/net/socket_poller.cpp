// The one poller thread: an epoll set of every socket with events selected,
// level-triggered, plus an eventfd that wakes it to stop. A socket is watched
// only for the events armed on it, and dropped from the set when nothing is
// armed, so a socket with unread data and no pending event costs nothing.
// Messages are posted after the socket's lock is released.
#include "platform/net/socket_internal.h"

#include "platform/base/errors.h"
#include "platform/ui/send_post.h"

#include <cerrno>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace plat::net {
namespace {

// A joinable thread is the sign that the poller runs; startPoller and stopPoller both test that,
// not the descriptors.
struct Poller {
    std::mutex lock;  // guards start and stop
    int epoll = -1;
    int wake = -1;
    std::thread thread;
};

Poller& poller() {
    static Poller* p = new Poller;  // never destroyed: sockets may close during exit
    return *p;
}

// Holds copies of the window and message taken under the socket's lock, so run can post after
// releasing it without touching the socket again.
struct Post {
    WindowH window;
    std::uint32_t message;
    SocketH socket;
    std::uint32_t event;
    std::uint32_t error;
};

int bytesPending(int fd) {
    int n = 0;
    return ::ioctl(fd, FIONREAD, &n) == 0 ? n : 0;
}

// Reading SO_ERROR also clears it, so the caller must use the value at once; a second read would
// give 0.
int takeSocketError(int fd) {
    int err = 0;
    socklen_t len = sizeof err;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 ? err : errno;
}

void queue(std::vector<Post>& posts, SocketH h, const Socket& s, std::uint32_t event, std::uint32_t error) {
    posts.push_back({s.window, s.message, h, event, error});
}

// Decides, under s.lock, which events the readiness in revents makes due.
void evaluate(SocketH h, Socket& s, std::uint32_t revents, std::vector<Post>& posts) {
    // The report may be stale: the selection or state can change between epoll_wait returning and
    // the lock being taken.
    if (s.state == SocketState::Closed || !s.window) return;
    switch (s.state) {
        case SocketState::Listening:
            if ((revents & EPOLLIN) && (s.armed & kFdAccept)) {
                s.armed &= ~kFdAccept;
                queue(posts, h, s, kFdAccept, 0);
            }
            break;
        case SocketState::Connecting: {
            if (!(revents & (EPOLLOUT | EPOLLERR | EPOLLHUP))) break;
            int err = takeSocketError(s.fd);
            std::uint32_t code = err ? netErrorFromErrno(err, &s) : 0;
            // The state moves on even when kFdConnect is not selected. A refused connection posts
            // lParam 0x274D0010: error 10061 in the high word, kFdConnect (0x10) in the low word.
            // Success can queue kFdConnect and kFdWrite together, in that order.
            s.state = err ? SocketState::Failed : SocketState::Connected;
            if (s.events & kFdConnect) queue(posts, h, s, kFdConnect, code);
            if (!err && (s.armed & kFdWrite)) {
                s.armed &= ~kFdWrite;
                queue(posts, h, s, kFdWrite, 0);
            }
            break;
        }
        case SocketState::Connected: {
            if (revents & EPOLLERR) {
                int err = takeSocketError(s.fd);
                if (err == ECONNRESET || err == EPIPE) s.peerReset = true;
            }
            if (revents & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) s.eofSeen = true;
            // After a reset, unread bytes count as none, so no kFdRead is queued and the close is
            // not held back.
            int pending = s.peerReset ? 0 : bytesPending(s.fd);
            if ((s.armed & kFdRead) && pending > 0) {
                s.armed &= ~kFdRead;
                queue(posts, h, s, kFdRead, 0);
            }
            // A graceful close waits until the data before it has been read.
            bool dataFirst = (s.events & kFdRead) && pending > 0;
            // With 100 unread bytes and the peer's end already seen, kFdRead goes first; kFdClose
            // follows once a later look finds 0 bytes pending. When kFdRead is not selected, the
            // close does not wait for data.
            if (s.eofSeen && !s.closePosted && (s.events & kFdClose) && !dataFirst) {
                s.closePosted = true;
                queue(posts, h, s, kFdClose, s.peerReset ? kNetConnectionReset : 0);
            }
            if ((revents & EPOLLOUT) && (s.armed & kFdWrite) && !s.eofSeen) {
                s.armed &= ~kFdWrite;
                queue(posts, h, s, kFdWrite, 0);
            }
            break;
        }
        default: break;
    }
}

// Gives the epoll mask for the current state. 0 means leaving the set altogether, because epoll
// reports EPOLLERR and EPOLLHUP even when they are not asked for and would wake the thread again
// and again.
std::uint32_t interestOf(const Socket& s) {
    if (!s.window || !s.events || s.fd < 0) return 0;
    switch (s.state) {
        case SocketState::Listening: return (s.armed & kFdAccept) ? std::uint32_t(EPOLLIN) : 0u;
        case SocketState::Connecting: return std::uint32_t(EPOLLOUT);
        case SocketState::Connected: {
            if (s.closePosted || s.peerReset) return 0;
            std::uint32_t m = 0;
            if (s.events & kFdRead) {
                // Disarmed: the receive that re-arms looks again.
                if ((s.armed & kFdRead) && (!s.eofSeen || (s.events & kFdClose) || bytesPending(s.fd) > 0))
                    m |= EPOLLIN | EPOLLRDHUP;
            } else if ((s.events & kFdClose) && !s.eofSeen) {
                // Without kFdRead selected, EPOLLIN is left out, so unread data does not wake the
                // poller.
                m |= EPOLLRDHUP;
            }
            // Must match the test in evaluate: a writable socket watched for EPOLLOUT with nothing
            // to post would make every epoll_wait return at once.
            if ((s.armed & kFdWrite) && !s.eofSeen) m |= EPOLLOUT;
            return m;
        }
        default: return 0;
    }
}

void run(Poller* p) {
    epoll_event ready[64];
    std::vector<Post> posts;
    while (true) {
        int n = ::epoll_wait(p->epoll, ready, 64, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int i = 0; i < n; ++i) {
            // The set carries handles, not pointers, so a socket closed in the meantime is simply
            // not found.
            SocketH h = ready[i].data.u32;
            if (h == kNoHandle) return;  // the wake-up: stop
            auto s = lookupAs<Socket>(h, HandleKind::Socket);
            if (!s) continue;  // closed since the kernel reported it
            // Declared after s, so the lock is released before the reference to the socket that
            // owns it.
            std::lock_guard guard(s->lock);
            evaluate(h, *s, ready[i].events, posts);
            // Takes the events just disarmed out of the mask; being level-triggered, they would
            // otherwise be reported again immediately.
            updateWatch(h, *s);
        }
        for (const Post& post : posts)
            postMessage(post.window, post.message, WParam(post.socket),
                        LParam(makeLong(std::uint16_t(post.event), std::uint16_t(post.error))));
        posts.clear();
    }
}

// Does nothing when the thread is already running. On failure both descriptors go back to -1, so a
// later call can try again.
bool startPoller(Poller& p) {
    std::lock_guard guard(p.lock);
    if (p.thread.joinable()) return true;
    p.epoll = ::epoll_create1(EPOLL_CLOEXEC);
    p.wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u32 = kNoHandle;
    if (p.epoll < 0 || p.wake < 0 || ::epoll_ctl(p.epoll, EPOLL_CTL_ADD, p.wake, &ev) != 0) {
        if (p.epoll >= 0) ::close(p.epoll);
        if (p.wake >= 0) ::close(p.wake);
        p.epoll = p.wake = -1;
        return false;
    }
    p.thread = std::thread(run, &p);
    return true;
}

}  // namespace

Socket::~Socket() {
    if (fd >= 0) ::close(fd);
}

// The lock order is s.lock, then the poller's lock inside startPoller; code holding the poller's
// lock must not take a socket's. With no interest, the poller is not started at all.
bool updateWatch(SocketH handle, Socket& s) {
    Poller& p = poller();
    std::uint32_t interest = interestOf(s);
    if (!interest) {
        dropWatch(s);
        return true;
    }
    if (!startPoller(p)) {
        setLastError(kNetNoBuffers);
        return false;
    }
    epoll_event ev{};
    ev.events = interest;
    ev.data.u32 = handle;
    // watched must mirror the set: adding a descriptor already there fails, as does modifying one
    // that is absent. Either call checks readiness afresh, so data that arrived while the socket
    // was unwatched is still reported.
    if (::epoll_ctl(p.epoll, s.watched ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, s.fd, &ev) != 0) {
        setLastError(netErrorFromErrno(errno, &s));
        return false;
    }
    s.watched = true;
    return true;
}

// Needs s.fd still open, so it has to come before the descriptor is closed.
void dropWatch(Socket& s) {
    if (!s.watched) return;
    ::epoll_ctl(poller().epoll, EPOLL_CTL_DEL, s.fd, nullptr);
    s.watched = false;
}

void stopPoller() {
    Poller& p = poller();
    std::thread t;
    {
        std::lock_guard guard(p.lock);
        if (!p.thread.joinable()) return;
        std::uint64_t one = 1;
        // Makes the eventfd readable, which run sees as kNoHandle and returns.
        [[maybe_unused]] ssize_t n = ::write(p.wake, &one, sizeof one);
        t = std::move(p.thread);
    }
    // A thread cannot join itself, hence the detach. The join is made without the poller's lock,
    // which the thread may be waiting for in startPoller.
    if (t.get_id() == std::this_thread::get_id()) t.detach();
    else t.join();
    std::lock_guard guard(p.lock);
    ::close(p.epoll);
    ::close(p.wake);
    p.epoll = p.wake = -1;
}

}  // namespace plat::net
