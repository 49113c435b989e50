// The settings window driven through its real controls inside the running program: the scheme
// list and its files, the confirm question, the weekday editor and its save (checked through the
// bell day), every control's settings cell, the server fields and the settings load.

#include "bells/bell_day.h"
#include "core/clock.h"
#include "core/settings_store.h"
#include "core/text_file.h"
#include "schemes/scheme_file.h"
#include "schemes/scheme_list.h"
#include "support/fake_sound_port.h"
#include "support/program_fixture.h"
#include "windows/calendar_page.h"
#include "windows/clipboard.h"
#include "windows/message_window.h"
#include "windows/program.h"
#include "windows/settings_window.h"
#include "windows/status_strip.h"
#include "windows/tray_presence.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace kk;
using kk::testing::kMonday;
using kk::testing::mondayScheme;
using kk::testing::schemeListBytes;

namespace {
// One line of a scheme file holds six fields for each of the seven days, 42 in all, each field
// ended by a colon. A field with nothing chosen is a single space, the same text as the blank item
// of a box.
const QString kBlankLine = QStringLiteral(" :").repeated(42) + QStringLiteral("\r\n");
// The tenth line as a save writes it: in each day five fields hold a space and the sixth, the
// break after the lesson, is empty, so two colons meet. A newly added scheme has kBlankLine there
// instead, and the tests keep the two forms apart byte for byte.
const QString kLastBlankLine = QStringLiteral(" : : : : ::").repeated(7) + QStringLiteral("\r\n");

// Types text key by key; QTest::keyClicks knows ASCII only.
void typeInto(QWidget *widget, const QString &text)
{
    // The key code is unknown on purpose: an edit field inserts the text an event carries, so
    // Cyrillic letters arrive without any key mapping.
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Clicks a button where its indicator is: a check box or radio button takes clicks on its box
// and text only, and a wide one's centre may lie past its text.
void press(QAbstractButton *button)
{
    // A QVERIFY in a helper returns from the helper alone. The test is marked failed, yet the
    // calling slot goes on with its next line, so what follows a call must not count on the click
    // having happened.
    QVERIFY(button);
    // Eight pixels from the left edge, or the middle of a narrower button: one 300 wide is clicked
    // at x = 8, one 10 wide at x = 5.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(qMin(8, button->width() / 2), button->height() / 2));
}

// Clicks `target` as the window system delivers a click to its window: a window held by a modal
// one never receives it.
void clickThroughWindow(QWidget *target)
{
    // Unlike press(), which hands the event straight to the widget, this goes through the
    // top-level window, so Qt's modal blocking takes part.
    QVERIFY(target);
    QWidget *top = target->window();
    // A top-level widget has a window handle only after its native window is made, so the window
    // must have been shown before this is called.
    QVERIFY(top->windowHandle());
    // The point is worked out in the target's own coordinates and then mapped to the window's,
    // because the event is sent to the window and Qt finds the widget under it.
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {},
                      target->mapTo(top, QPoint(qMin(8, target->width() / 2), target->height() / 2)));
}

// A file that cannot be opened gives "<missing>" rather than no bytes, so a comparison tells an
// absent file from an empty one.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
} // namespace

