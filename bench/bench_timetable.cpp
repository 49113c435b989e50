// Times a day of 40 classes × 10 lessons from the file's text to the painted timetable window:
// the first load into a new window and a reload into the same one, median of 20 each, and
// prints the resident memory the window and its grid add. Goals: reload ≤ 50 ms, first ≤ 150 ms.
// Beside them, as the peer, it times the same day as one frame and two labels per cell, the other
// way to build the grid. A missed goal exits 1.
// Usage: bench_timetable   (offscreen unless QT_QPA_PLATFORM says otherwise)

#include "core/clock.h"
#include "windows/timetable_window.h"

#include "timetable/grid_geometry.h"
#include "timetable/timetable.h"
#include "bench_judge.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QLabel>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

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
// From the file's text, as it arrives from the server, to the window painted.
double loadAndPaint(kk::TimetableWindow &window, const QString &body)
{
    QElapsedTimer t;
    t.start();
    window.showTimetableDay(QDate::currentDate(), kk::readTimetable(body).timetable);
    (void)window.grab();
    return double(t.nsecsElapsed()) / 1e6;
}

// The grid as widgets: a frame per cell with its labels, made once and then refilled.
class WidgetGrid
{
public:
    explicit WidgetGrid(const kk::Timetable &day)
    {
        m_host.resize(2300, 420);
        const kk::GridGeometry geometry{55};
        for (int i = 0; i <= day.lessonCount; ++i) {
            for (int j = 0; j <= day.classCount; ++j) {
                auto *frame = new QFrame(&m_host);
                frame->setGeometry(geometry.cell(i, j));
                frame->setStyleSheet(QStringLiteral("background: white; border: 1px solid #0061B0;"));
                auto *subject = new QLabel(frame);
                subject->setGeometry(0, 0, 55, 18);
                subject->setAlignment(Qt::AlignCenter);
                m_labels.push_back(subject);
                if (i > 0 && j > 0) {
                    auto *room = new QLabel(frame);
                    room->setGeometry(0, 18, 55, 18);
                    room->setAlignment(Qt::AlignCenter);
                    m_labels.push_back(room);
                }
            }
        }
        m_host.show();
    }

    double fill(const kk::Timetable &day)
    {
        QElapsedTimer t;
        t.start();
        std::size_t k = 0;
        for (int i = 0; i <= day.lessonCount; ++i) {
            for (int j = 0; j <= day.classCount; ++j) {
                if (i == 0 || j == 0) {
                    m_labels[k++]->setText(i == 0 ? (j == 0 ? QStringLiteral("№") : day.classNames[j - 1]) : QString::number(i));
                } else {
                    m_labels[k++]->setText(day.cell(i, j).subject);
                    m_labels[k++]->setText(day.cell(i, j).room);
                }
            }
        }
        (void)m_host.grab();
        return double(t.nsecsElapsed()) / 1e6;
    }

private:
    QWidget m_host;
    std::vector<QLabel *> m_labels;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    struct
    {
        QString body;
    } source{bigDay()};
    kk::SystemClock clock;

    // Warm up fonts and styles, so that the first load measures the window, not Qt's start.
    {
        kk::TimetableWindow warm;
        warm.setClock(&clock);
        loadAndPaint(warm, source.body);
    }

    std::vector<double> first;
    std::vector<double> reload;
    long added = 0;
    for (int run = 0; run < 20; ++run) {
        const long before = residentKiB();
        auto window = std::make_unique<kk::TimetableWindow>();
        window->setClock(&clock);
        first.push_back(loadAndPaint(*window, source.body));
        if (run == 0)  // later windows reuse the memory freed by the ones before
            added = residentKiB() - before;
        reload.push_back(loadAndPaint(*window, source.body));
    }

    const kk::Timetable day = kk::readTimetable(source.body).timetable;
    std::vector<double> widgetFirst;
    std::vector<double> widgetReload;
    long widgetAdded = 0;
    for (int run = 0; run < 20; ++run) {
        const long before = residentKiB();
        QElapsedTimer t;
        t.start();
        auto grid = std::make_unique<WidgetGrid>(day);
        const double made = double(t.nsecsElapsed()) / 1e6;
        widgetFirst.push_back(made + grid->fill(day));
        if (run == 0)
            widgetAdded = residentKiB() - before;
        widgetReload.push_back(grid->fill(day));
    }
    std::printf("day: 40 classes x 10 lessons, %lld characters\n", qlonglong(source.body.size()));
    std::printf("resident memory added by a window with its grid: %ld KiB; by the grid as widgets: %ld KiB\n", added,
                widgetAdded);
    kk::bench::Judge judge;
    judge.judgeAtMost("first load and paint, median of 20", median(first), 150, "ms",
                      kk::bench::Peer{"grid as widgets, made and filled", median(widgetFirst)});
    judge.judgeAtMost("reload and paint, median of 20", median(reload), 50, "ms",
                      kk::bench::Peer{"grid as widgets, refilled", median(widgetReload)});
    return judge.finish();
}
