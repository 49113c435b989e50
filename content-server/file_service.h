#pragma once
// The HTTP side of the content server: GET of the files under the content folder's "zvonok",
// "raspisanie" and "menu" folders, for clients with the configured Basic authorization only.
// Nothing outside the content folder is ever served.

#include "server_config.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <thread>

namespace httplib {
class Server;
}

namespace kks {

// The file a request path names inside `contentFolder`, or nullopt when it names none that may
// be served: only "/<zvonok|raspisanie|menu>/<plain name>", resolved with every link and checked
// to lie inside that folder.
std::optional<QString> resolveContentPath(const QString &contentFolder, const QString &path);

// True when `header` is "Basic " with the Base64 of user ":" password.
bool authorizationMatches(const QByteArray &header, const QString &user, const QString &password);

class FileService
{
public:
    explicit FileService(const ServerConfig &config);
    ~FileService();

    // Binds and starts serving on a thread of its own; false with `error` when the port is taken.
    bool start(QString *error);
    void stop();
    int port() const { return m_port; }

private:
    ServerConfig m_config;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
};

} // namespace kks
