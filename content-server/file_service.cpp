#include "file_service.h"

#include "client_reports.h"
#include "pc_registry.h"
#include "connection_gate.h"
#include "control_room.h"
#include "state_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <httplib.h>

#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

namespace kks {

// httplib's own loop only accepts: each socket goes to the gate, and each complete head comes
// back to the library's request processing with a stream over the head alone.
class GatedHttpServer : public httplib::Server
{
public:
    std::function<void(int)> admit;

    bool serveOne(httplib::Stream &stream, bool closeConnection, bool &connectionClosed,
                  const std::function<void(httplib::Request &)> &setup)
    {
        return process_request(stream, closeConnection, connectionClosed, setup);
    }

    // The library listens with a backlog of 5: a district's clients connecting at once would
    // wait for retransmitted handshakes.
    void widenBacklog() { ::listen(svr_sock_, 4096); }

private:
    bool process_and_close_socket(socket_t sock) override
    {
        admit(sock);
        return true;
    }
};

namespace {

constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;  // what a client accepts at most
constexpr int kMaxRequestsPerConnection = 100;
constexpr int kIdleSeconds = 5;

// Runs each task at once on the accepting thread: handing a socket to the gate takes no time.
class AcceptQueue final : public httplib::TaskQueue
{
public:
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
};

// One request head to read, and the reply collected to go out in one send.
class HeadStream final : public httplib::Stream
{
public:
    HeadStream(int fd, std::string_view head, const ConnectionGate::Peer &peer, std::string &out)
        : m_fd(fd), m_head(head), m_peer(peer), m_out(out)
    {
    }
    bool is_readable() const override { return m_at < m_head.size(); }
    bool is_writable() const override { return true; }
    ssize_t read(char *ptr, size_t size) override
    {
        const size_t n = std::min(size, m_head.size() - m_at);
        std::memcpy(ptr, m_head.data() + m_at, n);
        m_at += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char *ptr, size_t size) override
    {
        m_out.append(ptr, size);
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        ip = m_peer.address;
        port = m_peer.port;
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        ip.clear();
        port = 0;
    }
    socket_t socket() const override { return m_fd; }

private:
    int m_fd;
    std::string_view m_head;
    size_t m_at = 0;
    const ConnectionGate::Peer &m_peer;
    std::string &m_out;
};

// A request with a body may leave bytes the next head would be read from (only a control room
// form's is read whole with its head): its connection closes after the reply.
bool carriesBody(std::string_view head)
{
    std::string lower(head);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find("\ncontent-length:") != std::string::npos || lower.find("\ntransfer-encoding:") != std::string::npos;
}

int statusOf(const std::string &reply)
{
    return reply.size() > 12 && reply.compare(0, 5, "HTTP/") == 0 ? std::atoi(reply.c_str() + 9) : 0;
}

bool isPlainName(const QString &name)
{
    // Dotfiles (an htpasswd, an editor's backup, a version control folder) are no content.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20)
            return false;
    }
    return true;
}

} // namespace

std::optional<QString> resolveContentPath(const QString &contentFolder, const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.size() != 3 || !parts.at(0).isEmpty())
        return std::nullopt;
    static const QStringList folders{QStringLiteral("zvonok"), QStringLiteral("raspisanie"), QStringLiteral("menu")};
    if (!folders.contains(parts.at(1)) || !isPlainName(parts.at(2)))
        return std::nullopt;
    // The folder itself may be a link the administrator made; a file must lie inside it once
    // every link is followed.
    const QString base = QFileInfo(contentFolder + QLatin1Char('/') + parts.at(1)).canonicalFilePath();
    if (base.isEmpty())
        return std::nullopt;
    const QString real = QFileInfo(base + QLatin1Char('/') + parts.at(2)).canonicalFilePath();
    if (real.isEmpty() || !real.startsWith(base + QLatin1Char('/')) || !QFileInfo(real).isFile()
        || QFileInfo(real).fileName().startsWith(QLatin1Char('.')))
        return std::nullopt;
    return real;
}

std::optional<kk::StatusReport> reportOfRequest(const httplib::Request &request, QString *error)
{
    const auto param = [&request](const char *key) -> std::optional<QString> {
        if (!request.has_param(key))
            return std::nullopt;
        return QString::fromStdString(request.get_param_value(key));
    };
    return kk::parseStatusReport(param, error);
}

