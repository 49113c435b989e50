// The calendar page: the entries it lists by date (the district's not deletable), an entry added
// through its form reaching the school's file, the columns' split against a long note, and the
// preview of a date's bells and why.

#include "windows/calendar_page.h"

#include "core/program_folder.h"
#include "core/text_file.h"
#include "schemes/day_planner.h"
#include "schemes/scheme_list.h"
#include "schemes/school_calendar.h"
#include "support/program_fixture.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTableWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace kk;

namespace {

// Creates the missing folders on the way, then replaces the whole file with the text in the
// encoding these files use. A failed QVERIFY marks the test as failed but returns only from this
// helper, so the caller runs on.
void writeText(const QString &path, const QString &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(encode1251(text));
}

// Wednesday: two lessons and a break; every other day empty.
ClockTable wednesday()
{
    ClockTable t;
    // The row is the lesson, and columns 7 to 9 hold Wednesday's start, end and following break:
    // the 10 is the minutes from 9:15 to 9:25, where the next lesson starts.
    t(1, 7) = QStringLiteral("8:30");
    t(1, 8) = QStringLiteral("9:15");
    t(1, 9) = QStringLiteral("10");
    // The last lesson of the day has no break after it, so column 9 of this row stays unset.
    t(2, 7) = QStringLiteral("9:25");
    t(2, 8) = QStringLiteral("10:10");
    return t;
}

} // namespace

