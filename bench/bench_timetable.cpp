// Times a day of 40 classes × 10 lessons from the file's text to the painted timetable window:
// the first load into a new window and a reload into the same one, median of 20 each, and
// prints the resident memory the window and its grid add. Goals: reload ≤ 50 ms, first ≤ 150 ms.
// Usage: bench_timetable   (offscreen unless QT_QPA_PLATFORM says otherwise)

#include "core/clock.h"
#include "timetable/content_source.h"
#include "windows/timetable_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

class OneDay : public kk::ContentSource
{
public:
    QString fetch(const QString &) override { return body; }
    QString body;
};

QString bigDay()
{
    QString text = QStringLiteral("rasp||bench||10||40||");
    for (int j = 1; j <= 40; ++j)
        text += QStringLiteral("%1%2$").arg(5 + j % 7).arg(QChar(0x0410 + j % 20));
    text += QStringLiteral("||");
    for (int i = 1; i <= 10; ++i) {
        for (int j = 1; j <= 40; ++j) {
            text += QStringLiteral("Предмет %1$%2/%3$Учитель %4 А.Б., Учитель %5 В.Г.$")
                        .arg(i * j % 13).arg(100 + j).arg(200 + i).arg(j % 25).arg((j + i) % 30);
        }
        text += QLatin1Char('|');
    }
    return text;
}

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return (v[v.size() / 2] + v[(v.size() - 1) / 2]) / 2;
}

// Loads the day and paints the whole window once, as the screen would.
double loadAndPaint(kk::TimetableWindow &window)
{
    QElapsedTimer t;
    t.start();
    window.showTimetable();
    (void)window.grab();
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    OneDay source;
    source.body = bigDay();
    kk::SystemClock clock;

    // Warm up fonts and styles, so that the first load measures the window, not Qt's start.
    {
        kk::TimetableWindow warm;
        warm.setContentSource(&source);
        warm.setClock(&clock);
        loadAndPaint(warm);
    }

    std::vector<double> first;
    std::vector<double> reload;
    long added = 0;
    for (int run = 0; run < 20; ++run) {
        const long before = residentKiB();
        auto window = std::make_unique<kk::TimetableWindow>();
        window->setContentSource(&source);
        window->setClock(&clock);
        first.push_back(loadAndPaint(*window));
        if (run == 0)  // later windows reuse the memory freed by the ones before
            added = residentKiB() - before;
        reload.push_back(loadAndPaint(*window));
    }
    std::printf("day: 40 classes x 10 lessons, %lld characters\n", qlonglong(source.body.size()));
    std::printf("first load and paint: median %.2f ms (goal <= 150)\n", median(first));
    std::printf("reload and paint:     median %.2f ms (goal <= 50)\n", median(reload));
    std::printf("resident memory added by a window with its grid: %ld KiB\n", added);
    return 0;
}
