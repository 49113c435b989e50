#pragma once
// The HTTP side's connections, held without a thread each: one thread waits on all of them, reads
// each request head within a size and a time bound, and hands complete heads to a few workers;
// replies a slow reader does not take are sent as it reads, within a time bound too.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kks {

struct GateLimits
{
    std::size_t maxHeadBytes = 8 * 1024;       // request line and headers, their blank line included
    // A body declared by Content-Length up to this size is read with its head, within headTime,
    // and handed over with it; 0, or a larger or chunked body: the head alone is handed over.
    std::size_t maxBodyBytes = 0;
    std::chrono::milliseconds headTime{5000};  // a whole head, from the connection or from the last reply
    std::chrono::milliseconds replyTime{5000}; // a whole reply the client is slow to read
    int maxConnections = 1000;
    int maxPerAddress = 32;
    int maxRequestsPerConnection = 100;
    int workers = 4;
    std::size_t maxQueuedReplyBytes = 64 * 1024 * 1024;  // replies waiting for slow readers, in all
};

class ConnectionGate
{
public:
    struct Peer
    {
        std::string address;  // numeric
        int port = 0;
    };
    struct Reply
    {
        std::string bytes;
        bool keepAlive = false;
    };
    // Runs on a worker with one complete head (up to and including its blank line) and the body
    // that came with it (see GateLimits::maxBodyBytes). `last`: the connection closes after this
    // reply whatever the handler says.
    using Handler = std::function<Reply(int fd, std::string_view head, const Peer &peer, bool last)>;

    ConnectionGate(const GateLimits &limits, Handler handler);
    ~ConnectionGate();
    ConnectionGate(const ConnectionGate &) = delete;
    ConnectionGate &operator=(const ConnectionGate &) = delete;

    // Takes an accepted socket (from any thread): it is served, or closed when the limits leave
    // no room even after the oldest connection still waiting for its head is let go.
    void admit(int fd);

    // Closes every connection and ends the threads; also done by the destructor.
    void stop();

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace kks