// The tests share one temporary folder and differ in what they put in it; each builds its own
// calendar, scheme list, planner and page over the two subfolders, and checks both what the page
// shows and, where it edits, the file left behind.
class CalendarPageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function, so every test starts from one district entry
    // and one entry of the school's own.
    void init()
    {
        QVERIFY(dir.isValid());
        own = dir.filePath(QStringLiteral("local"));
        district = dir.filePath(QStringLiteral("server"));
        // Takes away the entries, scheme list and scheme files an earlier test wrote; the
        // district's file needs no such step, as it is simply written over.
        QDir(own).removeRecursively();
        writeText(calendarPath(district), QStringLiteral("28.12.2026-11.01.2027; нет звонков; Каникулы\r\n"));
        writeText(calendarPath(own), QStringLiteral("19.12.2026; как среда\r\n"));
    }

    void listsEntriesAndAddsThroughTheForm()
    {
        SchoolCalendar calendar(own, district);
        calendar.setDistrictShown(true);
        calendar.load();
        SchemeList schemes{ProgramFolder(dir.path())};
        DayPlanner planner(calendar, schemes);
        // Answers with the same table for any scheme name, since this test looks at the list and
        // the form and not at the preview.
        CalendarPage page(calendar, planner, [](const QString &) { return std::optional<ClockTable>(wednesday()); });
        page.setSchemes({QStringLiteral("Основное"), QStringLiteral("Короткий")}, QStringLiteral("Основное"), false);
        page.show();
        // By date, though the district's entry is read first.
        QCOMPARE(page.entryTexts(), (QStringList{QStringLiteral("19.12.2026: как среда"),
                                                 QStringLiteral("28.12.2026 – 11.01.2027: нет звонков (Каникулы) — с сервера")}));

        auto *table = page.findChild<QTableWidget *>(QStringLiteral("calendarEntries"));
        auto *remove = page.findChild<QPushButton *>(QStringLiteral("calendarRemove"));
        // Row 1 is the district's holiday, because the rows follow the dates and 28.12 comes after
        // 19.12.
        table->setCurrentCell(1, 0);
        QVERIFY(!remove->isEnabled());  // the district's entry
        table->setCurrentCell(0, 0);
        QVERIFY(remove->isEnabled());

        page.findChild<QDateEdit *>(QStringLiteral("calendarFirst"))->setDate(QDate(2027, 3, 5));
        QCOMPARE(page.findChild<QDateEdit *>(QStringLiteral("calendarLast"))->date(), QDate(2027, 3, 5));  // follows
        // The third kind names a scheme, so the form hides the note and the scheme box supplies
        // the rest of the entry.
        page.findChild<QComboBox *>(QStringLiteral("calendarKind"))->setCurrentIndex(2);
        QVERIFY(!page.findChild<QLineEdit *>(QStringLiteral("calendarNote"))->isVisible());
        // Picks the second of the names given to setSchemes, «Короткий».
        page.findChild<QComboBox *>(QStringLiteral("calendarScheme"))->setCurrentIndex(1);
        page.findChild<QPushButton *>(QStringLiteral("calendarAdd"))->click();
        QCOMPARE(page.entryTexts().last(), QStringLiteral("05.03.2027: по схеме «Короткий»"));
        // Reads the file back from disk: it holds the entry from init and the new one, while the
        // district's entry stays out of it though the page lists all three.
        const CalendarFile written = readCalendarFile(calendarPath(own));
        QCOMPARE(written.entries.size(), 2);
        QCOMPARE(written.entries[1].scheme, QStringLiteral("Короткий"));

        // A refused entry is said, and nothing is added.
        QSignalSpy said(&page, &CalendarPage::userMessage);
        page.findChild<QComboBox *>(QStringLiteral("calendarKind"))->setCurrentIndex(0);
        // The emoji has no code in Windows-1251, so this note could not be stored as typed.
        page.findChild<QLineEdit *>(QStringLiteral("calendarNote"))->setText(QStringLiteral("Праздник 🎉"));
        page.findChild<QPushButton *>(QStringLiteral("calendarAdd"))->click();
        QCOMPARE(said.count(), 1);
        QCOMPARE(page.entryTexts().size(), 3);
    }

    // An entry added last but dated first is listed first, and «Удалить» on its row deletes it
    // and no other; a note too long for «Что» leaves the dates where they are and is whole in the
    // row's tool tip.
    void theTableShowsByDateAndKeepsItsColumns()
    {
        SchoolCalendar calendar(own, district);
        calendar.setDistrictShown(true);
        calendar.load();
        SchemeList schemes{ProgramFolder(dir.path())};
        DayPlanner planner(calendar, schemes);
        CalendarPage page(calendar, planner, {});
        page.resize(800, 500);
        page.show();
        // The widths noted below are compared after the entry is added, so they are taken only
        // once the window is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *table = page.findChild<QTableWidget *>(QStringLiteral("calendarEntries"));
        const int datesWidth = table->columnWidth(0);
        const int whatWidth = table->columnWidth(1);

        const QString longNote = QStringLiteral("Праздничный концерт для родителей, ").repeated(2) + QStringLiteral("репетиция");
        page.findChild<QDateEdit *>(QStringLiteral("calendarFirst"))->setDate(QDate(2026, 12, 1));
        page.findChild<QDateEdit *>(QStringLiteral("calendarLast"))->setDate(QDate(2026, 12, 1));
        page.findChild<QLineEdit *>(QStringLiteral("calendarNote"))->setText(longNote);
        page.findChild<QPushButton *>(QStringLiteral("calendarAdd"))->click();
        const QString added = QStringLiteral("01.12.2026: нет звонков (%1)").arg(longNote);
        QCOMPARE(page.entryTexts().first(), added);
        QCOMPARE(table->columnWidth(0), datesWidth);
        QCOMPARE(table->columnWidth(1), whatWidth);
        // The cell keeps the full text, and measured in the table's font it is wider than the
        // column.
        QVERIFY(table->fontMetrics().horizontalAdvance(table->item(0, 1)->text()) > whatWidth);  // so it is shortened
        QCOMPARE(table->item(0, 1)->toolTip(), added);
        QCOMPARE(table->item(0, 0)->toolTip(), added);

        // Row 0 is the entry just added, though it was added after the one for 19.12; a removal
        // that went by the order of adding would delete the wrong one.
        table->setCurrentCell(0, 1);
        page.findChild<QPushButton *>(QStringLiteral("calendarRemove"))->click();
        QCOMPARE(page.entryTexts(), (QStringList{QStringLiteral("19.12.2026: как среда"),
                                                 QStringLiteral("28.12.2026 – 11.01.2027: нет звонков (Каникулы) — с сервера")}));
        const CalendarFile written = readCalendarFile(calendarPath(own));
        QCOMPARE(written.entries.size(), 1);
        QCOMPARE(written.entries[0].first, QDate(2026, 12, 19));
    }

    // The preview shows what the bells will ring, by the same plan: a scheme the calendar names
    // rings its own table, and one whose file cannot be read gives the active scheme's weekday.
    void previewsADaysBellsAndWhy()
    {
        writeText(calendarPath(own), QStringLiteral("19.12.2026; как среда\r\n"
                                                    "21.12.2026; схема; Короткий\r\n"
                                                    "23.12.2026; схема; Экзамен\r\n"));
        QDir().mkpath(own);
        // The list names three schemes, but only «Короткий» gets a file here, which leaves
        // «Экзамен» listed and unreadable.
        writeFileAtomic(schemeListPath(own), kk::testing::schemeListBytes({QStringLiteral("Основное"), QStringLiteral("Короткий"),
                                                                          QStringLiteral("Экзамен")}));
        // Gives a single Monday lesson from 8:00 to 9:15, and 21.12.2026, the day that names this
        // scheme, is a Monday.
        writeFileAtomic(schemeFilePath(own, QStringLiteral("Короткий")), encode1251(kk::testing::mondayScheme(QStringLiteral("8:00"))));
        SchemeList schemes{ProgramFolder(dir.path())};
        schemes.load();
        SchoolCalendar calendar(own, district);
        calendar.setDistrictShown(true);
        calendar.load();
        DayPlanner planner(calendar, schemes);
        // Knows the active scheme only, so the 8:00 lesson expected for «Короткий» cannot come
        // from here and has to be read from its file.
        CalendarPage page(calendar, planner, [](const QString &name) {
            return name == QStringLiteral("Основное") ? std::optional<ClockTable>(wednesday()) : std::nullopt;
        });
        page.setSchemes(schemes.names(), QStringLiteral("Основное"), false);
        const QString wednesdayBells = QStringLiteral("1 урок: 8:30 – 9:15\n2 урок: 9:25 – 10:10");
        const struct {
            QDate date;
            QString why;
            // Empty on a day without bells, unlike a day that follows a scheme but has no lessons,
            // which says so in words.
            QString bells;
        } cases[] = {
            {QDate(2026, 12, 16), QStringLiteral("среда 16.12.2026: по схеме «Основное»"), wednesdayBells},
            {QDate(2026, 12, 17), QStringLiteral("четверг 17.12.2026: по схеме «Основное»"), QStringLiteral("В этот день уроков нет")},
            // A Saturday worked as Wednesday.
            {QDate(2026, 12, 19), QStringLiteral("суббота 19.12.2026: как среда, по схеме «Основное»"), wednesdayBells},
            {QDate(2026, 12, 21), QStringLiteral("понедельник 21.12.2026: по схеме «Короткий»"), QStringLiteral("1 урок: 8:00 – 9:15")},
            // «Экзамен» has no file.
            {QDate(2026, 12, 23), QStringLiteral("среда 23.12.2026: по схеме «Основное»"), wednesdayBells},
            {QDate(2027, 1, 11), QStringLiteral("понедельник 11.01.2027: нет звонков (Каникулы)"), QString()},
        };
        // A failed comparison returns from the test, so the cases after it are not tried.
        for (const auto &c : cases) {
            page.setPreviewDate(c.date);
            QCOMPARE(page.previewWhy(), c.why);
            QCOMPARE(page.previewBells(), c.bells);
        }
    }

private:
    // One test object serves all the test functions, so this folder lives through the whole run
    // and is deleted with the object.
    QTemporaryDir dir;
    QString own;
    QString district;
};

// Supplies main with the application object that widgets need. The include after it brings in the
// code moc makes for the Q_OBJECT class, which is needed because the class is declared in a source
// file and not in a header.
QTEST_MAIN(CalendarPageTest)
#include "test_calendar_page.moc"
