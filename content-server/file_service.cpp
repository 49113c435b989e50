#include "file_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <httplib.h>

#include <cstdio>

namespace kks {

namespace {

constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;  // what a client accepts at most

bool isPlainName(const QString &name)
{
    if (name.isEmpty() || name.count(QLatin1Char('.')) == name.size())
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
    if (real.isEmpty() || !real.startsWith(base + QLatin1Char('/')) || !QFileInfo(real).isFile())
        return std::nullopt;
    return real;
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

FileService::FileService(const ServerConfig &config) : m_config(config), m_server(std::make_unique<httplib::Server>()) {}

FileService::~FileService()
{
    stop();
}

bool FileService::start(QString *error)
{
    httplib::Server &svr = *m_server;
    svr.new_task_queue = [] { return new httplib::ThreadPool(32); };
    svr.set_read_timeout(5, 0);
    svr.set_write_timeout(5, 0);
    svr.set_keep_alive_timeout(5);
    svr.set_keep_alive_max_count(100);
    svr.set_payload_max_length(1024);  // a GET carries no body

    const ServerConfig config = m_config;
    const std::string contentType = "text/plain; charset=" + config.charset.toStdString();
    svr.Get(".*", [config, contentType](const httplib::Request &req, httplib::Response &res) {
        if (!authorizationMatches(QByteArray::fromStdString(req.get_header_value("Authorization")), config.user,
                                  config.password)) {
            res.status = 401;
            res.set_header("WWW-Authenticate", "Basic realm=\"kolokord\"");
            return;
        }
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
    const auto refuse = [](const httplib::Request &, httplib::Response &res) {
        res.status = 405;
        res.set_header("Allow", "GET, HEAD");
    };
    svr.Post(".*", refuse);
    svr.Put(".*", refuse);
    svr.Patch(".*", refuse);
    svr.Delete(".*", refuse);
    svr.Options(".*", refuse);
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
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    return true;
}

void FileService::stop()
{
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

} // namespace kks
