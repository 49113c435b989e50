/*
 * Serves many client connections with few threads: one thread polls the sockets and reads
 * requests, and a set of workers runs the handler on whole ones. admit() puts a socket under a
 * head deadline. Once its request is whole, its id goes through `jobs` to a worker, which calls
 * the handler and sends the reply. What the socket does not take at once is left to the polling
 * thread, and afterwards the connection waits for its next head or is closed. One mutex guards all
 * of this state; it is released while the handler runs and while the polling thread sleeps.
 */
#include "connection_gate.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kks {

namespace {

using Clock = std::chrono::steady_clock;

// Head: waiting for a request head (timed); Work: a worker has it (untimed, never let go by
// anyone else); Reply: the rest of a reply waits for the client to read (timed).
enum class Phase { Head, Work, Reply };

// Owned by State::connections; `timed`, `jobs` and epoll hold only its id. Ids are not reused,
// whereas the kernel reuses descriptors, so a late event for a closed connection finds nothing
// instead of a newer client.
struct Connection
{
    std::uint64_t id = 0;
    int fd = -1;
    ConnectionGate::Peer peer;
    Phase phase = Phase::Head;
    // Part of the key in `timed`: while an entry exists there, changing this would make the entry
    // impossible to find and erase.
    Clock::time_point deadline;
    std::string in;              // at most maxHeadBytes
    std::size_t searched = 0;    // bytes of `in` already searched for the blank line
    std::size_t headLength = 0;  // of the complete head at the start of `in`
    std::size_t bodyLength = 0;  // the body read with it (declared by Content-Length)
    std::string out;
    std::size_t sent = 0;
    int served = 0;
    bool closeAfterReply = false;
};

// Marks the eventfd's events; connection ids start at 1, so none can equal it.
constexpr std::uint64_t kWakeId = 0;

// The body length a head declares when it is at most `max` bytes and sent whole (no chunks); 0
// otherwise, and then the head goes alone to the handler, which refuses or closes.
std::size_t declaredBody(std::string_view head, std::size_t max)
{
    if (max == 0)
        return 0;
    std::string lower(head);
    // Header names are matched in any case. The leading "\n" in the searches ties a match to the
    // start of a line, so "X-Content-Length:" is not taken for the header.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.find("\ntransfer-encoding:") != std::string::npos)
        return 0;
    const std::size_t at = lower.find("\ncontent-length:");
    if (at == std::string::npos)
        return 0;
    // 16 is the length of "\ncontent-length:", so `i` starts just after the colon.
    std::size_t i = at + 16;
    while (i < lower.size() && (lower[i] == ' ' || lower[i] == '\t'))
        ++i;
    std::size_t length = 0;
    std::size_t digits = 0;
    // Twelve digits cannot overflow a 64-bit size. A thirteenth is left unread, and the check
    // below then turns the whole value down.
    for (; i < lower.size() && std::isdigit(static_cast<unsigned char>(lower[i])) && digits < 12; ++i, ++digits)
        length = length * 10 + static_cast<std::size_t>(lower[i] - '0');
    // The number must end at a blank or the line's end: "42\r\n" gives 42, while "42x" or an empty
    // value gives 0.
    if (digits == 0 || (i < lower.size() && lower[i] != '\r' && lower[i] != ' ' && lower[i] != '\t'))
        return 0;
    return length <= max ? length : 0;
}

// Empty when the socket has no peer any more or is neither IPv4 nor IPv6; admit() then closes it.
std::optional<ConnectionGate::Peer> peerOf(int fd)
{
    sockaddr_storage addr{};
    socklen_t length = sizeof addr;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&addr), &length) != 0)
        return std::nullopt;
    char text[INET6_ADDRSTRLEN] = {};
    ConnectionGate::Peer peer;
    if (addr.ss_family == AF_INET) {
        const auto *a = reinterpret_cast<const sockaddr_in *>(&addr);
        ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
        peer.port = ntohs(a->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto *a = reinterpret_cast<const sockaddr_in6 *>(&addr);
        ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
        peer.port = ntohs(a->sin6_port);
    } else {
        return std::nullopt;
    }
    peer.address = text;
    return peer;
}

} // namespace