// Every test gets its own program: init() builds a folder with two schemes and starts the program
// on it, the test works the widgets found by object name, and cleanup() takes it all down. Results
// are read from three sides: the widgets, the program's objects (schemes, settings, bell day) and
// the bytes on disk. Scheme rows in the list count from 0, active positions and the grid's rows
// and columns from 1.
class SettingsWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again for each data row. A test that needs
    // other stored cells calls start() once more with them, which replaces this program.
    void init() { start(); }

    // Runs after a failed test too, so what a test may leave half done is put right here. The
    // program ends first, then the pointer to it is dropped, and only then is the fixture reset.
    void cleanup()
    {
        m_fx.endProgram();
        m_program = nullptr;
        // aFailedSaveLeavesTheOldFileWhole() makes the scheme folder read-only and may stop before
        // it undoes that. Files in a folder without write permission cannot be removed, so the
        // permission comes back before the reset. With no folder there is nothing to restore.
        if (!m_fx.folder().isEmpty())
            chmod(QFile::encodeName(local()).constData(), 0755);
        m_fx.reset();
    }

    void addCreatesABlankSchemeAndWritesTheList()
    {
        // The fixture's two schemes are there already, so this one becomes the third: row 2 of the
        // list.
        type(QStringLiteral("Основная"));
        // All ten lines are alike here. Only a save from the editor gives the tenth line its
        // different ending.
        QCOMPARE(fileBytes(local() + QStringLiteral("/Основная.ini")), encode1251(kBlankLine.repeated(10)));
        QCOMPARE(fileBytes(local() + QStringLiteral("/spisok.ini")),
                 schemeListBytes({QStringLiteral("Первая"), QStringLiteral("Вторая"), QStringLiteral("Основная")}));
        QCOMPARE(list()->currentRow(), 2);
        QCOMPARE(edit("schemeNameEdit")->text(), QString());
        // A new scheme shows blank on every day, and adding does not change the active scheme.
        QCOMPARE(box(1, 1)->currentText(), QStringLiteral(" "));
        // Position 1 is the first scheme, while the selected row is 2, the new one: selecting and
        // activating are separate things.
        QCOMPARE(m_program->schemes().activePosition(), 1);
        // What may be typed and what is worked out: in a blank grid the first lesson's start
        // (column 1) and a lesson's length (column 5) are open, while the end (column 3) and the
        // second lesson's start are closed, since they follow from the times before them.
        QVERIFY(box(1, 1)->isEnabled());
        QVERIFY(!box(1, 3)->isEnabled());
        QVERIFY(!box(2, 1)->isEnabled());
        QVERIFY(box(2, 5)->isEnabled());
    }

    // The message column holds a part of the text, because refusedNames() looks for it inside what
    // was shown. A scheme's name is also its file's name, so "a/b" would mean a file b.ini in a
    // subfolder a.
    void refusedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("duplicate") << QStringLiteral("Первая") << QStringLiteral("Такая схема уже существует");
        QTest::newRow("slash") << QStringLiteral("a/b") << QStringLiteral("не подходит");
        QTest::newRow("colon") << QStringLiteral("a:b") << QStringLiteral("не подходит");
        QTest::newRow("dots") << QStringLiteral("..") << QStringLiteral("не подходит");
        QTest::newRow("one dot") << QStringLiteral(".") << QStringLiteral("не подходит");
    }

    void refusedNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        // The list file and the folder's contents are both recorded first. The list alone would
        // not show a scheme file that was made before the name was refused.
        const QByteArray before = fileBytes(local() + QStringLiteral("/spisok.ini"));
        // Without NoDotAndDotDot the listing would also hold the folder's own two dot entries.
        const QStringList filesBefore = QDir(local()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        type(name);
        QVERIFY2(messages().contains(message), qPrintable(messages()));
        QCOMPARE(m_program->schemes().names(), QStringList({QStringLiteral("Первая"), QStringLiteral("Вторая")}));
        QCOMPARE(fileBytes(local() + QStringLiteral("/spisok.ini")), before);
        QCOMPARE(QDir(local()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), filesBefore);
    }

    void exactComparisonAndTheLimitOfTen()
    {
        // Differs from the first scheme's name only in the case of its first letter.
        type(QStringLiteral("первая"));  // another name: the comparison is exact
        QCOMPARE(m_program->schemes().count(), 3);
        // Three schemes exist by now, and the numbers 4 to 10 add seven more, which makes exactly
        // ten.
        for (int n = 4; n <= 10; ++n)
            type(QStringLiteral("Схема %1").arg(n));
        QCOMPARE(m_program->schemes().count(), 10);
        const QByteArray full = fileBytes(local() + QStringLiteral("/spisok.ini"));
        // With the list full, even an empty name is answered with the limit, so the count is
        // looked at before the name.
        for (const QString &name : {QStringLiteral("Одиннадцатая"), QString()}) {
            // Clearing first lets the next comparison prove that this one message, and no second
            // one, was shown: messages() would join two with a bar.
            m_shown.clear();
            type(name);
            QCOMPARE(messages(), QStringLiteral("Количество схем должно быть не более 10"));
        }
        QCOMPARE(m_program->schemes().count(), 10);
        QCOMPARE(fileBytes(local() + QStringLiteral("/spisok.ini")), full);
        // The list file unchanged is not enough; the eleventh scheme must not leave its own file
        // behind either.
        QVERIFY(!QFile::exists(local() + QStringLiteral("/Одиннадцатая.ini")));
    }

    void deleteAsksFirstAndTheBellsGoOnMeanwhile()
    {
        // The spy is attached after the program has started, so it counts only the rings of this
        // test.
        QSignalSpy rings(&m_program->bellDay().ringer(), &BellRinger::ringRequested);
        // A child widget reports itself visible only when its window is shown, and the checks on
        // the dialog and the arrows rest on that.
        window().show();
        select(1);
        action("deleteAction")->trigger();
        // The dialog is a child of the settings window, so its geometry is in the window's
        // coordinates. The same object serves every question in this test, and the pointer stays
        // good from one to the next.
        auto *dialog = window().findChild<QWidget *>(QStringLiteral("confirmDialog"));
        QVERIFY(dialog->isVisible());
        // Centred on the window and wholly inside it, at the size its question needs.
        QVERIFY(window().rect().contains(dialog->geometry()));
        // Whole-number division, as in any centring by pixels: a dialog 401 wide in a window 900
        // wide stands at x = 249, not 249.5.
        QCOMPARE(dialog->pos(), QPoint((window().width() - dialog->width()) / 2, (window().height() - dialog->height()) / 2));
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("confirmTitleLabel"))->text(), QStringLiteral("Внимание!"));
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("confirmMessageLabel"))->text(),
                 QStringLiteral("Вы действительно хотите удалить схему звонков\n«Вторая»?"));
        // The window stays open but its parts are disabled, so the list and the settings cannot
        // change under a question that names one scheme.
        QVERIFY(!window().findChild<QWidget *>(QStringLiteral("schemeArea"))->isEnabled());
        QVERIFY(!window().findChild<QWidget *>(QStringLiteral("settingsArea"))->isEnabled());
        // Nothing else can start while it waits: the calendar opened over it once.
        QVERIFY(!window().findChild<QWidget *>(QStringLiteral("calendarButton"))->isEnabled());

        // The question does not hold the program: the end of the first lesson rings on time.
        m_fx.clock().set(QDateTime(kMonday, QTime(9, 14, 59)));
        // Time moves only by hand here. The first lesson runs from 8:30 for 45 minutes, so it ends
        // at 9:15:00. The tick a second earlier brings the bell day right up to that moment, and
        // the two ticks together must give one ring.
        m_program->bellDay().tick();
        m_fx.clock().set(QDateTime(kMonday, QTime(9, 15, 0)));
        m_program->bellDay().tick();
        QCOMPARE(rings.size(), 1);

        // "No" closes the question and gives the areas back, with the scheme, its file and the
        // count untouched.
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("confirmNoButton")), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        QVERIFY(window().findChild<QWidget *>(QStringLiteral("schemeArea"))->isEnabled());
        QVERIFY(QFile::exists(local() + QStringLiteral("/Вторая.ini")));
        QCOMPARE(m_program->schemes().count(), 2);

        m_program->schemes().activateNext();  // the second is active; a delete makes the first active
        select(1);
        action("deleteAction")->trigger();
        // "Yes" must reach four places: the scheme file, the list file, the list widget, and the
        // active scheme together with the bell day that runs it.
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("confirmYesButton")), Qt::LeftButton);
        QVERIFY(!QFile::exists(local() + QStringLiteral("/Вторая.ini")));
        QCOMPARE(fileBytes(local() + QStringLiteral("/spisok.ini")), schemeListBytes({QStringLiteral("Первая")}));
        QCOMPARE(list()->count(), 1);
        QCOMPARE(list()->currentRow(), 0);
        // The deleted scheme was the active one, so the first has to take over, and the bell day
        // must name it rather than the scheme that is gone.
        QCOMPARE(m_program->schemes().activePosition(), 1);
        QCOMPARE(m_program->bellDay().schemeName(), QStringLiteral("Первая"));

        // Closing the window answers an open question "Нет".
        action("deleteAction")->trigger();
        QVERIFY(dialog->isVisible());
        // Nothing was clicked in the dialog. The count still being 1 is what shows that the close
        // was taken as a refusal and not as consent.
        window().close();
        QVERIFY(!dialog->isVisible());
        QCOMPARE(m_program->schemes().count(), 1);
        window().show();
        // The areas must be enabled again when the window returns; a close that only hid the
        // dialog would leave them dead.
        QVERIFY(window().findChild<QWidget *>(QStringLiteral("schemeArea"))->isEnabled());
        select(0);

        // The last one: the editor is blank and off, the arrows go.
        action("deleteAction")->trigger();
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("confirmYesButton")), Qt::LeftButton);
        // With no scheme left the list file is still written, in the form of an empty list.
        QCOMPARE(fileBytes(local() + QStringLiteral("/spisok.ini")), schemeListBytes({}));
        QVERIFY(!window().findChild<QWidget *>(QStringLiteral("editorArea"))->isEnabled());
        QCOMPARE(box(1, 1)->currentText(), QStringLiteral(" "));
        QVERIFY(!m_program->strip().findChild<QLabel *>(QStringLiteral("lightNextArrow"))->isVisible());
    }

    // Whatever waits over the settings window (the delete question, the calendar's page) holds the
    // whole window: a click anywhere else in it, as the window system delivers it, does nothing
    // until the question is answered or the page closed; after that the same click does its work.
    void dialogsHoldTheirWindow()
    {
        // One reference for the whole test, captured by the lambdas below. They run only inside
        // this function, so it outlives them.
        SettingsWindow &w = window();
        w.show();
        // Clicks go through the native window here, so it has to be on screen before the first
        // one.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *confirm = w.findChild<QWidget *>(QStringLiteral("confirmDialog"));
        // The page is asked for at each use instead of being kept as a pointer.
        const auto page = [&w] { return w.calendarWindow(); };
        // Each row says how to open one thing that waits, how to tell that it still waits, and how
        // to end it, so the loop below treats them alike.
        const struct {
            const char *what;
            const char *opener;  // the control that opens it, if any
            std::function<void()> open;
            std::function<bool()> waits;
            std::function<void()> close;
        } dialogs[] = {
            {"the delete question", nullptr,
             [this] {
                 // The action needs a selected scheme to ask about.
                 select(1);
                 action("deleteAction")->trigger();
             },
             [confirm] { return confirm->isVisible(); },
             [confirm] { clickThroughWindow(confirm->findChild<QWidget *>(QStringLiteral("confirmNoButton"))); }},
            {"the calendar page", "calendarButton",
             [&w] { clickThroughWindow(w.findChild<QWidget *>(QStringLiteral("calendarButton"))); },
             [page] { return page()->isVisible(); },
             [page] { page()->close(); }},
        };
        // What a click on each control does, seen from outside.
        const struct {
            // Each state is turned into a string, whatever its type, so that a comparison of
            // before and after works the same for every control.
            const char *control;
            std::function<QString()> state;
        } controls[] = {
            {"calendarButton", [page] { return page()->isVisible() ? QStringLiteral("calendar open") : QString(); }},
            {"lessonZeroCheck", [this] { return QString::number(m_program->settings().values().lessonZero); }},
            {"sourceServerRadio", [this] { return QString::number(int(m_program->settings().values().source)); }},
            {"announcementsCheck", [this] { return QString::number(m_program->settings().values().announcementsOn); }},
            {"playInOrderCheck", [this] { return QString::number(m_program->settings().values().playInOrder); }},
        };
        // A copy, not a reference: the clicks change the live values, and this is what they are
        // put back to.
        const SettingValues initial = m_program->settings().values();
        // Two dialogs by five controls, less the one pair skipped below, make nine combinations.
        for (const auto &dialog : dialogs) {
            for (const auto &control : controls) {
                // With the calendar open its own button would already read "calendar open", so a
                // click on it could show no change before or after.
                if (dialog.opener && qstrcmp(dialog.opener, control.control) == 0)
                    continue;
                const QString what = QStringLiteral("%1 over %2").arg(QLatin1String(dialog.what), QLatin1String(control.control));
                dialog.open();
                QVERIFY2(dialog.waits(), qPrintable(what));
                auto *target = w.findChild<QWidget *>(QLatin1String(control.control));
                QVERIFY2(target && target->isVisible(), qPrintable(what));
                // Taken while the dialog waits, because opening it may itself be part of what a
                // state reports.
                const QString before = control.state();
                clickThroughWindow(target);
                // The blocked click must neither work the control nor end the dialog.
                QVERIFY2(dialog.waits(), qPrintable(what));
                QVERIFY2(control.state() == before, qPrintable(what));
                dialog.close();
                QVERIFY2(!dialog.waits(), qPrintable(what));
                // The counterpart that gives the first check its meaning: the very same click now
                // has an effect, so it was the dialog that stopped it and not a wrong name or a
                // point outside the control.
                clickThroughWindow(target);
                QVERIFY2(control.state() != before, qPrintable(what + QStringLiteral(": the click did nothing with the window free")));
                // Back as it was for the next control.
                if (page()->isVisible())
                    page()->close();
                // All four are restored whichever one was clicked, so each pair starts from the
                // same values. The calendar page is closed above because it would hold the window
                // in the next round.
                m_program->settings().setLessonZero(initial.lessonZero);
                m_program->settings().setSource(initial.source);
                m_program->settings().setAnnouncementsOn(initial.announcementsOn);
                m_program->settings().setPlayInOrder(initial.playInOrder);
            }
        }
    }

    void moveAtBothEnds()
    {
        type(QStringLiteral("Третья"));
        // At the first row only "down" is offered and at the last row only "up", so a move past
        // either end cannot be asked for.
        select(0);
        QVERIFY(!action("moveUpAction")->isEnabled());
        QVERIFY(action("moveDownAction")->isEnabled());
        action("moveDownAction")->trigger();
        QCOMPARE(fileBytes(local() + QStringLiteral("/spisok.ini")),
                 schemeListBytes({QStringLiteral("Вторая"), QStringLiteral("Первая"), QStringLiteral("Третья")}));
        // The selection travels with the scheme: it was at row 0 and is now at row 1.
        QCOMPARE(list()->currentRow(), 1);
        // The active scheme stays the one it was, at its new place.
        QCOMPARE(m_program->schemes().activeName(), QStringLiteral("Первая"));
        QCOMPARE(m_program->schemes().activePosition(), 2);

        select(2);
        QVERIFY(action("moveUpAction")->isEnabled());
        QVERIFY(!action("moveDownAction")->isEnabled());
        // Two moves in a row without selecting again work only because the selection follows. The
        // order goes from 2, 1, 3 through 2, 3, 1 to 3, 2, 1.
        action("moveUpAction")->trigger();
        action("moveUpAction")->trigger();
        QCOMPARE(fileBytes(local() + QStringLiteral("/spisok.ini")),
                 schemeListBytes({QStringLiteral("Третья"), QStringLiteral("Вторая"), QStringLiteral("Первая")}));
        QCOMPARE(list()->currentRow(), 0);
        QVERIFY(!action("moveUpAction")->isEnabled());
    }

    void editSaveAndTheBellDayRunsTheSavedTimes()
    {
        select(0);
        // The grid is read by columns: 1 and 2 the start, 3 and 4 the end, 5 the length, 6 the
        // break after the lesson.
        QCOMPARE(box(1, 1)->currentText(), QStringLiteral("8"));
        // Only three boxes are chosen. The start's minutes, 30, and the length, 45, stay from the
        // file: 10:30 and 45 minutes give 11:15, a break of 10 gives 11:25, and a length of 40
        // gives 12:05.
        choose(1, 1, QStringLiteral("10"));
        choose(1, 6, QStringLiteral("10"));
        choose(2, 5, QStringLiteral("40"));
        // Derived at once: lesson 1 ends 11:15, lesson 2 runs 11:25 to 12:05.
        QCOMPARE(shown(1), QStringLiteral("10 30 11 15 45 10"));
        // The two spaces at the end are the separator and the blank break box.
        QCOMPARE(shown(2), QStringLiteral("11 25 12 05 40  "));
        // An empty row is six boxes holding one space each, with five separators between them:
        // eleven spaces.
        QCOMPARE(shown(3), QStringLiteral("            ").left(11));

        QTest::mouseClick(window().findChild<QPushButton *>(QStringLiteral("saveSchemeButton")), Qt::LeftButton);
        QCOMPARE(messages(), QStringLiteral("Данные сохранены"));
        // Monday's six fields come first in a line, and the other six days fill it up with 36
        // blank ones. Two lines with times, seven blank ones and the tenth with its own ending
        // make the ten.
        const QString expected = QStringLiteral("10:30:11:15:45:10:") + QStringLiteral(" :").repeated(36) + QStringLiteral("\r\n")
            + QStringLiteral("11:25:12:05:40: :") + QStringLiteral(" :").repeated(36) + QStringLiteral("\r\n")
            + kBlankLine.repeated(7) + kLastBlankLine;
        QCOMPARE(fileBytes(local() + QStringLiteral("/Первая.ini")), encode1251(expected));

        // 11:30 falls in the second lesson only by the times just saved, 11:25 to 12:05. No reload
        // is asked for in between, so the save itself must reach the bell day.
        m_fx.clock().set(QDateTime(kMonday, QTime(11, 30, 0)));
        m_program->bellDay().tick();
        QVERIFY2(m_program->bellDay().statusText().startsWith(QStringLiteral("Первая\r\nИдет 2 урок до 12:05")),
                 qPrintable(m_program->bellDay().statusText()));
    }

    void everyWayOfChoosingASchemeShowsItAndSaveWritesOnlyIt()
    {
        // A right click (to reach the menu) and the keyboard choose a scheme as a left click does:
        // the editor shows it, the menu acts on it, and «Сохранить» never writes one scheme's times
        // into another.
        const QByteArray first = encode1251(mondayScheme(QStringLiteral("8:30")));
        // The left click is covered by select(). These two reach the same row 1 by other events,
        // and each has to lead to the same state.
        const struct {
            const char *how;
            std::function<void(QListWidget *)> choose;
        } ways[] = {
            {"right click", [](QListWidget *l) {
                 // Mouse events of a list go to its viewport, and visualItemRect() is in the
                 // viewport's coordinates, so the two fit together.
                 QTest::mouseClick(l->viewport(), Qt::RightButton, {}, l->visualItemRect(l->item(1)).center());
             }},
            {"arrow key", [](QListWidget *l) {
                 // Starting from row 0, one press of Down lands on row 1.
                 l->setFocus();
                 QTest::keyClick(l, Qt::Key_Down);
             }},
        };
        for (const auto &way : ways) {
            // A new folder and program for each way, since the save below changes the second
            // scheme's file.
            start();
            select(0);
            QCOMPARE(shown(1), QStringLiteral("8 30 9 15 45  "));
            way.choose(list());
            QCOMPARE(list()->currentRow(), 1);
            // The end is shown as the file has it, 9:15, although 8:40 and 45 minutes would give
            // 9:25. Times are worked out when a box is changed, not when a scheme is shown.
            QVERIFY2(shown(1) == QStringLiteral("8 40 9 15 45  "), way.how);
            // The last scheme cannot move down; the first can no longer be asked to go up.
            QVERIFY2(action("moveUpAction")->isEnabled(), way.how);
            QVERIFY2(!action("moveDownAction")->isEnabled(), way.how);

            // The change sets the working out going: 8:40 and 40 minutes give 9:20, which the
            // saved file must then hold.
            choose(1, 5, QStringLiteral("40"));
            QTest::mouseClick(window().findChild<QPushButton *>(QStringLiteral("saveSchemeButton")), Qt::LeftButton);
            // The first scheme was shown before the second was chosen. Its file being the same
            // byte for byte proves that the save went by the scheme now on screen.
            QVERIFY2(fileBytes(local() + QStringLiteral("/Первая.ini")) == first, way.how);
            QVERIFY2(fileBytes(local() + QStringLiteral("/Вторая.ini")).startsWith(encode1251(QStringLiteral("8:40:9:20:40:"))),
                     way.how);
        }
    }

    void daysKeepTheirChangesUntilTheSchemeIsSelectedAgain()
    {
        // The changes live in the editor, one set for each day, until a scheme is selected, which
        // reads its file anew.
        select(0);
        choose(1, 5, QStringLiteral("40"));
        press(window().findChild<QRadioButton *>(QStringLiteral("dayButton2")));
        // Four characters cover the hour box, the minute box and the separators after them. All
        // spaces means Tuesday has no first lesson yet.
        QCOMPARE(shown(1).left(4), QStringLiteral("    "));
        // Copy Monday, changes included, onto Tuesday: nothing reaches the disk.
        window().findChild<QAction *>(QStringLiteral("copyFromDay1"))->trigger();
        // 8:30 and 40 minutes end at 9:10, so the copy took Monday as changed on screen and not
        // the 9:15 in the file.
        QCOMPARE(shown(1), QStringLiteral("8 30 9 10 40  "));
        QCOMPARE(fileBytes(local() + QStringLiteral("/Первая.ini")), encode1251(mondayScheme(QStringLiteral("8:30"))));
        press(window().findChild<QRadioButton *>(QStringLiteral("dayButton1")));
        // Going back to Monday finds its change still there: switching days drops nothing.
        QCOMPARE(shown(1), QStringLiteral("8 30 9 10 40  "));
        select(0);  // the file again: the unsaved changes are gone
        QCOMPARE(shown(1), QStringLiteral("8 30 9 15 45  "));
        press(window().findChild<QRadioButton *>(QStringLiteral("dayButton2")));
        // The copy onto Tuesday was never saved either, so reading the file again clears it along
        // with Monday's change.
        QCOMPARE(shown(1).left(4), QStringLiteral("    "));
    }

    void theTableCopyCarriesTheDayAsShown()
    {
        select(0);
        choose(1, 5, QStringLiteral("40"));  // not saved: the copy takes the boxes as they are
        QTest::mouseClick(window().findChild<QToolButton *>(QStringLiteral("copyTableButton")), Qt::LeftButton);
        // The table is on the clipboard in two forms, as plain HTML and as a record with a header
        // of byte offsets; both are checked.
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data);
        const QByteArray html = data->data(QStringLiteral("text/html"));
        QVERIFY2(html.startsWith(QStringLiteral("<table border=\"1\" style=\"border-collapse: collapse;\"><tr><td>№</td>").toUtf8()),
                 html.constData());
        // The start and the end each take one cell, joined by a colon, and a blank value is a cell
        // with one space. The end 9:10 comes from the length of 40 that is not yet saved.
        QVERIFY(html.contains(QStringLiteral("<tr><td>1</td><td>8:30</td><td>9:10</td><td>40</td><td> </td></tr>"
                                             "<tr><td>2</td><td> </td><td> </td><td> </td><td> </td></tr>").toUtf8()));
        QVERIFY(html.endsWith("<tr><td>10</td><td> </td><td> </td><td> </td><td> </td></tr></table>"));
        const QByteArray record = data->data(QString::fromLatin1(kHtmlRecordMimeType));
        // The header is exactly 81 bytes long, which is where the fragment starts. The end counts
        // the HTML and the line break after it: 500 bytes of HTML give 81 + 500 + 2 = 583, written
        // 000583. The fixed six digits keep the header's length the same for any table. The sizes
        // are in bytes of UTF-8, not in characters.
        const QByteArray header = "Version:0.9\r\nStartHTML:-1\r\nEndHTML:-1\r\nStartFragment:000081\r\nEndFragment:"
            + QByteArray::number(81 + html.size() + 2).rightJustified(6, '0') + "\r\n";
        // The length of 3 is given outright because the record ends in a zero byte, at which a
        // QByteArray made from the bare text would stop.
        QCOMPARE(record, header + html + QByteArray("\r\n\0", 3));
    }

    void aSchemeShowsOnlyItsOwnTimes()
    {
        // A file with a value no box has, and a scheme whose file is gone.
        writeFileAtomic(local() + QStringLiteral("/Вторая.ini"), encode1251(mondayScheme(QStringLiteral("8:07"))));
        select(0);
        QCOMPARE(shown(1), QStringLiteral("8 30 9 15 45  "));
        select(1);
        // The minutes 07 are not among the box's items, so that box is blank instead of keeping
        // the 30 of the first scheme; the other values are shown as the file has them.
        QCOMPARE(shown(1), QStringLiteral("8   9 15 45  "));
        QFile::remove(local() + QStringLiteral("/Вторая.ini"));
        // Passing through the first scheme fills the boxes with its times, so the blanks that
        // follow prove they were cleared and not merely empty before.
        select(0);
        select(1);
        QCOMPARE(shown(1), QStringLiteral("           "));
    }

    void aFailedSaveLeavesTheOldFileWhole()
    {
        // The change is made before the disk is closed to writing, so only the writing can fail.
        // The old bytes are kept for the comparison at the end.
        select(0);
        choose(1, 1, QStringLiteral("11"));
        const QByteArray before = fileBytes(local() + QStringLiteral("/Первая.ini"));
        // Read-only for a user; a file size limit for root, whom permissions do not stop.
        QVERIFY(chmod(QFile::encodeName(local()).constData(), 0555) == 0);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        // Writing past the size limit sends SIGXFSZ, which by default ends the process. With the
        // signal ignored the write fails with an error instead, and that error is what the program
        // has to handle.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. The hard one stays, so the process may raise its limit
        // again without any privilege.
        rlimit tiny = old;
        tiny.rlim_cur = 16;  // less than the list file and a scheme file
        setrlimit(RLIMIT_FSIZE, &tiny);
        QTest::mouseClick(window().findChild<QPushButton *>(QStringLiteral("saveSchemeButton")), Qt::LeftButton);
        // Kept aside and judged further down, when writing works again; the same is done with the
        // two messages after it.
        const QString saveMessage = messages();
        QCOMPARE(box(1, 1)->currentText(), QStringLiteral("11"));  // still on screen for another try
        m_shown.clear();
        const QByteArray listBefore = fileBytes(local() + QStringLiteral("/spisok.ini"));
        // Adding has to write both a new scheme file and the list, and neither can be written now.
        type(QStringLiteral("Новая"));
        const QString addMessage = messages();
        m_shown.clear();
        // The move needs a selected row that can go down. It writes the list file only.
        select(0);
        action("moveDownAction")->trigger();
        const QString moveMessage = messages();
        // Puts the save's answer back as the one message shown, so that messages() below speaks of
        // the save.
        m_shown = QStringList{saveMessage};
        // The limit, the signal handler and the folder's permission are restored here, before the
        // checks on what the failures left behind.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        chmod(QFile::encodeName(local()).constData(), 0755);

        QVERIFY2(messages().startsWith(QStringLiteral("Схема не сохранена.")), qPrintable(messages()));
        // The old file must be whole, not cut at 16 bytes: a failed save may not touch what was
        // there.
        QCOMPARE(fileBytes(local() + QStringLiteral("/Первая.ini")), before);
        // The list too stays as it was, and each refusal says why.
        QVERIFY2(addMessage.startsWith(QStringLiteral("Не удалось записать файл")), qPrintable(addMessage));
        QVERIFY2(moveMessage.startsWith(QStringLiteral("Не удалось записать файл")), qPrintable(moveMessage));
        QCOMPARE(fileBytes(local() + QStringLiteral("/spisok.ini")), listBefore);
        // Memory and screen must agree with the disk: the added scheme and the move are gone from
        // the names and from the list widget, not only from the file.
        QCOMPARE(m_program->schemes().names(), QStringList({QStringLiteral("Первая"), QStringLiteral("Вторая")}));
        QCOMPARE(list()->count(), 2);
        QVERIFY(!QFile::exists(local() + QStringLiteral("/Новая.ini")));
    }

    // Runs through a table: act on one control, then read the one cell it should have written, as
    // stored text.
    void everyControlStoresItsCell()
    {
        SettingsWindow &w = window();
        struct Case
        {
            // Shown with the text found in the store when a case fails, since all cases share one
            // line of checking.
            const char *what;
            std::function<void()> act;
            SettingCell cell;
            QString stored;
        };
        // Returns the action instead of doing it, so the table can be built first and each click
        // happens in its turn. The names are string literals, so keeping the pointer is enough.
        auto click = [&w](const char *name) {
            return [&w, name] { press(w.findChild<QAbstractButton *>(QLatin1String(name))); };
        };
        // Moves the slider by its value rather than by a drag; valueChanged is emitted either way.
        auto slide = [&w](const char *name, int value) {
            return [&w, name, value] { w.findChild<QSlider *>(QLatin1String(name))->setValue(value); };
        };
        auto pick = [&w](const char *name, int index) {
            return [&w, name, index] { w.findChild<QComboBox *>(QLatin1String(name))->setCurrentIndex(index); };
        };
        // The order matters: each case starts from what the one before it left. A check box listed
        // twice is switched and switched back, and the begin file is picked only after "chosen"
        // has been pressed. In the placement cell the first digit is 2 for top and 1 for bottom,
        // the second 2 for left and 1 for centre, so "left while on top" turns 21 into 22 and
        // "bottom" then gives 12. The last spin value, -500, is held to the box's lower end of
        // -120.
        const QList<Case> cases = {
            {"announcements off", click("announcementsCheck"), cell::AnnouncementsOn, QStringLiteral("0")},
            {"announcements on", click("announcementsCheck"), cell::AnnouncementsOn, QStringLiteral("1")},
            {"bell", click("bellRadio"), cell::VoiceMode, QStringLiteral("0")},
            {"voice", click("voiceRadio"), cell::VoiceMode, QStringLiteral("1")},
            {"black", click("blackTextRadio"), cell::WhiteText, QStringLiteral("0")},
            {"white", click("whiteTextRadio"), cell::WhiteText, QStringLiteral("1")},
            {"side panel", click("sidePanelCheck"), cell::SidePanelShown, QStringLiteral("1")},
            {"announcement volume", slide("announceVolumeSlider", 37), cell::AnnouncementVolume, QStringLiteral("37")},
            {"music volume", slide("musicVolumeSlider", 42), cell::MusicVolume, QStringLiteral("42")},
            {"begin chosen", click("beginChosenRadio"), cell::BeginRandom, QStringLiteral("0")},
            {"begin file", pick("beginFileCombo", 1), cell::BeginChosen, QStringLiteral("1")},
            {"begin random", click("beginRandomRadio"), cell::BeginRandom, QStringLiteral("1")},
            {"break chosen", click("breakChosenRadio"), cell::BreakRandom, QStringLiteral("0")},
            {"end chosen", click("endChosenRadio"), cell::EndRandom, QStringLiteral("0")},
            {"strip off", click("stripShownCheck"), cell::StripShown, QStringLiteral("0")},
            {"strip on", click("stripShownCheck"), cell::StripShown, QStringLiteral("1")},
            {"break music", click("breakMusicCheck"), cell::BreakMusicOn, QStringLiteral("1")},
            {"lesson zero", click("lessonZeroCheck"), cell::LessonZero, QStringLiteral("1")},
            {"break instead of end", click("breakInsteadOfEndCheck"), cell::BreakInsteadOfEnd, QStringLiteral("1")},
            {"autostart", click("autostartCheck"), cell::Autostart, QStringLiteral("1")},
            {"play in order", click("playInOrderCheck"), cell::PlayInOrder, QStringLiteral("1")},
            {"column width", slide("columnWidthSlider", 70), cell::ColumnWidth, QStringLiteral("70")},
            {"top while centred", click("topRadio"), cell::Placement, QStringLiteral("21")},
            {"left while on top", click("leftRadio"), cell::Placement, QStringLiteral("22")},
            {"bottom while left", click("bottomRadio"), cell::Placement, QStringLiteral("12")},
            {"centre while at the bottom", click("centreRadio"), cell::Placement, QStringLiteral("11")},
            {"left while at the bottom", click("leftRadio"), cell::Placement, QStringLiteral("12")},
            {"top while left", click("topRadio"), cell::Placement, QStringLiteral("22")},
            {"centre while on top", click("centreRadio"), cell::Placement, QStringLiteral("21")},
            {"server source", click("sourceServerRadio"), cell::SchemeSource, QStringLiteral("0")},
            {"local source", click("sourceLocalRadio"), cell::SchemeSource, QStringLiteral("1")},
            {"bells later", [&w] { w.findChild<QSpinBox *>(QStringLiteral("ringOffsetSpin"))->setValue(25); },
             cell::RingOffset, QStringLiteral("25")},
            {"bells earlier, no further than two minutes",
             [&w] { w.findChild<QSpinBox *>(QStringLiteral("ringOffsetSpin"))->setValue(-500); }, cell::RingOffset,
             QStringLiteral("-120")},
        };
        // Needed for the visibility check after the loop.
        w.show();
        for (const Case &c : cases) {
            c.act();
            // The cell is read directly after the action, so each change must be stored at once
            // and not only when the window closes.
            QVERIFY2(m_program->store().read(c.cell) == c.stored,
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.what), m_program->store().read(c.cell))));
        }
        // What the changes do at once.
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("announceVolumeLabel"))->text(), QStringLiteral("Оповещение - 37"));
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("musicVolumeLabel"))->text(), QStringLiteral("Музыка - 42"));
        QVERIFY(w.findChild<QWidget *>(QStringLiteral("musicFolderButton"))->isVisible());
        // Break was left on "chosen", and start() put a file in its folder, so there is something
        // to pick from.
        QVERIFY(w.findChild<QComboBox *>(QStringLiteral("breakFileCombo"))->isEnabled());
        // Begin was switched back to random, which turns its file list off although it has two
        // files.
        QVERIFY(!w.findChild<QComboBox *>(QStringLiteral("beginFileCombo"))->isEnabled());
        QVERIFY(!w.findChild<QComboBox *>(QStringLiteral("endFileCombo"))->isEnabled());  // no files to choose
        // The last placement case left 21: on top, not at the left.
        QCOMPARE(m_program->settings().values().placement, (StripPlacement{true, false}));
    }

    void announcementsOffHidesTheKindAndTheSounds()
    {
        window().show();
        // Pressed twice in this test, off and then on, to see that the groups return and do not
        // merely vanish.
        press(window().findChild<QCheckBox *>(QStringLiteral("announcementsCheck")));
        QVERIFY(!window().findChild<QWidget *>(QStringLiteral("announcementKindGroup"))->isVisible());
        QVERIFY(!window().findChild<QWidget *>(QStringLiteral("soundGroup"))->isVisible());
        press(window().findChild<QCheckBox *>(QStringLiteral("announcementsCheck")));
        QVERIFY(window().findChild<QWidget *>(QStringLiteral("announcementKindGroup"))->isVisible());
        QVERIFY(window().findChild<QWidget *>(QStringLiteral("soundGroup"))->isVisible());
    }

    void autostartEntryFollowsItsCheckBox()
    {
        // The entry is named after the running executable, here the test itself, without its last
        // suffix. There are two copies to follow: one in the session's autostart folder and the
        // program's own in its folder.
        const QString entry = m_fx.runtime() + QStringLiteral("/config/autostart/")
            + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + QStringLiteral(".desktop");
        const QString own = m_fx.folder() + u'/' + QFileInfo(entry).fileName();
        auto *check = window().findChild<QCheckBox *>(QStringLiteral("autostartCheck"));
        window().show();
        press(check);
        QVERIFY(QFile::exists(entry));
        const QString text = QString::fromUtf8(fileBytes(own));
        // The checks include the line breaks, so each key must stand alone on its line with
        // exactly this value; the executable's path is in quotes.
        QVERIFY2(text.contains(QStringLiteral("\nPath=") + m_fx.folder() + u'\n'), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("\nExec=\"") + QCoreApplication::applicationFilePath() + QStringLiteral("\"\n")),
                 qPrintable(text));
        // An entry already in the autostart folder is left as it is.
        writeFileAtomic(entry, "kept");
        // Switching off takes both copies away, even though the one in the autostart folder no
        // longer has the text the program wrote.
        press(check);
        QVERIFY(!QFile::exists(entry));
        QVERIFY(!QFile::exists(own));
        press(check);
        writeFileAtomic(entry, "kept");
        press(check);
        press(check);
        // After off and on again the entry is a fresh one: it equals the program's own copy and
        // not the "kept" written over it before.
        QCOMPARE(fileBytes(entry), QByteArray(fileBytes(own)));
        // The test ends with the box on, so the session's entry is taken away by hand.
        QFile::remove(entry);
    }

    void lessonNumbersFollowAtTheNextClose()
    {
        window().show();
        press(window().findChild<QCheckBox *>(QStringLiteral("lessonZeroCheck")));
        // Still 1 right after the click: the labels wait for the close, although the cell is
        // stored at once.
        QCOMPARE(label("lessonNumberLabel1"), QStringLiteral("1"));
        window().close();
        QCOMPARE(label("lessonNumberLabel1"), QStringLiteral("0"));
        // The last of the ten rows as well: counting from zero runs from 0 to 9.
        QCOMPARE(label("lessonNumberLabel10"), QStringLiteral("9"));
    }

    void closingStoresTheServerFieldsWhenTheyAreSound()
    {
        SettingsWindow &w = window();
        w.show();
        // Typed as keys, so that the fields' handling of editing runs as it does for a user.
        typeInto(edit("serverAddressEdit"), QStringLiteral("10.0.0.5"));
        typeInto(edit("serverPortEdit"), QStringLiteral("4000"));
        // close() gives false when the window refuses to close, so its result is part of the check
        // here and in the loop.
        QVERIFY(w.close());
        QCOMPARE(m_program->store().read(cell::ServerAddress), QStringLiteral("10.0.0.5"));
        QCOMPARE(m_program->store().read(cell::ServerPort), QStringLiteral("4000"));

        // One way to be wrong in each row: a letter among the digits, a port above 65535, a part
        // of the address above 255, and a name where four numbers are wanted.
        const struct {
            const char *field;
            const char *typed;
            const char *problem;
        } bad[] = {
            {"serverPortEdit", "40a", "serverPortProblem"},
            {"serverPortEdit", "70000", "serverPortProblem"},
            {"serverAddressEdit", "192.168.1.300", "serverAddressProblem"},
            {"serverAddressEdit", "school.local", "serverAddressProblem"},
        };
        for (const auto &b : bad) {
            w.show();
            edit(b.field)->clear();
            typeInto(edit(b.field), QLatin1String(b.typed));
            // The problem is already named while typing, before any attempt to close.
            QVERIFY(!w.findChild<QLabel *>(QLatin1String(b.problem))->text().isEmpty());
            // A refused close leaves the window open and the store with the last sound pair, so a
            // bad field costs the user nothing that was stored.
            QVERIFY2(!w.close(), b.typed);
            QVERIFY(w.isVisible());
            QCOMPARE(m_program->store().read(cell::ServerAddress), QStringLiteral("10.0.0.5"));
            QCOMPARE(m_program->store().read(cell::ServerPort), QStringLiteral("4000"));
            // Both fields are made sound again, whichever was spoilt, so that the window closes
            // and the next row starts from a good pair.
            edit("serverAddressEdit")->setText(QStringLiteral("10.0.0.5"));
            edit("serverPortEdit")->setText(QStringLiteral("4000"));
            QVERIFY(w.close());
        }
    }

    void closingMakesTheFirstSchemeActive()
    {
        m_program->schemes().activateNext();
        QCOMPARE(m_program->bellDay().schemeName(), QStringLiteral("Вторая"));
        window().show();
        // The second scheme is both active and selected before the close, so neither of the two
        // can be why the first becomes active.
        select(1);
        window().close();
        QCOMPARE(m_program->schemes().activePosition(), 1);
        QCOMPARE(m_program->bellDay().schemeName(), QStringLiteral("Первая"));
        QVERIFY(m_program->strip().isVisible());
    }

    void theStripsArrowsDoNotMoveTheSelection()
    {
        select(0);
        QTest::mouseClick(m_program->strip().findChild<QLabel *>(QStringLiteral("lightNextArrow")), Qt::LeftButton);
        // The arrow on the strip changes the active scheme, which the settings window does not
        // mirror: its selected row stays 0, so an edit under way is not taken from the user.
        QCOMPARE(m_program->schemes().activePosition(), 2);
        QCOMPARE(list()->currentRow(), 0);
    }

    // The first four columns are what the store holds, the rest is what the window must show for
    // it.
    void theSettingsLoad_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("white");
        QTest::addColumn<QString>("placement");
        QTest::addColumn<QString>("shownAddress");
        QTest::addColumn<QString>("shownPort");
        QTest::addColumn<bool>("whiteShown");
        QTest::addColumn<QString>("vertical");
        QTest::addColumn<QString>("horizontal");
        // Each field is judged by itself: the address is dropped because of the 300, while the
        // port beside it is kept. A placement of 0 falls back to bottom and centre.
        QTest::newRow("out of range") << "192.168.1.300" << "4000" << "1" << "0" << "" << "4000" << true << "bottomRadio" << "centreRadio";
        // "x" is no port, so the field is left empty; an empty placement gives the same bottom and
        // centre as 0.
        QTest::newRow("three parts") << "10.0.0" << "x" << "0" << "" << "" << "" << false << "bottomRadio" << "centreRadio";
        QTest::newRow("five parts") << "1.2.3.4.5" << "" << "" << "21" << "" << "" << false << "topRadio" << "centreRadio";
        // An address is shown just as it was stored, the leading zero included, and is not
        // rewritten as 10.0.0.1.
        QTest::newRow("leading zeros") << "010.0.0.1" << "4000" << "1" << "12" << "010.0.0.1" << "4000" << true << "bottomRadio" << "leftRadio";
        QTest::newRow("top left") << "" << "" << "1" << "22" << "" << "" << true << "topRadio" << "leftRadio";
    }

    void theSettingsLoad()
    {
        QFETCH(QString, address);
        QFETCH(QString, port);
        QFETCH(QString, white);
        QFETCH(QString, placement);
        QFETCH(QString, shownAddress);
        QFETCH(QString, shownPort);
        QFETCH(bool, whiteShown);
        QFETCH(QString, vertical);
        QFETCH(QString, horizontal);
        // Takes the place of the program from init(), because the cells have to be in the store
        // before the program reads them.
        start({{cell::ServerAddress, address}, {cell::ServerPort, port}, {cell::WhiteText, white},
               {cell::Placement, placement}, {cell::RingOffset, QStringLiteral("-40")}});
        QCOMPARE(edit("serverAddressEdit")->text(), shownAddress);
        QCOMPARE(edit("serverPortEdit")->text(), shownPort);
        QCOMPARE(window().findChild<QRadioButton *>(QStringLiteral("whiteTextRadio"))->isChecked(), whiteShown);
        QCOMPARE(window().findChild<QSpinBox *>(QStringLiteral("ringOffsetSpin"))->value(), -40);
        QVERIFY(window().findChild<QRadioButton *>(vertical)->isChecked());
        QVERIFY(window().findChild<QRadioButton *>(horizontal)->isChecked());
        // White text goes with the light arrows and black text with the dark ones; exactly one
        // kind shows.
        QCOMPARE(m_program->strip().findChild<QLabel *>(QStringLiteral("lightNextArrow"))->isVisible(), whiteShown);
        QCOMPARE(m_program->strip().findChild<QLabel *>(QStringLiteral("darkNextArrow"))->isVisible(), !whiteShown);
        QCOMPARE(window().findChild<QLabel *>(QStringLiteral("todayLabel"))->text(), QStringLiteral("сегодня понедельник"));
        // The editor opens on today's weekday. The fixture's day is a Monday, so it is the first
        // button.
        QVERIFY(window().findChild<QRadioButton *>(QStringLiteral("dayButton1"))->isChecked());
    }

    void autostartAtLoad()
    {
        const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + QStringLiteral(".desktop");
        const QString entry = m_fx.runtime() + QStringLiteral("/config/autostart/") + name;
        // No box is clicked here: the stored cell alone must bring about both entries at load.
        start({{cell::Autostart, QStringLiteral("1")}});
        QVERIFY(QFile::exists(entry));
        QVERIFY(QFile::exists(m_fx.folder() + u'/' + name));
        // Off at load: the session's entry goes, and no entry is made.
        start({{cell::Autostart, QStringLiteral("0")}});
        QVERIFY(!QFile::exists(entry));
        QVERIFY(!QFile::exists(m_fx.folder() + u'/' + name));
    }

    // In server mode the bell table is greyed, and a line over it says where its schemes come
    // from and how to edit them; in local mode the line goes.
    void serverModeLeavesTheSchemesReadOnly()
    {
        SettingsWindow &w = window();
        // Stored before the source is switched, since the line over the table names this address
        // and port.
        m_program->settings().setServer(QStringLiteral("192.168.1.10"), QStringLiteral("5000"));
        w.show();
        select(0);
        QVERIFY(box(1, 1)->isEnabled());
        auto *source = w.findChild<QLabel *>(QStringLiteral("serverSchemesLabel"));
        // The label must exist and be hidden. Looking for it first keeps a wrong name from passing
        // as "not visible".
        QVERIFY(source && !source->isVisible());
        press(w.findChild<QRadioButton *>(QStringLiteral("sourceServerRadio")));
        QCOMPARE(m_program->settings().values().source, SchemeSource::Server);
        QVERIFY(source->isVisible());
        QCOMPARE(source->text(), QStringLiteral("Схемы звонков загружены с сервера 192.168.1.10:5000. Изменить их можно "
                                                "на сервере; чтобы править здесь, выберите «Локально»."));
        // The address stored is the one said.
        m_program->settings().setServer(QStringLiteral("10.0.0.7"), QStringLiteral("5001"));
        // The line follows a later change of the address without the source being switched again.
        QVERIFY(source->text().contains(QStringLiteral("с сервера 10.0.0.7:5001.")));
        for (int row = 1; row <= 10; ++row)
            for (int column = 1; column <= 6; ++column)
                QVERIFY(!box(row, column)->isEnabled());
        // Saving, adding, deleting and moving are all shut off, because each would change schemes
        // that belong to the server.
        QVERIFY(!w.findChild<QPushButton *>(QStringLiteral("saveSchemeButton"))->isEnabled());
        QVERIFY(!w.findChild<QWidget *>(QStringLiteral("copyDayButton"))->isVisible());
        QVERIFY(!edit("schemeNameEdit")->isEnabled());
        QVERIFY(!action("deleteAction")->isEnabled());
        QVERIFY(!action("moveDownAction")->isEnabled());
        // The day buttons and the table copy still work.
        QVERIFY(w.findChild<QWidget *>(QStringLiteral("dayButton2"))->isEnabled());
        QVERIFY(w.findChild<QWidget *>(QStringLiteral("copyTableButton"))->isEnabled());
        press(w.findChild<QRadioButton *>(QStringLiteral("sourceLocalRadio")));
        QCOMPARE(m_program->settings().values().source, SchemeSource::Local);
        QVERIFY(!source->isVisible());
        QVERIFY(box(1, 1)->isEnabled());
        QVERIFY(w.findChild<QWidget *>(QStringLiteral("copyDayButton"))->isVisible());

        // Once the server's list is read, it stays shown and greyed until the window closes and
        // «Локально» is applied: the line stays and says so. (No address: nothing to connect to.)
        m_program->settings().setServer(QString(), QString());
        press(w.findChild<QRadioButton *>(QStringLiteral("sourceServerRadio")));
        // Stands for the tray's reload command, which makes the program read the schemes from the
        // source now set.
        Q_EMIT m_program->tray().reloadWanted();
        QVERIFY(!m_program->schemes().isEditable());
        // Choosing local does not bring the local schemes back by itself: the server's are still
        // loaded, so the editor must stay closed to changes.
        press(w.findChild<QRadioButton *>(QStringLiteral("sourceLocalRadio")));
        QVERIFY(source->isVisible());
        QCOMPARE(source->text(), QStringLiteral("Схемы звонков загружены с сервера. Локальные схемы можно будет править "
                                                "после закрытия окна настроек."));
        QVERIFY(!edit("schemeNameEdit")->isEnabled());
        // The close applies the source, and the schemes can be edited again from here on; the
        // window opened afterwards shows no line.
        QVERIFY(w.close());
        QVERIFY(m_program->schemes().isEditable());
        w.show();
        QVERIFY(!source->isVisible());
        QVERIFY(edit("schemeNameEdit")->isEnabled());
    }

    // «Календарь звонков…» opens the calendar page; the program's bell day follows the school's entries,
    // and in server mode the district's too, which the page shows but cannot delete.
    void theCalendarWindowOpensFromTheSettingsAndFollowsTheSource()
    {
        // The server's files lie in a folder of their own under the program's, beside the local
        // ones. Both calendars cover Monday the 14th, each with its own reason, so the text shown
        // tells which one won.
        const QString server = m_fx.folder() + QStringLiteral("/server");
        QVERIFY(QDir().mkpath(server));
        writeFileAtomic(local() + QStringLiteral("/kalendar.ini"), encode1251(QStringLiteral("14.12.2026; нет звонков; Праздник\r\n")));
        writeFileAtomic(server + QStringLiteral("/kalendar.ini"), encode1251(QStringLiteral("14.12.2026-18.12.2026; нет звонков; Карантин\r\n")));
        writeFileAtomic(server + QStringLiteral("/spisok.ini"), schemeListBytes({QStringLiteral("Первая")}));
        writeFileAtomic(server + QStringLiteral("/Первая.ini"), encode1251(mondayScheme(QStringLiteral("8:30"))));
        Q_EMIT m_program->tray().reloadWanted();  // «Обновить»
        // The status text is brought up to date by a tick; after the reload it names the scheme
        // and, on the next line, the reason for no bells.
        m_program->bellDay().tick();
        QCOMPARE(m_program->bellDay().statusText(), QStringLiteral("Первая\r\nПраздник"));

        SettingsWindow &w = window();
        w.show();
        auto *button = w.findChild<QPushButton *>(QStringLiteral("calendarButton"));
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        auto *page = qobject_cast<CalendarPage *>(w.calendarWindow());
        // The page is a window of its own, not a part laid out inside the settings window.
        QVERIFY(page && page->isVisible() && page->isWindow());
        // The server's calendar is on disk already, yet in local mode only the school's entry is
        // listed.
        QCOMPARE(page->entryTexts().size(), 1);
        QCOMPARE(page->previewWhy(), QStringLiteral("понедельник 14.12.2026: нет звонков (Праздник)"));

        // The school's single day still beats the district's range. The page holds the settings
        // window while it is open: it is closed to switch the source.
        QVERIFY(page->close());
        press(w.findChild<QRadioButton *>(QStringLiteral("sourceServerRadio")));
        QCOMPARE(m_program->settings().values().source, SchemeSource::Server);
        // Switching the source is not enough for the calendar either: the reload is what reads the
        // district's entries, and the list then has two.
        Q_EMIT m_program->tray().reloadWanted();
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(page->isVisible());
        QCOMPARE(page->entryTexts().size(), 2);
        QCOMPARE(page->previewWhy(), QStringLiteral("понедельник 14.12.2026: нет звонков (Праздник)"));
        // Tuesday the 15th lies within the district's 14 to 18 and has no entry of the school's,
        // so the quarantine applies. As the clock jumps by a day, the bell day is resumed before
        // it is ticked.
        m_fx.clock().set(QDateTime(kMonday.addDays(1), QTime(9, 2, 30)));
        m_program->bellDay().resume();
        m_program->bellDay().tick();
        QCOMPARE(m_program->bellDay().statusText(), QStringLiteral("Первая\r\nКарантин"));
        auto *entries = page->findChild<QTableWidget *>(QStringLiteral("calendarEntries"));
        auto *remove = page->findChild<QPushButton *>(QStringLiteral("calendarRemove"));
        entries->setCurrentCell(1, 0);  // the district's, listed after the school's day that ends first
        // Removal follows the selected row: off for the district's entry and on again for the
        // school's.
        QVERIFY(!remove->isEnabled());
        entries->setCurrentCell(0, 0);
        QVERIFY(remove->isEnabled());

        // The page closes with the window.
        QVERIFY(w.close());
        QVERIFY(!page->isVisible());
    }

    void theReducedWindowSavesAndReloadsNothingOnClose()
    {
        SettingsWindow &w = window();
        // The signal stands for a close of the full window only; here it must not come at all.
        QSignalSpy closed(&w, &SettingsWindow::fullyClosed);
        // Set while the window is hidden, as the reduced form is chosen before it opens.
        w.setReduced(true);
        w.show();
        QVERIFY(!w.findChild<QWidget *>(QStringLiteral("settingsArea"))->isVisible());
        QVERIFY(!w.findChild<QWidget *>(QStringLiteral("saveSchemeButton"))->isVisible());
        QVERIFY(!edit("schemeNameEdit")->isVisible());
        QVERIFY(list()->isVisible());
        // The port field is hidden but still there. Its text is set to prove that the close does
        // not store it: the cell stays empty.
        edit("serverPortEdit")->setText(QStringLiteral("4000"));
        m_program->schemes().activateNext();
        QVERIFY(w.close());
        QCOMPARE(closed.size(), 0);
        QCOMPARE(m_program->store().read(cell::ServerPort), QString());
        // A close of the full window would make the first scheme active. The reduced one leaves
        // the second as it is.
        QCOMPARE(m_program->schemes().activePosition(), 2);
    }

    // The reduced window hides parts of the scheme list while the window is closed; the full one
    // opened after it is laid out as the first one was, not at the reduced list's size.
    void theFullWindowOpensAtItsSizeAfterTheReducedOne()
    {
        SettingsWindow &w = window();
        // False asks for the full window and true for the reduced one.
        m_program->openSettings(false);
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QSize full = w.size();
        // The size alone could match with the groups shifted inside, so the place of one group
        // within the window is recorded too.
        const QPoint server = w.findChild<QWidget *>(QStringLiteral("serverGroup"))->mapTo(&w, QPoint());
        QVERIFY(w.close());
        m_program->openSettings(true);
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The reduced window must really have been smaller both ways, or the comparison after it
        // would prove nothing.
        QVERIFY(w.width() < full.width() && w.height() < full.height());
        QVERIFY(w.close());
        m_program->openSettings(false);
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.size(), full);
        QCOMPARE(w.findChild<QWidget *>(QStringLiteral("serverGroup"))->mapTo(&w, QPoint()), server);
    }

    // The desktop writes the program's name after a title unless the title ends in it (Qt's rule
    // for a window title): the window's title bar names the program once.
    void theTitleNamesTheProgramOnce()
    {
        // Rebuilds the title as the desktop would show it. "Настройки" becomes "Настройки —
        // Колокорд", with the name once; a title with the name at its beginning would get it a
        // second time and fail.
        const QString title = window().windowTitle();
        const QString shown = title.endsWith(QStringLiteral("Колокорд")) ? title : title + QStringLiteral(" — Колокорд");
        QCOMPARE(shown.count(QStringLiteral("Колокорд")), 1);
        QVERIFY2(title.startsWith(QStringLiteral("Настройки")), qPrintable(title));
    }

    // The text colour sits in the «Настройки» group with the volumes: Tab reaches it after the
    // voice or bell choice, as it did beside them.
    void tabReachesTheTextColourAfterTheAnnouncementKind()
    {
        SettingsWindow &w = window();
        w.show();
        w.activateWindow();
        // Only an active window has a focus widget, and the checks below ask the application for
        // it.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Within a group of radio buttons Tab stops at the checked one, so both the starting point
        // and the expected next stop depend on the stored settings.
        const bool white = m_program->settings().values().textColour == TextColour::White;
        auto *kind = w.findChild<QRadioButton *>(m_program->settings().values().voiceMode ? QStringLiteral("voiceRadio")
                                                                                           : QStringLiteral("bellRadio"));
        kind->setFocus(Qt::TabFocusReason);
        QTest::keyClick(kind, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(),
                 white ? QStringLiteral("whiteTextRadio") : QStringLiteral("blackTextRadio"));
        // From the text colour one more Tab must lead on to the volumes, which places the colour
        // between the two.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("announceVolumeSlider"));
    }

    void lessonZeroAtLoadNumbersTheRows()
    {
        // At load the rows are numbered from zero straight away, without the close that a change
        // of the check box waits for.
        start({{cell::LessonZero, QStringLiteral("1")}});
        QCOMPARE(label("lessonNumberLabel1"), QStringLiteral("0"));
    }

