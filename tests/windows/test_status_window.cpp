// The status window shows what the bell clock's tick computes, and asks for rings on transitions.

#include "bells/ring_kind.h"
#include "bells/sound.h"
#include "core/clock.h"
#include "core/shared_state.h"
#include "core/text_file.h"
#include "windows/forms.h"
#include "windows/guarded.h"
#include "windows/tform1.h"
#include "windows/tform2.h"
#include "windows/tform3.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace kk;

namespace {

// A Monday and a Sunday of the same week.
const QDate kMonday(2026, 12, 14);
// The scheme below has lessons on Monday alone, so this date gives a day without any.
const QDate kSunday(2026, 12, 20);

// Monday: lesson 1 8:30-9:15, break 10, lesson 2 9:25-10:10 (last). Other days empty.
QByteArray mondayScheme()
{
    // Ten rows of 42 fields, with a colon after every field, the last one included. The first six
    // fields of a row are Monday's: start hour and minute, end hour and minute, lesson length, and
    // the break that follows. Row 1 ends at 9:15 with a break of 10, which leads to row 2's start
    // at 9:25. Row 2 has a blank break because no lesson follows it.
    QString text;
    for (int row = 1; row <= 10; ++row) {
        QStringList monday;
        if (row == 1)
            monday = {QStringLiteral("8"), QStringLiteral("30"), QStringLiteral("9"), QStringLiteral("15"),
                      QStringLiteral("45"), QStringLiteral("10")};
        else if (row == 2)
            monday = {QStringLiteral("9"), QStringLiteral("25"), QStringLiteral("10"), QStringLiteral("10"),
                      QStringLiteral("45"), QStringLiteral(" ")};
        else
            monday = QStringList(6, QStringLiteral(" "));
        QString line;
        for (const QString &f : monday)
            line += f + QLatin1Char(':');
        line += QStringLiteral(" :").repeated(36);
        text += line + QStringLiteral("\r\n");
    }
    return encode1251(text);
}

} // namespace