// The methods here expect the caller to hold `mutex`, also those without Locked in their names;
// only runLoop() and runWorker() take it themselves. Any method that may close a connection leaves
// its reference dangling, so callers return or go on to the next connection at once.
struct ConnectionGate::State
{
    GateLimits limits;
    Handler handler;
    int epoll = -1;
    int wake = -1;

    mutable std::mutex mutex;
    std::unordered_map<std::uint64_t, std::unique_ptr<Connection>> connections;
    // Open connections by address text; an entry goes when its count reaches zero, so the map does
    // not grow with every address ever seen.
    std::unordered_map<std::string, int> perAddress;
    // Every connection in the Head or Reply phase by its deadline: the oldest waiting head first.
    std::set<std::pair<Clock::time_point, std::uint64_t>> timed;
    std::uint64_t nextId = 1;
    // Unsent bytes of the connections in the Reply phase, added once by the worker and taken off
    // as they are sent or when the connection closes.
    std::size_t queuedReplyBytes = 0;
    // Ids in the Work phase that no worker has taken yet.
    std::deque<std::uint64_t> jobs;
    std::condition_variable jobReady;
    bool stopping = false;

    std::thread loop;
    std::vector<std::thread> workers;

    // One-shot: after one event the socket stays silent until armed again. A connection handed to
    // a worker therefore raises no events in the polling thread meanwhile.
    void arm(Connection &c, std::uint32_t events) const
    {
        epoll_event e{};
        e.events = events | EPOLLONESHOT;
        e.data.u64 = c.id;
        ::epoll_ctl(epoll, EPOLL_CTL_MOD, c.fd, &e);
    }

    // The connection must have no entry in `timed` when this is called: the old deadline is
    // overwritten, and its entry would stay behind under an id that may be gone later.
    void setTimed(Connection &c, Phase phase, std::chrono::milliseconds span)
    {
        c.phase = phase;
        c.deadline = Clock::now() + span;
        timed.emplace(c.deadline, c.id);
    }

    void closeLocked(Connection &c)
    {
        if (c.phase != Phase::Work)
            timed.erase({c.deadline, c.id});
        // sendLocked() has already taken off what was sent, so only the rest is subtracted.
        if (c.phase == Phase::Reply)
            queuedReplyBytes -= c.out.size() - c.sent;
        const auto count = perAddress.find(c.peer.address);
        if (count != perAddress.end() && --count->second <= 0)
            perAddress.erase(count);
        ::close(c.fd);  // also takes it out of the epoll set
        connections.erase(c.id);
    }

    // A last word to a client that broke a limit, if its buffer takes it; then the close.
    void refuseLocked(Connection &c, const char *statusLine)
    {
        const std::string reply = std::string(statusLine) + "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
        // One attempt without waiting, its result ignored, because the connection closes either
        // way.
        [[maybe_unused]] const ssize_t n = ::send(c.fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        closeLocked(c);
    }

    // True once the head, and the body it declares, are whole at the start of `in`.
    bool requestComplete(Connection &c)
    {
        if (c.headLength == 0) {
            // The blank line can be split between two reads, so the search steps back three bytes.
            // If 100 bytes end in "\r\n\r" and "\n" comes next, the search starts at 97, finds the
            // end there and sets headLength to 101.
            const std::size_t from = c.searched >= 3 ? c.searched - 3 : 0;
            const std::size_t at = c.in.find("\r\n\r\n", from);
            c.searched = c.in.size();
            if (at == std::string::npos)
                return false;
            c.headLength = at + 4;
            c.bodyLength = declaredBody(std::string_view(c.in).substr(0, c.headLength), limits.maxBodyBytes);
        }
        // `in` may hold more than this: the start of a following request, which stays there for
        // the next round.
        return c.in.size() >= c.headLength + c.bodyLength;
    }

    // The socket is not armed again here, so from now on only the worker touches the connection.
    void startWorkLocked(Connection &c)
    {
        timed.erase({c.deadline, c.id});
        c.phase = Phase::Work;
        jobs.push_back(c.id);
        jobReady.notify_one();
    }

    // Reached from a worker as well as from the polling thread. The next request may already lie
    // in `in`, and then no further event need come for it, so the buffer is checked before the
    // socket is armed.
    void waitForHeadLocked(Connection &c)
    {
        setTimed(c, Phase::Head, limits.headTime);
        if (requestComplete(c))
            startWorkLocked(c);  // the client sent its next request with the last one
        else
            arm(c, EPOLLIN);
    }

    // Sends what the socket takes now; false when the connection is gone.
    bool sendLocked(Connection &c)
    {
        // True covers both a whole reply and a full socket buffer; callers tell them apart by
        // comparing `sent` with the size of `out`. MSG_NOSIGNAL turns a write to a closed peer
        // into an error instead of a SIGPIPE that would end the process.
        while (c.sent < c.out.size()) {
            const ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                c.sent += static_cast<std::size_t>(n);
                // During the worker's first attempt the phase is still Work and nothing has been
                // counted yet, so nothing is taken off.
                if (c.phase == Phase::Reply)
                    queuedReplyBytes -= static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return true;
            } else {
                closeLocked(c);
                return false;
            }
        }
        return true;
    }