bool authorizationMatches(const QByteArray &header, const QString &user, const QString &password)
{
    const QByteArray expected = QByteArrayLiteral("Basic ") + (user + QLatin1Char(':') + password).toUtf8().toBase64();
    if (header.size() != expected.size())
        return false;
    // The same time for every wrong guess of the same length.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < expected.size(); ++i)
        diff |= static_cast<unsigned char>(header.at(i) ^ expected.at(i));
    return diff == 0;
}

FileService::FileService(const ServerConfig &config)
    : m_config(config), m_server(std::make_unique<GatedHttpServer>()),
      m_reports(std::make_unique<ClientReports>(config.stateFolder, config.maxReports))
{
}

FileService::~FileService()
{
    stop();
}

bool FileService::bind(QString *error)
{
    GatedHttpServer &svr = *m_server;
    svr.new_task_queue = [] { return new AcceptQueue; };
    svr.admit = [this](int fd) { m_gate->admit(fd); };
    svr.set_tcp_nodelay(true);
    svr.set_keep_alive_timeout(kIdleSeconds);  // what the replies announce; the gate keeps to it
    svr.set_keep_alive_max_count(kMaxRequestsPerConnection);
    svr.set_payload_max_length(kMaxFormBytes);  // only the control room's forms carry a body

    const ServerConfig config = m_config;
    const std::string contentType = "text/plain; charset=" + config.charset.toStdString();
    const auto authorized = [config](const httplib::Request &req, httplib::Response &res) {
        if (authorizationMatches(QByteArray::fromStdString(req.get_header_value("Authorization")), config.user,
                                 config.password))
            return true;
        res.status = 401;
        res.set_header("WWW-Authenticate", "Basic realm=\"kolokord\"");
        return false;
    };
    ClientReports *reports = m_reports.get();
    // A client's report after each boundary and refresh: its name, version, clock and misses. With
    // a state database (set before serving starts) a computer's row is kept by its id and secret.
    svr.Get(kk::kReportPath, [this, authorized, reports](const httplib::Request &req, httplib::Response &res) {
        if (!authorized(req, res))
            return;
        QString why;
        const std::optional<kk::StatusReport> report = reportOfRequest(req, &why);
        if (!report) {
            res.status = 400;
            res.set_content(why.toStdString() + "\n", "text/plain; charset=utf-8");
            return;
        }
        const ClientReport kept{*report, QString::fromStdString(req.remote_addr), QDateTime::currentDateTimeUtc()};
        if (m_pcs) {
            const PcRegistry::Outcome outcome = m_pcs->record(kept);
            if (outcome != PcRegistry::Outcome::Stored) {
                const bool refused = outcome == PcRegistry::Outcome::WrongSecret;
                res.status = refused ? 403 : 503;
                res.set_content(refused ? "another computer reports with this id\n" : "not stored\n",
                                "text/plain; charset=utf-8");
                return;
            }
        } else {
            reports->record(kept);
        }
        res.status = 200;
        res.set_content("ok\n", "text/plain; charset=utf-8");
    });
    svr.Get("/status", [this, authorized, reports](const httplib::Request &req, httplib::Response &res) {
        if (!authorized(req, res))
            return;
        res.status = 200;
        res.set_header("Cache-Control", "no-store");
        const QDateTime now = QDateTime::currentDateTimeUtc();
        if (m_pcs) {
            const std::vector<PcRow> rows = m_pcs->all();
            res.set_content(statusPage(std::vector<ClientReport>(rows.begin(), rows.end()), now), "text/html; charset=utf-8");
        } else {
            res.set_content(reports->statusPage(now), "text/html; charset=utf-8");
        }
    });
    // The control room answers for itself and never asks for the clients' credentials. Without
    // a state folder it has nowhere to keep accounts and says so.
    const auto controlRoom = [this](auto method) {
        return [this, method](const httplib::Request &req, httplib::Response &res) {
            if (!m_controlRoom) {
                res.status = 503;
                res.set_header("Cache-Control", "no-store");
                res.set_content(pages::notice(QStringLiteral("Управление недоступно"),
                                              QStringLiteral("В настройках сервера не задана папка состояния, "
                                                             "где хранятся администраторы.")),
                                "text/html; charset=utf-8");
                return;
            }
            (m_controlRoom.get()->*method)(req, res);
        };
    };
    svr.Get("/admin(/.*)?", controlRoom(&ControlRoom::get));
    svr.Post("/admin/login", controlRoom(&ControlRoom::signIn));
    svr.Post("/admin(/.*)?", controlRoom(&ControlRoom::post));
    svr.Get(".*", [authorized, config, contentType](const httplib::Request &req, httplib::Response &res) {
        if (!authorized(req, res))
            return;
        const std::optional<QString> file = resolveContentPath(config.contentFolder, QString::fromStdString(req.path));
        QFile f(file.value_or(QString()));
        if (!file || f.size() > kMaxFileBytes || !f.open(QIODevice::ReadOnly)) {
            res.status = 404;
            return;
        }
        const QByteArray bytes = f.read(kMaxFileBytes);
        res.status = 200;
        res.set_content(bytes.constData(), static_cast<size_t>(bytes.size()), contentType.c_str());
    });
    // Only GET and HEAD are served, and POST of the control room's forms. Any other method is
    // refused before its body is read, on any path: a body the server would only throw away, or
    // one that does not parse, must not decide the answer (a POST to the report's path was
    // answered 400).
    svr.set_pre_routing_handler([](const httplib::Request &req, httplib::Response &res) {
        const bool admin = req.path == "/admin" || req.path.rfind("/admin/", 0) == 0;
        if (req.method == "GET" || req.method == "HEAD" || (admin && req.method == "POST"))
            return httplib::Server::HandlerResponse::Unhandled;
        res.status = 405;
        res.set_header("Allow", admin ? "GET, HEAD, POST" : "GET, HEAD");
        return httplib::Server::HandlerResponse::Handled;
    });
    // One line a request: who, what, how it ended. Headers (the credentials) are never written.
    svr.set_logger([](const httplib::Request &req, const httplib::Response &res) {
        std::fprintf(stderr, "http %s %s %s %d\n", req.remote_addr.c_str(), req.method.c_str(), req.path.c_str(),
                     res.status);
    });

    const std::string host = m_config.listen.toStdString();
    if (m_config.httpPort == 0) {
        *error = QStringLiteral("the HTTP side is off");
        return false;
    }
    const bool bound = m_config.httpPort == ServerConfig::kAnyPort ? (m_port = svr.bind_to_any_port(host)) > 0
                                                                   : svr.bind_to_port(host, m_port = m_config.httpPort);
    if (!bound) {
        *error = QStringLiteral("HTTP port %1 cannot be bound").arg(m_config.httpPort);
        return false;
    }
    svr.widenBacklog();
    return true;
}