private:
    // Prepares a folder with two schemes whose Mondays start at 8:30 and 8:40, plus any cells
    // given, and starts a program on it. It may be called again within a test; m_program then
    // points to the new program, and pointers to widgets of the earlier one must not be used
    // further.
    void start(const testing::ProgramFixture::Cells &cells = {})
    {
        QVERIFY(m_fx.writeFolder({QStringLiteral("Первая"), QStringLiteral("Вторая")}, cells,
                                 {QStringLiteral("8:30"), QStringLiteral("8:40")}));
        // Two files to begin with, one for the break and none for the end, which is the difference
        // the checks on the file lists use. Their content plays no part.
        QDir().mkpath(m_fx.folder() + QStringLiteral("/sound/1/begin"));
        for (const char *name : {"a.mp3", "b.mp3"})
            writeFileAtomic(m_fx.folder() + QStringLiteral("/sound/1/begin/") + QLatin1String(name), "x");
        QDir().mkpath(m_fx.folder() + QStringLiteral("/sound/1/peremena"));
        writeFileAtomic(m_fx.folder() + QStringLiteral("/sound/1/peremena/c.mp3"), "x");
        Program &program = m_fx.create();
        m_program = &program;
        // Emptied and connected before start(), so that messages shown during the load are caught
        // and those of an earlier program are not.
        m_shown.clear();
        connect(&program.settingsWindow(), &SettingsWindow::userMessage, this,
                [this](const QString &text, MessageKind) { m_shown << text; });
        program.start();
    }

    QString local() const { return m_fx.local(); }
    // Goes through m_program, so this and the finders below work only between start() and
    // cleanup().
    SettingsWindow &window() { return m_program->settingsWindow(); }
    QListWidget *list() { return window().findChild<QListWidget *>(QStringLiteral("schemeList")); }
    // Gives null for a name that is not found, like the other finders here.
    QLineEdit *edit(const char *name) { return window().findChild<QLineEdit *>(QLatin1String(name)); }
    QAction *action(const char *name) { return window().findChild<QAction *>(QLatin1String(name)); }
    QString label(const char *name) { return window().findChild<QLabel *>(QLatin1String(name))->text(); }
    // Rows run from 1 to 10 and columns from 1 to 6, as in the object names: the second lesson's
    // length is schemeBox2_5.
    QComboBox *box(int row, int column)
    {
        return window().findChild<QComboBox *>(QStringLiteral("schemeBox%1_%2").arg(row).arg(column));
    }
    // Everything shown since the last clear, in order, with a bar between messages. Comparing it
    // with one text thus also checks that there was only one.
    QString messages() const { return m_shown.join(u'|'); }

    // Types a name and clicks the add button, as a user would.
    void type(const QString &name)
    {
        // Emptied first, since a refused name may still stand in the field.
        edit("schemeNameEdit")->clear();
        typeInto(edit("schemeNameEdit"), name);
        QTest::mouseClick(window().findChild<QToolButton *>(QStringLiteral("addSchemeButton")), Qt::LeftButton);
    }

    void select(int row)
    {
        QListWidget *l = list();
        // A real click on the row's centre, which also counts when the row is current already:
        // that is how a test reads a scheme's file again.
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(row)).center());
        QCOMPARE(l->currentRow(), row);
    }

    // Picks an item of a grid box, as the user's choice in its drop-down list.
    void choose(int row, int column, const QString &text)
    {
        QComboBox *b = box(row, column);
        // A value can be set from code in a disabled box too, so without this check a test could
        // make a choice that no user can.
        QVERIFY(b->isEnabled());
        // findText() gives -1 for a text the box does not have, and setting that index would clear
        // the box instead of failing.
        const int index = b->findText(text);
        QVERIFY(index >= 0);
        // Emits currentIndexChanged, and only if the index differs from the present one: choosing
        // the value already shown sets nothing going.
        b->setCurrentIndex(index);
    }

    // The six boxes of a row, joined by spaces.
    QString shown(int row)
    {
        QStringList texts;
        for (int c = 1; c <= 6; ++c)
            texts << box(row, c)->currentText();
        return texts.join(u' ');
    }

    // Holds the folder, the clock and the program; the tests reach the program through m_program
    // and do not own it.
    testing::ProgramFixture m_fx;
    Program *m_program = nullptr;  // the fixture's program
    // Filled by the connection made in start().
    QStringList m_shown;
};

// Makes the main function with a QApplication, which widgets need. The moc file is included below
// because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(SettingsWindowTest)
#include "test_settings_window.moc"