    // After a reply was handed over whole: the next head, or the close.
    void replySentLocked(Connection &c)
    {
        std::string().swap(c.out);  // a large reply's memory is not kept for the next
        // Reset together with `out`, before a possible close: closeLocked() subtracts out.size() -
        // sent in the Reply phase, which is 0 here but would wrap around with the old `sent`.
        c.sent = 0;
        if (c.closeAfterReply) {
            closeLocked(c);
            return;
        }
        if (c.phase == Phase::Reply)
            timed.erase({c.deadline, c.id});
        waitForHeadLocked(c);
    }

    // Reads until the request is whole or the socket is empty. The deadline is not moved by
    // arriving bytes, so a client sending one byte at a time still has to finish within headTime.
    void readLocked(Connection &c)
    {
        char buffer[4096];
        for (;;) {
            // Until the head is whole, at most maxHeadBytes; then exactly the body it still lacks.
            const std::size_t cap = c.headLength != 0 ? c.headLength + c.bodyLength : limits.maxHeadBytes;
            const std::size_t room = cap > c.in.size() ? cap - c.in.size() : 0;
            // Only an unfinished head gets here: once the head is whole, a request with no room
            // left is complete and was already handed over.
            if (room == 0) {
                refuseLocked(c, "HTTP/1.1 431 Request Header Fields Too Large");
                return;
            }
            const ssize_t n = ::recv(c.fd, buffer, std::min(room, sizeof buffer), 0);
            if (n > 0) {
                c.in.append(buffer, static_cast<std::size_t>(n));
                if (requestComplete(c)) {
                    startWorkLocked(c);
                    return;
                }
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                arm(c, EPOLLIN);
                return;
            } else {
                // Zero bytes means the client closed its side, so an unfinished request is dropped
                // without an answer.
                closeLocked(c);
                return;
            }
        }
    }

    // Lets go of the connection waiting longest for a head (of `address` only, when given).
    bool evictOldestLocked(const std::string *address)
    {
        // Heads all get the same headTime, so the earliest deadline belongs to the one waiting
        // longest. Replies are passed over. closeLocked() erases from `timed`, which the loop
        // walks, hence the return right after it.
        for (const auto &[deadline, id] : timed) {
            Connection &c = *connections.at(id);
            if (c.phase == Phase::Head && (!address || c.peer.address == *address)) {
                closeLocked(c);
                return true;
            }
        }
        return false;
    }

