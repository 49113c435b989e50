// The ring journal window: a day's entries in time order with misses marked, the empty day, the
// day asked for when the user picks one (and not when the program shows one), the columns whole
// at the window's first size, and the copy as HTML and as plain text.

#include "windows/journal_window.h"

#include "support/journal_entries.h"
#include "windows/clipboard.h"

#include <QClipboard>
#include <QDateEdit>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

using namespace kk;

namespace {

const QDate kDay(2026, 12, 16);

JournalEntry entry(int secs, RingKind due, int lesson, RingOutcome outcome, int lateMs = -1, const QString &detail = {})
{
    return kk::testing::boundaryEntry(kDay, secs, due, lesson, outcome, lateMs, QStringLiteral("<begin>.mp3"), detail);
}

constexpr int at(int h, int m, int s = 0)
{
    return h * 3600 + m * 60 + s;
}

// A day as the journal writes it, each line when it was settled: a step of the clock at 9:26 and
// the bell it passed written after it, a late answer for 8:30 after the 9:15 bell, a stop dated
// by the computer's clock a minute ahead (an earlier version's line), and a start at 11:40 with
// the bells it found missed since the stop after it.
QList<JournalEntry> dayAsWritten()
{
    using kk::testing::eventEntry;
    const QString gap = QStringLiteral("программа не работала с 9:40 до 11:40");
    return {
        eventEntry(kDay, at(7, 55), JournalEvent::Started),
        entry(at(9, 15), RingKind::Break, 2, RingOutcome::Rang, 5),
        entry(at(8, 30), RingKind::Begin, 1, RingOutcome::Rang, 3),
        eventEntry(kDay, at(9, 26), JournalEvent::ClockStep, 360),
        entry(at(9, 25), RingKind::Begin, 2, RingOutcome::ClockStepped, -1, QStringLiteral("с 9:20 до 9:26")),
        eventEntry(kDay, at(9, 41), JournalEvent::Stopped, 0, JournalTime::Computer),
        eventEntry(kDay, at(11, 40), JournalEvent::Started),
        entry(at(10, 10), RingKind::Break, 3, RingOutcome::NotRunning, -1, gap),
        entry(at(11, 35), RingKind::Begin, 5, RingOutcome::NotRunning, -1, gap),
        entry(at(11, 40), RingKind::Break, 5, RingOutcome::FileUnreadable, -1, QStringLiteral("нет файла")),
    };
}

// The school's clock is a minute behind the computer's.
constexpr qint64 kOffsetSecs = 60;

} // namespace

class JournalWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsTheDayWithMissesMarked()
    {
        JournalWindow window;
        const QList<JournalEntry> entries = {
            entry(8 * 3600 + 30 * 60, RingKind::Begin, 1, RingOutcome::Rang, 3),
            entry(9 * 3600 + 15 * 60, RingKind::Break, 2, RingOutcome::NoOutput),
            entry(13 * 3600, RingKind::End, 0, RingOutcome::SwitchedOff),
        };
        window.showDay(kDay, entries);
        window.show();
        QCOMPARE(window.rows(), 3);
        QCOMPARE(window.cellText(0, 0), QStringLiteral("8:30"));
        QCOMPARE(window.cellText(0, 1), QStringLiteral("Начало 1 урока"));
        QCOMPARE(window.cellText(0, 2), QStringLiteral("прозвенел, опоздание 3 мс"));
        QCOMPARE(window.cellText(1, 2), QStringLiteral("не прозвенел: нет вывода звука"));
        QCOMPARE(window.cellText(1, 3), QStringLiteral("<begin>.mp3"));
        const bool marked[] = {false, true, false};  // switched off is what the school asked for
        for (int row = 0; row < 3; ++row)
            QCOMPARE(window.rowMarkedAsMiss(row), marked[row]);
        QVERIFY(window.findChild<QTableWidget *>(QStringLiteral("journalTable"))->isVisible());
        QVERIFY(!window.findChild<QLabel *>(QStringLiteral("journalEmpty"))->isVisible());

        window.showDay(kDay.addDays(-1), {});
        QCOMPARE(window.rows(), 0);
        QVERIFY(window.findChild<QLabel *>(QStringLiteral("journalEmpty"))->isVisible());
        QVERIFY(!window.findChild<QTableWidget *>(QStringLiteral("journalTable"))->isVisible());
    }

    // Read top to bottom, the day goes forward: each line at its time by the school's clock, a step
    // of the clock at its own time with where the clock went, lines of equal time as written.
    void readsTheDayInTimeOrder()
    {
        JournalWindow window;
        window.showDay(kDay, dayAsWritten(), kOffsetSecs);
        const struct
        {
            const char *time;
            const char *what;
            const char *outcome;
        } expected[] = {
            {"7:55", "Программа запущена", ""},
            {"8:30", "Начало 1 урока", "прозвенел, опоздание 3 мс"},
            {"9:15", "Перемена перед 2 уроком", "прозвенел, опоздание 5 мс"},
            {"9:25", "Начало 2 урока", "не прозвенел: часы переведены через это время (с 9:20 до 9:26)"},
            {"9:26", "Часы переведены", "вперед на 6 мин: 9:20:00 → 9:26:00"},
            {"9:40", "Программа закрыта", ""},
            {"10:10", "Перемена перед 3 уроком", "пропущено: программа не работала с 9:40 до 11:40"},
            {"11:35", "Начало 5 урока", "пропущено: программа не работала с 9:40 до 11:40"},
            {"11:40", "Программа запущена", ""},
            {"11:40", "Перемена перед 5 уроком", "не прозвенел: файл не читается (нет файла)"},
        };
        QCOMPARE(window.rows(), int(std::size(expected)));
        for (int row = 0; row < window.rows(); ++row) {
            QCOMPARE(window.cellText(row, 0), QString::fromUtf8(expected[row].time));
            QCOMPARE(window.cellText(row, 1), QString::fromUtf8(expected[row].what));
            QCOMPARE(window.cellText(row, 2), QString::fromUtf8(expected[row].outcome));
        }
    }

    // At the size the window opens with, every column lies within it and no text but a file name
    // is cut; the window stays on its screen (any screen wider than the whole texts themselves).
    void theColumnsFitAtTheFirstSize()
    {
        JournalWindow window;
        QList<JournalEntry> entries = dayAsWritten();
        entries.last().file = QStringLiteral("vnimanie_urok_nachinaetsya_prigotovtes_k_uroku_pozhaluysta.mp3");
        window.showDay(kDay, entries, kOffsetSecs);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect screen = window.screen()->availableGeometry();
        QVERIFY2(screen.contains(window.geometry()), qPrintable(QStringLiteral("%1x%2").arg(window.width()).arg(window.height())));
        auto *table = window.findChild<QTableWidget *>(QStringLiteral("journalTable"));
        QVERIFY(!table->horizontalScrollBar()->isVisible());
        QVERIFY(table->horizontalHeader()->length() <= table->viewport()->width());
        const QFontMetrics metrics(table->font());
        for (int column = 0; column < 3; ++column) {
            for (int row = 0; row < window.rows(); ++row) {
                const QString text = window.cellText(row, column);
                QVERIFY2(metrics.horizontalAdvance(text) < table->columnWidth(column), qPrintable(text));
            }
        }
    }

    // Made as small as its frame allows, the window keeps every column inside it, the time, what
    // was due and the outcome whole, and the header with a row to read.
    void leastSizeKeepsTheColumnsInside()
    {
        JournalWindow window;
        window.showDay(kDay, dayAsWritten(), kOffsetSecs);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.resize(1, 1);
        QCoreApplication::processEvents();
        QCOMPARE(window.size(), window.minimumSize());
        auto *table = window.findChild<QTableWidget *>(QStringLiteral("journalTable"));
        QVERIFY2(table->horizontalHeader()->length() <= table->viewport()->width(),
                 qPrintable(QStringLiteral("%1 px of columns in %2").arg(table->horizontalHeader()->length()).arg(table->viewport()->width())));
        QVERIFY(table->viewport()->height() >= table->rowHeight(0));
        const QFontMetrics metrics(table->font());
        for (int column = 0; column < 3; ++column) {
            for (int row = 0; row < window.rows(); ++row) {
                const QString text = window.cellText(row, column);
                QVERIFY2(metrics.horizontalAdvance(text) < table->columnWidth(column), qPrintable(text));
            }
        }
        QVERIFY(table->columnWidth(3) >= table->horizontalHeader()->sectionSizeHint(3));
    }

    void asksForTheDayTheUserPicks()
    {
        JournalWindow window;
        QSignalSpy wanted(&window, &JournalWindow::dayWanted);
        window.showDay(kDay, {});
        QCOMPARE(wanted.count(), 0);
        QCOMPARE(window.date(), kDay);
        window.findChild<QDateEdit *>(QStringLiteral("journalDate"))->setDate(kDay.addDays(-2));
        QCOMPARE(wanted.count(), 1);
        QCOMPARE(wanted.first().first().toDate(), kDay.addDays(-2));
    }

    // Office programs take the table with its grid, a chat or a text editor one line a row with
    // tabs between the columns; both in the order the window shows.
    void copiesTheTableAsHtmlAndAsText()
    {
        JournalWindow window;
        window.showDay(kDay, dayAsWritten(), kOffsetSecs);
        QGuiApplication::clipboard()->clear();
        window.findChild<QPushButton *>(QStringLiteral("journalCopy"))->click();
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        const QList<JournalEntry> shown = inTimeOrder(dayAsWritten(), kOffsetSecs);
        const QString html = QString::fromUtf8(data->data(QStringLiteral("text/html")));
        QCOMPARE(html, journalTableHtml(kDay, shown));
        QVERIFY(html.contains(QStringLiteral("<td>&lt;begin&gt;.mp3</td>")));
        QVERIFY(html.contains(QStringLiteral("<b>не прозвенел: файл не читается (нет файла)</b>")));
        QVERIFY(html.startsWith(QStringLiteral("<p>Журнал звонков за 16.12.2026</p>")));
        QVERIFY(data->hasFormat(QString::fromLatin1(kHtmlRecordMimeType)));

        QVERIFY(data->hasText());
        const QStringList lines = data->text().split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2 + window.rows());
        QCOMPARE(lines[0], QStringLiteral("Журнал звонков за 16.12.2026"));
        QCOMPARE(lines[1], QStringLiteral("Время\tЧто\tФайл\tИтог"));
        for (int row = 0; row < window.rows(); ++row) {
            const QStringList cells = lines[2 + row].split(u'\t');
            QCOMPARE(cells.size(), 4);
            QCOMPARE(cells[0], window.cellText(row, 0));
            QCOMPARE(cells[1], window.cellText(row, 1));
            QCOMPARE(cells[2], window.cellText(row, 3));
            QCOMPARE(cells[3], window.cellText(row, 2));
        }
        QCOMPARE(lines.last(), QStringLiteral("11:40\tПеремена перед 5 уроком\t<begin>.mp3\tне прозвенел: файл не читается (нет файла)"));
    }
};

QTEST_MAIN(JournalWindowTest)
#include "test_journal_window.moc"
