// The tray menu, the strip's placement pause while it is open, and the side panel: its slide on
// screen, its buttons in local mode, and its place at the left edge.

#include "core/clock_sync.h"
#include "bells/bell_day.h"
#include "support/program_fixture.h"
#include "windows/journal_window.h"
#include "windows/message_window.h"
#include "windows/program.h"
#include "windows/settings_window.h"
#include "windows/side_panel.h"
#include "windows/status_strip.h"
#include "windows/tray_presence.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QtTest>

using namespace kk;

namespace {

// Drives a whole Program through its tray menu, status strip and side panel, and checks the
// windows, positions and signals that follow. init() starts a program for each slot and cleanup()
// drops it, so a slot begins with a program of its own. Menu items are reached by position, so the
// order checked in the caption test is what the other slots rely on. findTopLevel serves to reach
// a window by its object name, and gives null when no top-level widget bears it.
QWidget *findTopLevel(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == name)
            return w;
    }
    return nullptr;
}

} // namespace

class DesktopPresenceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_fixture.installTemplate());
        // The fixture keeps the program; m_program only points at it and is valid until the reset
        // in cleanup().
        m_program = &m_fixture.start();
        QVERIFY(m_program->isFirstCopy());
        // With the ticker stopped, its ticks cannot place the strip between two steps of a test;
        // the slots call placeStrip() themselves.
        m_program->bellDay().ticker().stop();
    }

    void cleanup()
    {
        m_fixture.reset();
        m_program = nullptr;
    }

    void theMenuHasItsCaptionsInOrderAndNeedsTheServerForTimetableAndMenu_data()
    {
        QTest::addColumn<bool>("serverMode");
        QTest::newRow("local") << false;
        QTest::newRow("server") << true;
    }

    void theMenuHasItsCaptionsInOrderAndNeedsTheServerForTimetableAndMenu()
    {
        QFETCH(bool, serverMode);
        TrayPresence &tray = m_program->tray();
        // The mode is set on the tray directly, so the server row needs no connection.
        tray.setServerMode(serverMode);
        // A separator is an action too: it takes index 5, with an empty text, which is why the
        // lists below have seven entries and "Выход" is the last.
        const QList<QAction *> top = tray.menu()->actions();
        QStringList captions;
        QList<bool> enabled;
        for (QAction *a : top) {
            captions << a->text();
            enabled << a->isEnabled();
        }
        // «Выход» stands apart, after a separator.
        QCOMPARE(captions, (QStringList{"Звонки", "Расписание уроков", "Меню", "Журнал звонков", "О программе", "", "Выход"}));
        QVERIFY(top.at(5)->isSeparator());
        // Only the two items after the first follow the mode: the local row expects true, false,
        // false, then four times true.
        QCOMPARE(enabled, (QList<bool>{true, serverMode, serverMode, true, true, true, true}));
        QMenu *bells = top.first()->menu();
        QVERIFY(bells);
        QStringList sub;
        for (QAction *a : bells->actions())
            sub << a->text();
        QCOMPARE(sub, (QStringList{"Настройка", "Обновить"}));
        // The name, then whether the clock is synchronised (what this machine says).
        const QStringList tip = tray.icon()->toolTip().split(u'\n');
        QCOMPARE(tip.size(), 2);
        QCOMPARE(tip.first(), QStringLiteral("Колокорд \"Каленур\""));
        // The state of the clock depends on the machine running the test, so any of the three
        // texts passes.
        QVERIFY2((QStringList{clockSyncText(ClockSync::Unknown), clockSyncText(ClockSync::Synchronised),
                              clockSyncText(ClockSync::NotSynchronised)})
                     .contains(tip.last()),
                 qPrintable(tip.last()));
        QVERIFY(!tray.icon()->icon().isNull());
    }

    void theItemsDoWhatTheySay()
    {
        TrayPresence &tray = m_program->tray();
        QMenu *bells = tray.menu()->actions().first()->menu();
        bells->actions().at(0)->trigger();  // "Настройка"
        QVERIFY(m_program->settingsWindow().isVisible());
        m_program->settingsWindow().hide();

        // «Журнал звонков» opens the journal on today, with what the journal holds (the start).
        tray.menu()->actions().at(3)->trigger();
        JournalWindow &journal = m_program->journalWindow();
        QVERIFY(journal.isVisible());
        // The expected day comes from the fixture's clock, the one the program runs by, and not
        // from the computer's date.
        QCOMPARE(journal.date(), m_fixture.clock().now().date());
        QCOMPARE(journal.rows(), 1);
        QCOMPARE(journal.cellText(0, 1), QStringLiteral("Программа запущена"));
        journal.hide();

        // «О программе» says what this copy is and where it keeps things, as the owners have them.
        tray.menu()->actions().at(4)->trigger();
        // This line is reached only once trigger() has returned, so the box has to open without
        // blocking. The cast passes null through, so the check below covers both a missing box and
        // one of another type.
        auto *about = qobject_cast<QMessageBox *>(findTopLevel(QStringLiteral("aboutBox")));
        QVERIFY(about);
        QVERIFY(about->isVisible());
        QCOMPARE(about->windowTitle(), QStringLiteral("О программе"));
        const QString folder = QDir::toNativeSeparators(m_program->folder().root());
        // Splitting the text and looking for each entry as a whole line means that a path with
        // something appended to it does not pass.
        for (const QString &line : {QStringLiteral("Папка программы: ") + folder,
                                    QStringLiteral("Журнал звонков: ") + QDir::toNativeSeparators(m_program->folder().journalFolder()),
                                    QStringLiteral("Расписание звонков: из папки программы"),
                                    // the clock as the tray's tool tip says it, from the same owner
                                    tray.icon()->toolTip().split(u'\n').last()})
            QVERIFY2(about->text().split(u'\n').contains(line), qPrintable(about->text()));
        QVERIFY(about->text().startsWith(QStringLiteral("Колокорд «Каленур», версия ")));
        about->close();

        // The spy has to exist before "Выход" is triggered, as it records only what is emitted
        // after its creation. The signal's first argument is checked as the exit code.
        QSignalSpy exits(m_program, &Program::exitRequested);
        m_program->settingsWindow().show();  // "Выход" ends the program with the settings open too
        tray.menu()->actions().last()->trigger();
        QCOMPARE(exits.size(), 1);
        QCOMPARE(exits.first().first().toInt(), 0);
    }

    void theStripStaysPutWhileTheMenuIsOpen()
    {
        StatusStrip &strip = m_program->strip();
        m_program->placeStrip();
        // The position is taken from a real placement, so the test holds on any screen size.
        const QPoint placed = strip.pos();
        QVERIFY(strip.isVisible());

        // Emitting the menu's own signals stands for opening and closing it, without a popup on
        // screen that would wait for input.
        Q_EMIT m_program->tray().menu()->aboutToShow();
        // The strip is both moved and hidden, so a placement that wrongly went ahead would show in
        // its position or in its visibility.
        strip.move(5, 5);
        strip.hide();
        m_program->placeStrip();  // the second's placement while the menu is open
        QCOMPARE(strip.pos(), QPoint(5, 5));
        QVERIFY(!strip.isVisible());

        Q_EMIT m_program->tray().menu()->aboutToHide();  // placed again at once
        QCOMPARE(strip.pos(), placed);
        QVERIFY(strip.isVisible());
    }

    void theSidePanelSitsAtTheLeftEdgeAndSlidesOutAndBack()
    {
        SidePanel &panel = m_program->sidePanel();
        panel.show();
        m_program->placeStrip();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // At 105 wide and x = -97, a strip of 8 pixels stays on screen. The top is 170 above the
        // middle: a screen 1080 high gives y = 370.
        QCOMPARE(panel.pos(), QPoint(-97, screen.height() / 2 - 170));
        QCOMPARE(panel.size(), QSize(105, 300));

        // With the button at the panel's x = 0, its point 100 falls at screen x = 3, inside the
        // visible 8 pixels; a point left of 97 would be off the screen.
        QTest::mouseMove(panel.button(SidePanel::Button::Timetable), QPoint(100, 50));
        // The slide takes time, so the stage is polled while events are processed; the sizes are
        // read only once it has ended.
        QTRY_COMPARE(panel.motion().stage(), SidePanelMotion::Stage::Out);
        // Out, 202 - 97 = 105 pixels are on screen, and a button at x = 97 within the panel starts
        // exactly at the screen's left edge.
        QCOMPARE(panel.width(), 202);
        QCOMPARE(panel.button(SidePanel::Button::Bells)->x(), 97);
        QCOMPARE(panel.pos().x(), -97);  // only the width changes
        // About a second out, then back in by itself.
        QTRY_COMPARE_WITH_TIMEOUT(panel.motion().stage(), SidePanelMotion::Stage::In, 3000);
        QCOMPARE(panel.width(), 105);
        QCOMPARE(panel.button(SidePanel::Button::Menu)->x(), 0);
    }

    void inLocalModeTheTimetableAndMenuButtonsOnlySaySoAndTheBellsOpenTheSettings()
    {
        SidePanel &panel = m_program->sidePanel();
        panel.show();
        // The spy shows that in local mode the click ends at the message and no timetable is asked
        // for.
        QSignalSpy timetable(&panel, &SidePanel::timetableWanted);
        for (SidePanel::Button b : {SidePanel::Button::Timetable, SidePanel::Button::Menu}) {
            QTest::mouseClick(panel.button(b), Qt::LeftButton);
            QCOMPARE(m_program->messageWindow().text(), QStringLiteral("Вы не подключены к серверу"));
            m_program->messageWindow().close();
        }
        QCOMPARE(timetable.size(), 0);
        // Clicking the buttons must not slide the panel out either.
        QCOMPARE(panel.motion().stage(), SidePanelMotion::Stage::In);

        QTest::mouseClick(panel.button(SidePanel::Button::Bells), Qt::LeftButton);
        QVERIFY(m_program->settingsWindow().isVisible());
    }

    void theSidePanelSettingShowsAndHidesIt()
    {
        SidePanel &panel = m_program->sidePanel();
        // Visibility is checked right after the setter with no event processing between, so the
        // change has to reach the panel before the setter returns.
        m_program->settings().setSidePanelShown(true);
        QVERIFY(panel.isVisible());
        m_program->settings().setSidePanelShown(false);
        QVERIFY(!panel.isVisible());
    }

private:
    testing::ProgramFixture m_fixture;
    // Borrowed from m_fixture, and null outside the span from init() to cleanup().
    Program *m_program = nullptr;
};

QTEST_MAIN(DesktopPresenceTest)
#include "test_desktop_presence.moc"