bool FileService::serve(QString *error)
{
    if (!m_config.stateFolder.isEmpty()) {
        m_database = StateDatabase::open(m_config.stateFolder + QLatin1Char('/') + QLatin1String(StateDatabase::kFileName),
                                         error);
        if (!m_database)
            return false;
        m_controlRoom = std::make_unique<ControlRoom>(*m_database, &QDateTime::currentDateTimeUtc, m_config.contentFolder);
        m_pcs = std::make_unique<PcRegistry>(*m_database, m_config.maxReports);
        m_pcs->importReportsFile(m_config.stateFolder);
    }
    GateLimits limits;
    limits.maxBodyBytes = kMaxFormBytes;
    limits.headTime = std::chrono::seconds(kIdleSeconds);
    limits.maxConnections = m_config.httpMaxConnections;
    limits.maxPerAddress = m_config.maxPerAddress;
    limits.maxRequestsPerConnection = kMaxRequestsPerConnection;
    // The work of a request is a file read; a few threads keep a slow disk from stalling others.
    limits.workers = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2U, 8U));
    GatedHttpServer *server = m_server.get();
    m_gate = std::make_unique<ConnectionGate>(
        limits, [server](int fd, std::string_view head, const ConnectionGate::Peer &peer, bool last) {
            ConnectionGate::Reply reply;
            HeadStream stream(fd, head, peer, reply.bytes);
            const bool closing = last || carriesBody(head);
            bool clientCloses = false;
            // Ranges are not served: many ranges of one file would multiply a reply.
            const bool ok = server->serveOne(stream, closing, clientCloses,
                                             [](httplib::Request &req) { req.ranges.clear(); });
            const int status = statusOf(reply.bytes);
            reply.keepAlive = ok && !closing && !clientCloses
                              && (status == 200 || status == 400 || status == 401 || status == 404 || status == 405);
            return reply;
        });
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    return true;
}

void FileService::stop()
{
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
    if (m_gate)
        m_gate->stop();
    m_reports->save();
}

} // namespace kks
