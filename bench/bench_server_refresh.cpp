// One server refresh on loopback against the real content server: the handshake, the scheme
// list and ten schemes downloaded, stored and loaded, as the reply poll does it (its 200 ms
// cadence left out). Median and worst over 100 refreshes, twice: with the server's files unchanged
// (most refreshes, which store nothing) and with every scheme changed before each refresh (each
// one stored through a synced write). Files go under TMPDIR, /tmp by default: point it at the
// program's disk to count that disk's syncs. Usage: bench_server_refresh [count]

#include "core/program_folder.h"
#include "core/text_file.h"
#include "schemes/scheme_list.h"
#include "server/content_access.h"
#include "server/handshake.h"
#include "server/link_ports.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kk;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 100;

    QTemporaryDir dir;
    const QString content = dir.path() + "/content";
    QDir().mkpath(content + "/zvonok");
    QStringList names;
    for (int i = 1; i <= 10; ++i)
        names << QStringLiteral("Схема %1").arg(i);
    writeFileAtomic(content + "/zvonok/spisok.ini",
                    encode1251("Конец\r\nКонец\r\n---\r\nНачало\r\nНачало\r\n---\r\n" + names.join("\r\n") + "\r\n"));
    // Version 0 or 1 of every scheme: the first lesson starts at 8:30 or at 8:31.
    auto writeSchemes = [&](int version) {
        const QString start = version ? QStringLiteral("8:31") : QStringLiteral("8:30");
        const QString line = (start + QStringLiteral(":9:15:45:10:")).repeated(6) + QStringLiteral(" : : : : : :") + "\r\n";
        for (const QString &name : names)
            writeFileAtomic(content + "/zvonok/" + name + ".ini", encode1251(line.repeated(10)));
    };
    writeSchemes(0);
    QFile config(dir.path() + "/server.conf");
    config.open(QIODevice::WriteOnly);
    config.write("listen = 127.0.0.1\nhandshake_port = auto\nhttp_port = auto\nuser = bench\npassword = bench\ncontent = "
                 + content.toUtf8() + "\n" + (::geteuid() == 0 ? "run_as = root\n" : ""));
    config.close();

    QProcess server;
    server.setProgram(QFileInfo(QStringLiteral(KK_PROGRAM_BINARY)).path() + "/content-server/kolokord-server");
    server.setArguments({config.fileName()});
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start();
    QByteArray out;
    while (!out.contains('\n') && server.waitForReadyRead(10000))
        out += server.readAllStandardOutput();
    const QRegularExpressionMatch m = QRegularExpression("handshake port (\\d+)").match(QString::fromUtf8(out));
    if (!m.hasMatch()) {
        std::fprintf(stderr, "the content server did not start: %s\n", out.constData());
        return 1;
    }
    const quint16 port = m.captured(1).toUShort();

    QDir().mkpath(dir.path() + "/program/server");
    ProgramFolder folder(dir.path() + "/program");
    SchemeList schemes(folder);
    schemes.setSource(SchemeSource::Server);
    ContentAccess access;
    access.setHost("127.0.0.1");
    schemes.setDownloader([&](const QString &f, const QStringList &n) { downloadSchemes(access, f, n, {}); });

    int failures = 0;
    // One series of refreshes; with `changed`, every scheme changes on the server before each.
    auto series = [&](bool changed) {
        std::vector<double> times;
        for (int i = 0; i < count; ++i) {
            if (changed)
                writeSchemes(i % 2 ? 0 : 1);
            QElapsedTimer t;
            t.start();
            TcpHandshakeConnection connection;
            QByteArray reply;
            if (connection.open("127.0.0.1", port, 400) && connection.write(handshakeRequest())) {
                while (!reply.endsWith("$0$") && t.elapsed() < 5000) {
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                    const std::optional<QByteArray> part = connection.takeReceived(kMaxHandshakeReplyBytes);
                    if (!part)
                        break;
                    reply += *part;
                }
            }
            const std::optional<HandshakeReply> parsed = parseHandshakeReply(reply);
            if (!parsed) {
                ++failures;
                continue;
            }
            access.setCredentials(parsed->httpPort, parsed->user, parsed->password);
            const FetchResult list = access.fetchSchemeList();
            storeDownloaded(schemes.folder(), "spisok", list.body);
            schemes.load();
            connection.close();
            times.push_back(t.nsecsElapsed() / 1e6);
            if (schemes.count() != 10)
                ++failures;
        }
        std::sort(times.begin(), times.end());
        return times;
    };
    // The first refresh stores everything; the unchanged series starts after it.
    series(false);
    const std::vector<double> unchanged = series(false);
    const std::vector<double> changed = series(true);
    server.terminate();
    server.waitForFinished(5000);

    if (unchanged.empty() || changed.empty()) {
        std::printf("no refresh succeeded\n");
        return 1;
    }
    std::printf("server refresh (handshake + list + 10 schemes), %d runs each, %d failed\n", count, failures);
    std::printf("  files unchanged:      median %.1f ms   worst %.1f ms   (goal: median <= 50 ms)\n",
                unchanged[unchanged.size() / 2], unchanged.back());
    std::printf("  every scheme changed: median %.1f ms   worst %.1f ms\n", changed[changed.size() / 2], changed.back());
    return failures == 0 ? 0 : 1;
}
