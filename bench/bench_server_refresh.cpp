// One server refresh on loopback against the real content server, end to end as the program
// runs it: the server link's refresh connects, sends the handshake, reads the reply as it arrives,
// downloads the scheme list and ten schemes, stores and loads them. Beside it, in the same run, its
// floor: the same downloads, stores and loads without the handshake. Median and worst over 100
// refreshes, twice: with the server's files unchanged (most refreshes, which store nothing) and with
// every scheme changed before each refresh (each one stored through a synced write). Files go under
// TMPDIR, /tmp by default: point it at the program's disk to count that disk's syncs.
// Goal in both cases: median <= 50 ms. A refresh or floor run that did not load the ten schemes is
// a FAILED line; a missed goal or a failure exits 1.
// Usage: bench_server_refresh [count]

#include "core/program_folder.h"
#include "core/text_file.h"
#include "schemes/scheme_list.h"
#include "server/content_access.h"
#include "server/server_link.h"
#include "bench_judge.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using namespace kk;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
    bench::Judge judge;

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
        judge.failed("the content server did not start: " + out.toStdString());
        return judge.finish();
    }
    const quint16 port = m.captured(1).toUShort();

    QDir().mkpath(dir.path() + "/program/server");
    QDir().mkpath(dir.path() + "/floor/server");

    // The program's way: the link on its real socket and timers.
    ProgramFolder folder(dir.path() + "/program");
    SchemeList schemes(folder);
    ServerLink link(schemes, folder);
    link.setServer(ServerAddress{"127.0.0.1", port});
    int loaded = -1;
    QEventLoop loop;
    QObject::connect(&link, &ServerLink::listLoaded, &loop, [&](int schemeCount) {
        loaded = schemeCount;
        loop.quit();
    });
    // One refresh: from its start to the list loaded, or a failure after 5 s at most.
    auto refreshOnce = [&](bool first) {
        loaded = -1;
        QElapsedTimer t;
        t.start();
        if (first)
            link.applySource(SchemeSource::Server);
        else
            link.refresh();
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        guard.start(5000);
        if (loaded < 0)
            loop.exec();
        const double ms = t.nsecsElapsed() / 1e6;
        return loaded == 10 ? ms : -1.0;
    };

    // The floor: the same downloads, stores and loads, the handshake's answer known beforehand.
    ProgramFolder floorFolder(dir.path() + "/floor");
    SchemeList floorSchemes(floorFolder);
    floorSchemes.useFolder(floorFolder.schemeFolder(SchemeSource::Server), false);
    ContentClient access;
    access.setHost("127.0.0.1");
    auto fetchOnce = [&] {
        QElapsedTimer t;
        t.start();
        if (!downloadSchemeList(access, floorSchemes.folder()).stored)
            return -1.0;
        floorSchemes.load();
        const double ms = t.nsecsElapsed() / 1e6;
        return floorSchemes.count() == 10 ? ms : -1.0;
    };

    struct Series
    {
        std::vector<double> link, floor;
    };
    // One series; with `changed`, every scheme changes on the server before each refresh and
    // before each floor run.
    auto series = [&](bool changed) {
        Series result;
        for (int i = 0; i < count; ++i) {
            if (changed)
                writeSchemes(i % 2 ? 0 : 1);
            const char *which = changed ? "every scheme changed" : "files unchanged";
            const double l = refreshOnce(false);
            if (l < 0)
                judge.failed(QStringLiteral("%1, refresh %2: the ten schemes were not loaded")
                                 .arg(which)
                                 .arg(i + 1)
                                 .toStdString());
            else
                result.link.push_back(l);
            if (changed)
                writeSchemes(i % 2 ? 0 : 1);
            const double f = fetchOnce();
            if (f < 0)
                judge.failed(QStringLiteral("%1, floor run %2: the ten schemes were not loaded")
                                 .arg(which)
                                 .arg(i + 1)
                                 .toStdString());
            else
                result.floor.push_back(f);
        }
        std::sort(result.link.begin(), result.link.end());
        std::sort(result.floor.begin(), result.floor.end());
        return result;
    };
    // The first refresh stores everything and tells the floor the server's HTTP side.
    if (refreshOnce(true) < 0) {
        judge.failed("the first refresh did not load the ten schemes");
        server.terminate();
        server.waitForFinished(5000);
        return judge.finish();
    }
    access.setCredentials(link.content().httpPort(), "bench", "bench");
    fetchOnce();
    const Series unchanged = series(false);
    const Series changed = series(true);
    server.terminate();
    server.waitForFinished(5000);

    auto median = [](const std::vector<double> &v) {
        return v.empty() ? bench::none : v[v.size() / 2];
    };
    auto worst = [](const std::vector<double> &v) { return v.empty() ? -1.0 : v.back(); };
    std::printf("server refresh, end to end (handshake + list + 10 schemes stored and loaded), %d runs each\n", count);
    for (const auto &[name, s] :
         {std::pair{"files unchanged", &unchanged}, std::pair{"every scheme changed", &changed}}) {
        std::printf("  %s: %zu refreshes loaded, worst %.1f ms; %zu floor runs loaded, worst %.1f ms\n", name,
                    s->link.size(), worst(s->link), s->floor.size(), worst(s->floor));
        judge.judgeAtMost(std::string("refresh, ") + name + ", median", median(s->link), 50, "ms",
                          bench::Peer{"floor (no handshake)", median(s->floor)});
    }
    return judge.finish();
}
