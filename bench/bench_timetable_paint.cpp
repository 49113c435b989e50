// Times the first paint of the timetable window opened on a district's day of 200 classes (the
// window shown and grabbed) and the resident memory that adds, each run in a fresh process so
// that no run reuses what another freed; median of the runs. Goals: ≤ 100 ms and ≤ 5 MB. Beside
// them, as the peer, the same day's grid laid out unscrolled at its full width, as the window
// once grew to fit it, and painted the same way. A missed goal or a failed run exits 1.
// Usage: bench_timetable_paint [runs]   (default 9; offscreen on a 1024 × 768 screen unless
// QT_QPA_PLATFORM says otherwise)

#include "core/clock.h"
#include "timetable/timetable.h"
#include "windows/timetable_grid.h"
#include "windows/timetable_window.h"
#include "bench_judge.h"
#include "support/timetable_days.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kClasses = 200;
constexpr int kLessons = 8;  // as timetableOfClasses writes them
const QDate kDay(2026, 12, 15);

// The resident set from /proc/self/statm, in bytes.
double residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return kk::bench::none;
    const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
    bool ok = false;
    const double pages = fields.size() > 1 ? fields[1].toDouble(&ok) : 0;
    return ok ? pages * double(sysconf(_SC_PAGESIZE)) : kk::bench::none;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return kk::bench::none;
    std::sort(v.begin(), v.end());
    return (v[v.size() / 2] + v[(v.size() - 1) / 2]) / 2;
}

// One run in this process: "ours" the window, "peer" the grid at its full width. Prints the
// milliseconds to the painted picture, the bytes it added and the width painted.
int runOnce(int argc, char **argv, bool ours)
{
    QApplication app(argc, argv);
    kk::SystemClock clock;
    const kk::Timetable day = kk::readTimetable(kk::testing::timetableOfClasses(kClasses)).timetable;
    // Fonts, style and the platform warmed up by a small day, so that the run measures the grid.
    {
        kk::TimetableWindow warm;
        warm.setClock(&clock);
        warm.showTimetableDay(kDay, kk::readTimetable(kk::testing::timetableOfClasses(2)).timetable);
        (void)warm.grab();
    }
    QCoreApplication::processEvents();

    const double before = residentBytes();
    QElapsedTimer t;
    std::unique_ptr<QWidget> shown;
    QPixmap picture;
    int width = 0;
    bool whole = false;
    if (ours) {
        auto window = std::make_unique<kk::TimetableWindow>();
        window->setClock(&clock);
        t.start();
        window->showTimetableDay(kDay, day);
        picture = window->grab();
        whole = window->panel() == kk::TimetableWindow::Panel::Grid && window->day().classCount == kClasses;
        width = window->width();
        shown = std::move(window);
    } else {
        auto grid = std::make_unique<kk::TimetableGrid>();
        t.start();
        grid->setDay(day);
        grid->resize(grid->sizeHint());
        grid->show();
        picture = grid->grab();
        whole = grid->day().classCount == kClasses;
        width = grid->width();
        shown = std::move(grid);
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    // What it keeps: the widgets, the picture it painted and the screen's copy of the window.
    QCoreApplication::processEvents();
    const double added = residentBytes() - before;
    std::printf("%.3f %.0f %d %d\n", ms, added, width, whole ? 1 : 0);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--one") == 0)
        return runOnce(argc, argv, std::strcmp(argv[2], "ours") == 0);

    QCoreApplication app(argc, argv);
    kk::bench::Judge judge;
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 9;
    // The screen a school has most: 1024 × 768.
    QTemporaryDir dir;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        const QString config = dir.filePath(QStringLiteral("screen.json"));
        QFile file(config);
        if (!dir.isValid() || !file.open(QIODevice::WriteOnly)
            || file.write("{ \"screens\": [ { \"name\": \"bench\", \"x\": 0, \"y\": 0, \"width\": 1024, \"height\": 768, "
                          "\"logicalDpi\": 96, \"logicalBaseDpi\": 96 } ] }\n") < 0) {
            judge.failed("the screen's configuration could not be written");
            return judge.finish();
        }
        file.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    }

    struct Side
    {
        const char *name;
        std::vector<double> ms;
        std::vector<double> megabytes;
        int width = 0;
    };
    Side sides[] = {{"ours", {}, {}, 0}, {"peer", {}, {}, 0}};
    for (int run = 0; run < runs; ++run) {
        for (Side &side : sides) {
            QProcess one;
            one.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--one"), QString::fromLatin1(side.name)});
            if (!one.waitForFinished(60000) || one.exitStatus() != QProcess::NormalExit || one.exitCode() != 0) {
                one.kill();
                one.waitForFinished();
                judge.failed(std::string(side.name) + " run " + std::to_string(run + 1) + " did not finish");
                continue;
            }
            const QList<QByteArray> figures = one.readAllStandardOutput().trimmed().split(' ');
            if (figures.size() != 4 || figures[3] != "1") {
                judge.failed(std::string(side.name) + " run " + std::to_string(run + 1) + " did not paint the whole day");
                continue;
            }
            side.ms.push_back(figures[0].toDouble());
            side.megabytes.push_back(figures[1].toDouble() / 1e6);
            side.width = figures[2].toInt();
        }
    }
    std::printf("day: %d classes x %d lessons; the window %d px wide, the whole grid %d px; %d runs each\n", kClasses,
                kLessons, sides[0].width, sides[1].width, runs);
    const std::string times = " median of " + std::to_string(runs);
    judge.judgeAtMost("first paint of the window (show + grab)," + times, median(sides[0].ms), 100, "ms",
                      kk::bench::Peer{"whole grid at its full width", median(sides[1].ms)});
    judge.judgeAtMost("resident memory the window adds," + times, median(sides[0].megabytes), 5, "MB",
                      kk::bench::Peer{"whole grid at its full width", median(sides[1].megabytes)});
    return judge.finish();
}