// Drives the status window through real scheme files and a clock set by hand. The windows find
// each other and their folder through globals (Form1, Form2, Form3, adr, dir_spis), so init resets
// that state and builds the forms in a fixed order, and cleanup takes them down again. A typical
// test writes the list and scheme files, calls LoadSpisok on the settings form, sets the clock,
// and calls Soob for one tick. It then reads the labels or counts the ringRequested signals.
class StatusWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The globals are cleared first, so that nothing from the last test remains. Form1 is set
    // before the other two forms are built, and adr and dir_spis are set after the first form's
    // constructor, which would otherwise overwrite the folder.
    void init()
    {
        resetSharedState();
        setGuardedErrorsQuiet(true);
        QVERIFY(m_dir.isValid());
        QDir(m_dir.path()).mkpath(QStringLiteral("local"));
        m_clock.set(QDateTime(kMonday, QTime(9, 2, 30)));
        Form1 = m_form1 = new TForm1(m_clock);
        adr = m_dir.path();  // the window takes the current folder; the test's own folder instead
        dir_spis = QStringLiteral("local");
        Form2 = m_form2 = new TForm2;
        Form3 = m_form3 = new TForm3;
    }

    // The globals are set to null once the forms are gone, so that they do not point at deleted
    // windows. The folder m_dir serves all the tests, so the local folder is emptied here;
    // otherwise the case without a list file would find the list of an earlier test.
    void cleanup()
    {
        delete m_form3;
        delete m_form2;
        delete m_form1;
        Form1 = nullptr;
        Form2 = nullptr;
        Form3 = nullptr;
        QDir(m_dir.path() + QStringLiteral("/local")).removeRecursively();
    }

    // Neither LoadSpisok nor Soob has run here, so the label still holds its built-in text.
    void showsDesignTextUntilTheFirstTick()
    {
        QCOMPARE(m_form1->Label1->text(), QStringLiteral("Перейдите в настройки"));
        QCOMPARE(m_form1->windowTitle(), QStringLiteral("Время"));
        QCOMPARE(m_form1->size(), QSize(302, 40));
        QVERIFY(m_form1->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(m_form1->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(m_form1->Label1->font().bold());
    }

    void showsTheTickText_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("label");
        const QString name = QStringLiteral("Основное расписание");
        // At 9:02:30 there are 12 and a half minutes left until 9:15, and the text says 13: a
        // begun minute counts as a whole one.
        QTest::newRow("lesson") << QDateTime(kMonday, QTime(9, 2, 30))
                                << name + QStringLiteral("\nИдет 1 урок до 9:15. До конца 13 мин.");
        // From 9:24:20 to 9:25 is 40 seconds, and the expected text says 41, one more than the
        // plain difference.
        QTest::newRow("break") << QDateTime(kMonday, QTime(9, 24, 20))
                               << name + QStringLiteral("\nПеремена. 2 урок через 41 с. в 9:25");
        // 14 and a half minutes before 8:30 are shown as 15. Much earlier in the day, as in the
        // next row, the list file's own text for before the lessons appears instead of a
        // countdown.
        QTest::newRow("before, near") << QDateTime(kMonday, QTime(8, 15, 30))
                                      << name + QStringLiteral("\nУроки начнутся через 15 мин. в 8:30");
        QTest::newRow("before, far") << QDateTime(kMonday, QTime(6, 0, 0))
                                     << name + QStringLiteral("\nСкоро каникулы");
        QTest::newRow("after") << QDateTime(kMonday, QTime(11, 0, 0)) << name + QStringLiteral("\nВсё на сегодня");
        QTest::newRow("no lessons today") << QDateTime(kSunday, QTime(10, 0, 0))
                                          << name + QStringLiteral("\nСписок звонков пуст");
    }

    // The list and the scheme must be written before LoadSpisok reads them. Loading starts the
    // timer, but the test calls Soob itself, so that the tick falls at exactly the time of the
    // row.
    void showsTheTickText()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, label);
        writeList({QStringLiteral("Основное расписание")}, QStringLiteral("Всё на сегодня"),
                  QStringLiteral("Скоро каникулы"));
        writeFileAtomic(m_dir.path() + QStringLiteral("/local/Основное расписание.ini"), mondayScheme());
        m_form3->LoadSpisok();
        QVERIFY(m_form1->Timer2.isActive());
        m_clock.set(now);
        m_form1->Soob();
        QCOMPARE(m_form1->Label1->text(), label);
        // statusText keeps \r\n between the lines, while the label uses \n.
        QCOMPARE(m_form1->statusText(), QString(label).replace(QLatin1Char('\n'), QLatin1String("\r\n")));
        if (!label.endsWith(QStringLiteral("Список звонков пуст")))
            QCOMPARE(m_form2->Label3->text(), label);
        QVERIFY(m_form2->plateAvailable());
    }

    // The count in each step is the total so far, not the rings of that step. A ring belongs to
    // the tick that enters a new state: 9:15:00 raises the total to 1, and 9:15:01, still in the
    // break, leaves it there. The first tick after a load takes over the current state without
    // ringing, so the steps must start before the first change.
    void ringsOnTransitionsOnly()
    {
        writeList({QStringLiteral("Основное расписание")}, QString(), QString());
        writeFileAtomic(m_dir.path() + QStringLiteral("/local/Основное расписание.ini"), mondayScheme());
        m_form3->LoadSpisok();
        QSignalSpy rings(m_form1, &TForm1::ringRequested);

        const struct {
            QTime at;
            int rings;
        } steps[] = {
            {QTime(9, 14, 58), 0},  // adopted silently after the load
            {QTime(9, 14, 59), 0},
            {QTime(9, 15, 0), 1},   // break begins
            {QTime(9, 15, 1), 1},
            {QTime(9, 25, 0), 2},   // lesson 2 begins
            {QTime(10, 10, 0), 3},  // the day is over
            {QTime(10, 10, 1), 3},
        };
        for (const auto &step : steps) {
            m_clock.set(QDateTime(kMonday, step.at));
            m_form1->Soob();
            QCOMPARE(rings.size(), step.rings);
        }
        // The first index picks the signal, the second its first argument. The end of the last
        // lesson rings as End and not as the start of another break.
        QCOMPARE(rings.at(0).at(0).value<RingKind>(), RingKind::Peremena);
        QCOMPARE(rings.at(1).at(0).value<RingKind>(), RingKind::Begin);
        QCOMPARE(rings.at(2).at(0).value<RingKind>(), RingKind::End);
    }

    // Two minutes before the bell there must be no player yet; 20 seconds before it the player
    // must exist with the break's file loaded. The moment of loading lies somewhere between, and
    // the test does not fix it more closely. At 9:15:00 the same file must still be loaded and
    // must start to play.
    void loadsTheComingBellEarlyAndRingsIt()
    {
        writeList({QStringLiteral("Основное расписание")}, QString(), QString());
        writeFileAtomic(m_dir.path() + QStringLiteral("/local/Основное расписание.ini"), mondayScheme());
        QDir(m_dir.path()).mkpath(QStringLiteral("sound/2"));
        const QString bell = m_dir.path() + QStringLiteral("/sound/2/peremena.mp3");
        // QFile::copy does not overwrite, and cleanup leaves the sound folder alone, so a second
        // test that copies to this path would fail here.
        QVERIFY(QFile::copy(QStringLiteral(KK_PROGRAM_TEMPLATE "/sound/2/peremena.mp3"), bell));
        m_form3->LoadSpisok();
        m_form3->CheckBox1->setChecked(true);
        m_form3->sRadioButton4->setChecked(true);  // bell mode: the file is known in advance

        m_clock.set(QDateTime(kMonday, QTime(9, 13, 0)));  // two minutes before the break
        m_form1->Soob();
        QVERIFY(!m_form1->MediaPlayer1);  // no player until a bell draws near
        m_clock.set(QDateTime(kMonday, QTime(9, 14, 40)));
        m_form1->Soob();
        QVERIFY(m_form1->MediaPlayer1);
        QCOMPARE(m_form1->MediaPlayer1->currentPath(), bell);

        // The spy can be made only now, because the player did not exist before the tick at
        // 9:14:40. It must be in place before the ringing tick, or the signal could be missed.
        QSignalSpy started(m_form1->MediaPlayer1, &RingPlayer::started);
        m_clock.set(QDateTime(kMonday, QTime(9, 15, 0)));
        m_form1->Soob();
        QCOMPARE(m_form1->MediaPlayer1->currentPath(), bell);
        // Playback starts asynchronously; wait runs the event loop for up to ten seconds until the
        // signal comes.
        QVERIFY(started.wait(10000));
    }

    // With CheckBox6 on, the end of one scheme's day moves on to the next scheme in the list.
    void playsSchemesInOrderAfterTheDay()
    {
        writeList({QStringLiteral("Основное расписание"), QStringLiteral("Второе")}, QString(), QString());
        writeFileAtomic(m_dir.path() + QStringLiteral("/local/Основное расписание.ini"), mondayScheme());
        writeFileAtomic(m_dir.path() + QStringLiteral("/local/Второе.ini"), mondayScheme());
        m_form3->LoadSpisok();
        m_form3->CheckBox6->setChecked(true);
        QSignalSpy rings(m_form1, &TForm1::ringRequested);

        // This tick lets the window take over the last lesson silently. Without it, 10:10:00 would
        // be the first tick after the load and would not ring.
        m_clock.set(QDateTime(kMonday, QTime(10, 9, 59)));
        m_form1->Soob();
        m_clock.set(QDateTime(kMonday, QTime(10, 10, 0)));
        m_form1->Soob();
        QCOMPARE(rings.size(), 1);
        // shem_num counts from 1, so 2 is the second scheme.
        QCOMPARE(shem_num, 2);
        // The next scheme is adopted without a ring.
        m_form1->Soob();
        QCOMPARE(rings.size(), 1);
        QVERIFY(m_form1->Label1->text().startsWith(QStringLiteral("Второе\n")));
    }

    void emptyListSaysSoAndStopsTheClock_data()
    {
        QTest::addColumn<bool>("withFile");
        QTest::newRow("no list file") << false;
        QTest::newRow("list without schemes") << true;
    }

    // A missing list and a list without names must end alike, with the same text, an empty list
    // view and a stopped timer, where a load with schemes leaves the timer running.
    void emptyListSaysSoAndStopsTheClock()
    {
        QFETCH(bool, withFile);
        if (withFile)
            writeList({}, QString(), QString());
        m_form3->LoadSpisok();
        QCOMPARE(m_form1->Label1->text(), QStringLiteral("Список звонков пуст"));
        QVERIFY(!m_form1->Timer2.isActive());
        QCOMPARE(m_form3->sListView2->count(), 0);
    }

private:
    // Writes the list in the layout the program reads: the after text twice, a separator, the
    // before text twice, a separator, then one scheme name per line. Each name needs its own .ini
    // file, which the caller writes.
    void writeList(const QStringList &names, const QString &after, const QString &before)
    {
        QString text = after + QStringLiteral("\r\n") + after + QStringLiteral("\r\n---\r\n") + before
                       + QStringLiteral("\r\n") + before + QStringLiteral("\r\n---\r\n");
        for (const QString &n : names)
            text += n + QStringLiteral("\r\n");
        writeFileAtomic(m_dir.path() + QStringLiteral("/local/spisok.ini"), encode1251(text));
    }

    QTemporaryDir m_dir;
    ManualClock m_clock;
    // Owned by the test and deleted in cleanup. The globals Form1 to Form3 hold the same pointers
    // for the program's code.
    TForm1 *m_form1 = nullptr;
    TForm2 *m_form2 = nullptr;
    TForm3 *m_form3 = nullptr;
};

QTEST_MAIN(StatusWindowTest)
#include "test_status_window.moc"
