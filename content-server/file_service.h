#pragma once
// The HTTP side of the content server: GET of the files under the content folder's "zvonok",
// "raspisanie" and "menu" folders, the clients' reports ("/report") and the status page that
// lists them ("/status"), for clients with the configured Basic authorization only; and the
// district's control room under "/admin", for administrators signed in with their own passwords.
// Nothing outside the content folder is ever served, and no file whose name starts with a dot.
// The connections are held by a ConnectionGate (bounded heads, no thread per connection); the
// HTTP library parses each complete head and writes its reply.

#include "server_config.h"

#include "server/report_contract.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <thread>

namespace httplib {
struct Request;
}

namespace kks {

class ClientReports;
class ConnectionGate;
class ControlRoom;
class GatedHttpServer;
class PcRegistry;
class StateDatabase;

// The file a request path names inside `contentFolder`, or nullopt when it names none that may
// be served: only "/<zvonok|raspisanie|menu>/<plain name>", resolved with every link and checked
// to lie inside that folder; a name starting with a dot (.htpasswd, .git) is never served.
std::optional<QString> resolveContentPath(const QString &contentFolder, const QString &path);

// The report a GET of the report path carries in its query, or nullopt with `error` saying why.
std::optional<kk::StatusReport> reportOfRequest(const httplib::Request &request, QString *error);

// True when `header` is "Basic " with the Base64 of user ":" password.
bool authorizationMatches(const QByteArray &header, const QString &user, const QString &password);

class FileService
{
public:
    explicit FileService(const ServerConfig &config);
    ~FileService();

    // Binds the port; false with `error` when it is taken.
    bool bind(QString *error);
    // Reads the reports kept before, opens the state database (brought to this program's
    // version) and starts serving on threads of its own: after bind, and after the server has
    // left root, so that the state files are read and made as the user who writes them. False
    // with `error` when the database cannot be used: then nothing is served.
    bool serve(QString *error);
    void stop();
    int port() const { return m_port; }

private:
    ServerConfig m_config;
    std::unique_ptr<GatedHttpServer> m_server;
    std::unique_ptr<ConnectionGate> m_gate;
    std::unique_ptr<ClientReports> m_reports;
    std::unique_ptr<StateDatabase> m_database;   // none without a state folder
    std::unique_ptr<ControlRoom> m_controlRoom;  // set before serving starts, read by the workers
    std::unique_ptr<PcRegistry> m_pcs;           // the reports, with a state database; else m_reports
    std::thread m_thread;
    int m_port = 0;
};

} // namespace kks