    void runLoop()
    {
        epoll_event events[64];
        for (;;) {
            int timeoutMs = 1000;
            {
                std::lock_guard lock(mutex);
                if (stopping)
                    return;
                if (!timed.empty()) {
                    // Rounded up: with 0.4 ms left, rounding down would give a timeout of 0 and
                    // spin until the deadline.
                    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(timed.begin()->first - Clock::now());
                    // Deadlines set by admit() or a worker during the wait do not wake this
                    // thread; the cap of 1000 ms bounds how late they are noticed. One already
                    // past gives 0.
                    timeoutMs = static_cast<int>(std::clamp<std::int64_t>(wait.count(), 0, 1000));
                }
            }
            // Waits without the mutex, so workers and admit() go on. On an error `n` is -1, the
            // event loop below is skipped and the deadlines are still checked.
            const int n = ::epoll_wait(epoll, events, 64, timeoutMs);
            std::lock_guard lock(mutex);
            if (stopping)
                return;
            for (int i = 0; i < n; ++i) {
                // epoll_event is packed on x86-64: its id is copied out, never bound by reference.
                const std::uint64_t id = events[i].data.u64;
                if (id == kWakeId) {
                    // Reading resets the eventfd's counter; it is not one-shot and would otherwise
                    // report again at once.
                    std::uint64_t count;
                    [[maybe_unused]] const ssize_t r = ::read(wake, &count, sizeof count);
                    continue;
                }
                const auto found = connections.find(id);
                if (found == connections.end())
                    continue;  // let go earlier in this round
                Connection &c = *found->second;
                if (c.phase == Phase::Head) {
                    readLocked(c);
                } else if (c.phase == Phase::Reply) {
                    // False means that the connection is already destroyed, so `c` is not touched
                    // after it.
                    if (sendLocked(c)) {
                        if (c.sent == c.out.size())
                            replySentLocked(c);
                        else
                            arm(c, EPOLLOUT);
                    }
                }
            }
            const Clock::time_point now = Clock::now();
            // Runs after the events, so a request completed in this round is no longer timed and
            // is not cut off.
            while (!timed.empty() && timed.begin()->first <= now) {
                Connection &c = *connections.at(timed.begin()->second);
                // Only a client that has begun a request is told of the timeout.
                if (c.phase == Phase::Head && !c.in.empty())
                    refuseLocked(c, "HTTP/1.1 408 Request Timeout");
                else
                    closeLocked(c);  // an idle connection, or a reply the client would not read
            }
        }
    }

    void runWorker()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            jobReady.wait(lock, [this] { return stopping || !jobs.empty(); });
            if (stopping)
                return;
            // The id is always found, since nobody else closes a connection in the Work phase. The
            // reference also outlasts the unlock below: the map holds pointers, so connections
            // added meanwhile do not move this one.
            Connection &c = *connections.at(jobs.front());
            jobs.pop_front();
            const std::string head = c.in.substr(0, c.headLength + c.bodyLength);
            // Only this request is removed; bytes of the next one move to the front, and the
            // counters restart for them.
            c.in.erase(0, c.headLength + c.bodyLength);
            c.headLength = 0;
            c.bodyLength = 0;
            c.searched = 0;
            // With a limit of 3, the third request is the last: the handler is told so, and the
            // connection closes after its reply.
            const bool last = ++c.served >= limits.maxRequestsPerConnection;
            lock.unlock();
            Reply reply;
            try {
                reply = handler(c.fd, head, c.peer, last);
            } catch (...) {
                // An exception leaving the thread would end the process; an empty reply closes
                // just this connection.
                reply = Reply{};
            }
            lock.lock();
            // The descriptor stays open here; stop() closes it after joining the workers.
            if (stopping)
                return;
            if (reply.bytes.empty()) {
                closeLocked(c);
                continue;
            }
            c.out = std::move(reply.bytes);
            c.sent = 0;
            c.closeAfterReply = last || !reply.keepAlive;
            // Tried here first, so a reply that fits the socket's buffer needs no turn of the
            // polling thread.
            if (!sendLocked(c))
                continue;
            if (c.sent == c.out.size()) {
                replySentLocked(c);
                continue;
            }
            const std::size_t rest = c.out.size() - c.sent;
            // Unsent replies of all connections share this bound. One that would pass it is cut
            // off in the middle, so slow readers cannot fill the memory.
            if (queuedReplyBytes + rest > limits.maxQueuedReplyBytes) {
                closeLocked(c);
                continue;
            }
            queuedReplyBytes += rest;
            // replyTime covers the whole rest; partial progress does not extend it.
            setTimed(c, Phase::Reply, limits.replyTime);
            arm(c, EPOLLOUT);
        }
    }
};

