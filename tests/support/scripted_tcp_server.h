#pragma once
// A TCP server on loopback whose every connection runs a script on its own thread: the hostile
// and broken servers of the network tests. It records what each client sent first.

#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kk::testing {

// Sends everything; false once the peer is gone.
inline bool sendAll(int fd, const std::string &data)
{
    size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// True once the peer closed its side (or `ms` passed without that).
inline bool peerClosedWithin(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    char buffer[4096];
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (::poll(&p, 1, 50) > 0) {
            if (::recv(fd, buffer, sizeof buffer, 0) <= 0)
                return true;
        }
    }
    return false;
}

class ScriptedTcpServer
{
public:
    // The script gets the socket and the bytes the client sent before its first pause (for HTTP,
    // the request head). The socket is closed when the script returns.
    using Script = std::function<void(int fd, const std::string &request)>;

    explicit ScriptedTcpServer(Script script) : m_script(std::move(script))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::listen(m_listen, 64);
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_acceptor = std::thread([this] { acceptLoop(); });
    }

    ~ScriptedTcpServer()
    {
        m_stop = true;
        m_acceptor.join();
        ::close(m_listen);
        for (std::thread &t : m_connections)
            t.join();
    }

    quint16 port() const { return m_port; }
    bool stopping() const { return m_stop; }

    std::vector<std::string> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    void acceptLoop()
    {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                continue;
            m_connections.emplace_back([this, fd] {
                const std::string request = readRequest(fd);
                {
                    std::lock_guard lock(m_mutex);
                    m_requests.push_back(request);
                }
                m_script(fd, request);
                ::close(fd);
            });
        }
    }

    // Up to the end of an HTTP head, or what arrived before a pause of 300 ms.
    static std::string readRequest(int fd)
    {
        std::string request;
        char buffer[4096];
        pollfd p{fd, POLLIN, 0};
        while (request.find("\r\n\r\n") == std::string::npos && ::poll(&p, 1, 300) > 0) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            request.append(buffer, static_cast<size_t>(n));
        }
        return request;
    }

    Script m_script;
    int m_listen = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptor;
    std::vector<std::thread> m_connections;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
};

} // namespace kk::testing
