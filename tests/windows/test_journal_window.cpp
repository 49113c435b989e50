// The ring journal window: a day's entries with misses marked, the empty day, the day asked for
// when the user picks one (and not when the program shows one), and the copy as HTML.

#include "windows/journal_window.h"

#include "support/journal_entries.h"

#include <QClipboard>
#include <QDateEdit>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

using namespace kk;

namespace {

const QDate kDay(2026, 12, 16);

JournalEntry entry(int secs, RingKind due, int lesson, RingOutcome outcome, int lateMs = -1)
{
    return kk::testing::boundaryEntry(kDay, secs, due, lesson, outcome, lateMs, QStringLiteral("<begin>.mp3"));
}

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

    void copiesTheTableAsHtml()
    {
        JournalWindow window;
        const QList<JournalEntry> entries = {entry(8 * 3600, RingKind::Begin, 1, RingOutcome::FileUnreadable)};
        window.showDay(kDay, entries);
        QGuiApplication::clipboard()->clear();
        window.findChild<QPushButton *>(QStringLiteral("journalCopy"))->click();
        const QString html = QString::fromUtf8(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/html")));
        QCOMPARE(html, journalTableHtml(kDay, entries));
        QVERIFY(html.contains(QStringLiteral("<td>&lt;begin&gt;.mp3</td>")));
        QVERIFY(html.contains(QStringLiteral("<b>не прозвенел: файл не читается</b>")));
        QVERIFY(html.startsWith(QStringLiteral("<p>Журнал звонков за 16.12.2026</p>")));
    }
};

QTEST_MAIN(JournalWindowTest)
#include "test_journal_window.moc"
