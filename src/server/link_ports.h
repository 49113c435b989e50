#pragma once
// What the server link needs of a TCP connection and of its two timers, as small interfaces:
// the program runs them on QTcpSocket and QTimer, tests on scripted fakes and a manual time.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;
class QTimer;

namespace kk {

class HandshakeConnection
{
public:
    virtual ~HandshakeConnection() = default;
    // Connects within `timeoutMs`; false when no connection was made.
    virtual bool open(const QString &host, quint16 port, int timeoutMs) = 0;
    virtual bool isOpen() = 0;
    // Queues the bytes for sending; false when the connection cannot take them.
    virtual bool write(const QByteArray &bytes) = 0;
    // Takes in, without waiting, what has arrived, and hands over everything received so far.
    // nullopt when the connection failed or more than `maxBytes` have arrived since the request.
    virtual std::optional<QByteArray> takeReceived(qint64 maxBytes) = 0;
    // Disconnects and discards whatever is buffered either way.
    virtual void close() = 0;

    // Called as bytes arrive or the connection ends, so that the reply is read when it comes.
    void setOnActivity(std::function<void()> callback) { m_onActivity = std::move(callback); }

protected:
    void notifyActivity()
    {
        if (m_onActivity)
            m_onActivity();
    }

private:
    std::function<void()> m_onActivity;
};

class LinkTimer
{
public:
    virtual ~LinkTimer() = default;
    // (Re)starts with this interval; it fires every interval until stopped.
    virtual void start(int intervalMs) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual int interval() const = 0;
    void setOnTimeout(std::function<void()> callback) { m_onTimeout = std::move(callback); }

protected:
    void fire()
    {
        if (m_onTimeout)
            m_onTimeout();
    }

private:
    std::function<void()> m_onTimeout;
};

// QTcpSocket without a nested event loop: the connect waits on the socket alone; arrivals are
// told through its readyRead.
class TcpHandshakeConnection final : public HandshakeConnection
{
public:
    TcpHandshakeConnection();
    ~TcpHandshakeConnection() override;
    bool open(const QString &host, quint16 port, int timeoutMs) override;
    bool isOpen() override;
    bool write(const QByteArray &bytes) override;
    std::optional<QByteArray> takeReceived(qint64 maxBytes) override;
    void close() override;

private:
    std::unique_ptr<QTcpSocket> m_socket;
    qint64 m_receivedTotal = 0;  // since the request was written
};

class QtLinkTimer final : public LinkTimer
{
public:
    QtLinkTimer();
    ~QtLinkTimer() override;
    void start(int intervalMs) override;
    void stop() override;
    bool isActive() const override;
    int interval() const override;

private:
    std::unique_ptr<QTimer> m_timer;
};

} // namespace kk