ConnectionGate::ConnectionGate(const GateLimits &limits, Handler handler) : d(std::make_unique<State>())
{
    d->limits = limits;
    d->handler = std::move(handler);
    d->epoll = ::epoll_create1(EPOLL_CLOEXEC);
    d->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event e{};
    e.events = EPOLLIN;
    // Without EPOLLONESHOT, unlike the connections, so it never needs arming again.
    e.data.u64 = kWakeId;
    ::epoll_ctl(d->epoll, EPOLL_CTL_ADD, d->wake, &e);
    // The threads start last because they use the limits, the handler and both descriptors at
    // once.
    d->loop = std::thread([this] { d->runLoop(); });
    for (int i = 0; i < std::max(1, limits.workers); ++i)
        d->workers.emplace_back([this] { d->runWorker(); });
}

ConnectionGate::~ConnectionGate()
{
    // Joins the threads before the descriptors they wait on are closed.
    stop();
    ::close(d->wake);
    ::close(d->epoll);
}

// Takes over `fd`: it is closed on every refusal, otherwise by the connection's end.
void ConnectionGate::admit(int fd)
{
    const std::optional<Peer> peer = peerOf(fd);
    if (!peer) {
        ::close(fd);
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // A reply goes out in one send; nothing is gained by holding back its last piece.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    std::lock_guard lock(d->mutex);
    const auto count = d->perAddress.find(peer->address);
    // An address at its limit gives up its own longest-waiting head. Checked before the total, as
    // that eviction also makes room there, so one newcomer does not push out two connections. With
    // nothing in the Head phase to evict, the newcomer is refused.
    const bool roomForAddress = count == d->perAddress.end() || count->second < d->limits.maxPerAddress
                                || d->evictOldestLocked(&peer->address);
    const bool room = roomForAddress
                      && (static_cast<int>(d->connections.size()) < d->limits.maxConnections
                          || d->evictOldestLocked(nullptr));
    if (d->stopping || !room) {
        ::close(fd);
        return;
    }
    auto owned = std::make_unique<Connection>();
    Connection &c = *owned;
    c.id = d->nextId++;
    c.fd = fd;
    c.peer = *peer;
    d->connections.emplace(c.id, std::move(owned));
    ++d->perAddress[c.peer.address];
    d->setTimed(c, Phase::Head, d->limits.headTime);
    epoll_event e{};
    e.events = EPOLLIN | EPOLLONESHOT;
    e.data.u64 = c.id;
    // The count and the deadline are already entered, so closeLocked() can undo them all.
    if (::epoll_ctl(d->epoll, EPOLL_CTL_ADD, fd, &e) != 0)
        d->closeLocked(c);
}

// May be called again, as the destructor does: the threads are then no longer joinable and the
// containers are empty. It waits for handlers still running, so it must not be called from one.
void ConnectionGate::stop()
{
    {
        std::lock_guard lock(d->mutex);
        // Set under the mutex, so a worker between testing its condition and falling asleep cannot
        // miss the notification. It stays set, and later sockets are closed by admit().
        d->stopping = true;
    }
    d->jobReady.notify_all();
    const std::uint64_t one = 1;
    // Wakes the polling thread now instead of at the end of its timeout.
    [[maybe_unused]] const ssize_t w = ::write(d->wake, &one, sizeof one);
    if (d->loop.joinable())
        d->loop.join();
    for (std::thread &t : d->workers) {
        if (t.joinable())
            t.join();
    }
    // No thread of the gate is left, so connections in any phase, Work included, can be closed
    // here.
    std::lock_guard lock(d->mutex);
    for (auto &[id, c] : d->connections)
        ::close(c->fd);
    d->connections.clear();
    d->perAddress.clear();
    d->timed.clear();
    d->jobs.clear();
}

} // namespace kks
