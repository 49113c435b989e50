#pragma once
// A content server on loopback that answers each GET from a table of files the test fills: a path
// it does not hold is a 404 (empty text), one set to kFetchError gets no answer at all (a failed
// request). It records the paths asked for, decoded.

#include "core/fetch_error.h"
#include "support/scripted_tcp_server.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <map>
#include <mutex>

namespace kk::testing {

class FakeContentServer
{
public:
    FakeContentServer() = default;

    void set(const QString &path, const QString &text)
    {
        const std::lock_guard lock(m_mutex);
        m_files[path] = text;
    }
    void erase(const QString &path)
    {
        const std::lock_guard lock(m_mutex);
        m_files.erase(path);
    }
    QStringList fetched() const
    {
        const std::lock_guard lock(m_mutex);
        return m_fetched;
    }
    void clearFetched()
    {
        const std::lock_guard lock(m_mutex);
        m_fetched.clear();
    }
    quint16 port() const { return m_server.port(); }

private:
    void answer(int fd, const std::string &request)
    {
        const std::string target = request.substr(4, request.find(' ', 4) - 4);
        const QString path = QUrl::fromPercentEncoding(QByteArray::fromStdString(target));
        QString text;
        bool held = false;
        {
            const std::lock_guard lock(m_mutex);
            m_fetched << path;
            const auto it = m_files.find(path);
            held = it != m_files.end();
            if (held)
                text = it->second;
        }
        if (held && text == kk::kFetchError)
            return;  // the connection closes without an answer
        const std::string body = text.toStdString();
        sendAll(fd, std::string(held ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n")
                        + "Content-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(body.size())
                        + "\r\nConnection: close\r\n\r\n" + body);
    }

    mutable std::mutex m_mutex;
    std::map<QString, QString> m_files;
    QStringList m_fetched;
    // Last, so that it stops answering before the table goes.
    ScriptedTcpServer m_server{[this](int fd, const std::string &request) { answer(fd, request); }};
};

} // namespace kk::testing
