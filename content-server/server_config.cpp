/*
 * Turns the text of a configuration file into a checked ServerConfig, or into nothing plus one
 * error sentence. readServerConfig loads the bytes and hands them to parseServerConfig, which
 * starts from the struct's defaults and overwrites a field for each line it meets. Faults within a
 * single line stop the loop at once and carry that line's number. Rules that span several keys, or
 * that also concern keys left out, are checked after the loop, when the order of the lines no
 * longer matters.
 */
#include "server_config.h"

#include <QFile>
#include <QStringList>

namespace kks {

namespace {

// The range check refuses a written "-1", so kAnyPort can come from the word "auto" alone. "7080"
// gives 7080; "70000" and an empty value give nullopt.
std::optional<int> port(const QString &text)
{
    if (text == QLatin1String("auto"))
        return ServerConfig::kAnyPort;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0 || value > 65535)
        return std::nullopt;
    return value;
}

// The handshake carries user and password between "$" signs in 7-bit ASCII.
bool fitsHandshake(const QString &text)
{
    // 0x21 to 0x7e is printable ASCII without the space, so "bell ringer" fails on its space and
    // any Cyrillic letter fails too.
    for (const QChar c : text) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7e || c == QLatin1Char('$'))
            return false;
    }
    return true;
}

} // namespace

// A key given twice keeps its last value. `error` is written on failure only and must not be null.
std::optional<ServerConfig> parseServerConfig(const QString &text, const QString &origin, QString *error)
{
    ServerConfig c;
    bool advertisedGiven = false;
    int passwordLine = 0;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        // Trimming also removes the CR of a CR LF file. A "#" further along the line is not a
        // comment but part of the value.
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The line is split at its first "=", so "password = a=b" gives the value "a=b".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Returns nullopt so that a caller can set the message and leave in one statement; lines
        // are counted from 1.
        auto fail = [&](const QString &why) {
            *error = QStringLiteral("%1:%2: %3").arg(origin).arg(i + 1).arg(why);
            return std::nullopt;
        };
        if (eq < 0)
            return fail(QStringLiteral("expected key = value"));
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("listen")) {
            c.listen = value;
        } else if (key == QLatin1String("handshake_port") || key == QLatin1String("http_port")
                   || key == QLatin1String("advertised_http_port")) {
            const std::optional<int> p = port(value);
            if (!p)
                return fail(QStringLiteral("%1 must be a port 0..65535 or auto").arg(key));
            if (key == QLatin1String("handshake_port")) {
                // Zero means "switched off" for the HTTP side alone; the handshake has no such
                // setting.
                if (*p == 0)
                    return fail(QStringLiteral("handshake_port must not be 0"));
                c.handshakePort = *p;
            }
            else if (key == QLatin1String("http_port"))
                c.httpPort = *p;
            else {
                if (*p == ServerConfig::kAnyPort)
                    return fail(QStringLiteral("advertised_http_port must be a port"));
                c.advertisedHttpPort = *p;
                // Remembered for the check after the loop, since http_port may come later in the
                // file.
                advertisedGiven = true;
            }
        } else if (key == QLatin1String("user")) {
            c.user = value;
        } else if (key == QLatin1String("password")) {
            c.password = value;
            passwordLine = i + 1;
        } else if (key == QLatin1String("content")) {
            c.contentFolder = value;
        } else if (key == QLatin1String("charset")) {
            c.charset = value;
        } else if (key == QLatin1String("max_clients") || key == QLatin1String("idle_seconds")
                   || key == QLatin1String("http_max_connections") || key == QLatin1String("max_per_address")
                   || key == QLatin1String("max_reports")) {
            bool ok = false;
            const int n = value.toInt(&ok);
            // The chain below ends in maxPerAddress without testing for it: a key added to the
            // condition above needs its own branch, or its number lands there.
            if (!ok || n < 1 || n > 100000)
                return fail(QStringLiteral("%1 must be a number 1..100000").arg(key));
            (key == QLatin1String("max_clients")            ? c.maxClients
             : key == QLatin1String("idle_seconds")         ? c.idleSeconds
             : key == QLatin1String("http_max_connections") ? c.httpMaxConnections
             : key == QLatin1String("max_reports")          ? c.maxReports
                                                            : c.maxPerAddress) = n;
        } else if (key == QLatin1String("run_as")) {
            c.runAs = value;
        } else if (key == QLatin1String("state")) {
            c.stateFolder = value;
        } else {
            return fail(QStringLiteral("unknown key %1").arg(key));
        }
    }
    // The message names the rule but not the value, which keeps the password out of the log.
    if (!fitsHandshake(c.user) || !fitsHandshake(c.password)) {
        *error = origin + QStringLiteral(": user and password must be printable ASCII without spaces and without \"$\"");
        return std::nullopt;
    }
    // The default password is empty, so a match means a password line was read and passwordLine is
    // set.
    if (c.password == QLatin1String(kPlaceholderPassword)) {
        *error = QStringLiteral("%1:%2: the password is still the sample's \"%3\": choose one of your own")
                     .arg(origin).arg(passwordLine).arg(QLatin1String(kPlaceholderPassword));
        return std::nullopt;
    }
    // "auto" is -1 and counts as switched on here, so it needs a content folder too.
    if (c.httpPort != 0 && c.contentFolder.isEmpty()) {
        *error = origin + QStringLiteral(": content (the folder to serve) is missing");
        return std::nullopt;
    }
    // With its own HTTP side off, the server has no port of its own to name to clients.
    if (c.httpPort == 0 && !advertisedGiven) {
        *error = origin + QStringLiteral(": with http_port = 0 the handshake needs advertised_http_port");
        return std::nullopt;
    }
    return c;
}

std::optional<ServerConfig> readServerConfig(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return std::nullopt;
    }
    // A configuration is a few lines; anything larger is not one.
    const QByteArray bytes = file.read(64 * 1024);
    return parseServerConfig(QString::fromUtf8(bytes), path, error);
}

} // namespace kks
