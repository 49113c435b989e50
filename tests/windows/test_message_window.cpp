// The message window: what it shows, which message wins, what closing it does to the program and
// to the other always-on-top windows.

#include "core/clock.h"
#include "support/fake_sound_port.h"
#include "windows/message_window.h"
#include "windows/program.h"
#include "windows/settings_window.h"
#include "windows/timetable_window.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QtTest>

using namespace kk;

// Drives a real Program's message window through its public calls and simulated clicks, then reads
// the result back from the window and its named child widgets. Qt Test runs init() and cleanup()
// around each test function and each data row, so no queue, shown text or window flag passes from
// one to the next. Only the temporary folder and the hand-set clock outlive a Program. Some checks
// come straight after a close and so demand an immediate effect, while those waiting for a
// following message let the event loop run.
class MessageWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // A failed QVERIFY returns from init(), and Qt Test then skips the test function, so no
        // test runs with a null m_program.
        QVERIFY(m_folder.isValid());
        m_program = std::make_unique<Program>(m_clock, m_folder.path(), std::make_unique<FakeSoundPort>());
    }

    // Runs after a failed test too. Without the reset, init() would build the next Program before
    // the assignment destroyed the old one, and two would briefly share one folder.
    void cleanup() { m_program.reset(); }

    void designState()
    {
        MessageWindow &w = m_program->messageWindow();
        QCOMPARE(w.windowTitle(), QStringLiteral("Информация"));
        // A dialog with its title and a close box only: nothing to minimise or maximise. Without
        // the customize hint the window manager is left to choose the buttons.
        const Qt::WindowFlags flags = w.windowFlags();
        QCOMPARE(w.windowType(), Qt::Dialog);
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
        // Child widgets are looked up by type and object name, so renaming one in the window means
        // changing the lookups here as well.
        QCOMPARE(w.findChild<QPushButton *>(QStringLiteral("understoodButton"))->text(), QStringLiteral("Понятно"));
        // This is the text before any message has been shown, which holds here because init() has
        // just made the window.
        QCOMPARE(w.text(), QStringLiteral("Сообщение"));
        QVERIFY(!w.isVisible());
    }

    void anOrdinaryMessageWaitsItsTurnAndAFatalOneReplaces()
    {
        MessageWindow &w = m_program->messageWindow();
        QPushButton *understood = w.findChild<QPushButton *>(QStringLiteral("understoodButton"));
        w.show(QStringLiteral("Данные сохранены"), MessageKind::Info);
        QVERIFY(w.isVisible());
        QCOMPARE(w.text(), QStringLiteral("Данные сохранены"));
        QCOMPARE(w.kind(), MessageKind::Info);

        // Two things said at start: the second is not lost, and a repeat is not queued twice.
        w.show(QStringLiteral("Файл настроек повреждён"), MessageKind::Info);
        w.show(QStringLiteral("Файл настроек повреждён"), MessageKind::Info);
        // Repeats the message on the screen, where the line before repeated one in the queue.
        // Neither may be added, so four calls leave one message shown and one waiting.
        w.show(QStringLiteral("Данные сохранены"), MessageKind::Info);
        QCOMPARE(w.text(), QStringLiteral("Данные сохранены"));
        QCOMPARE(w.waitingCount(), 1);
        QTest::mouseClick(understood, Qt::LeftButton);
        // The next message may come up only after the click's close has finished, so this keeps
        // the event loop running until the window is visible again.
        QTRY_VERIFY(w.isVisible());
        QCOMPARE(w.text(), QStringLiteral("Файл настроек повреждён"));
        QCOMPARE(w.waitingCount(), 0);

        // Goes to the queue behind the message on the screen, so that the fatal one has both a
        // shown text to replace and a waiting one to discard. The count of 0 below proves the
        // second.
        w.show(QStringLiteral("Ещё одно"), MessageKind::Info);
        w.show(QStringLiteral("Программа уже запущена"), MessageKind::Fatal);
        QCOMPARE(w.text(), QStringLiteral("Программа уже запущена"));
        QCOMPARE(w.kind(), MessageKind::Fatal);
        QCOMPARE(w.waitingCount(), 0);
        w.hide();
    }

    // A text from a file is text: markup is shown as written, and a text too long for the screen
    // is cut with «…» in a window that stays wholly on the screen, its button within reach.
    void aTextFromAFileIsPlainAndFitsTheScreen()
    {
        MessageWindow &w = m_program->messageWindow();
        auto *label = w.findChild<QLabel *>(QStringLiteral("textLabel"));
        const QString markup = QStringLiteral("<h1><font color=red>ЗВОНКИ ОТКЛЮЧЕНЫ</font></h1><img src=\"/tmp/x.png\">");
        w.show(markup, MessageKind::Info);
        // QLabel's default format guesses whether a text is markup, and text() returns the raw
        // string even when it is rendered. The comparison below would therefore pass without plain
        // text being set; this check is the one that rules rendering out.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->text(), markup);
        w.hide();

        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        for (const qsizetype size : {qsizetype(2900), qsizetype(900 * 1024)}) {
            // The phrase is 17 characters long and the division drops the remainder: 2900 / 17
            // gives 170 repeats, or 2890 characters. The larger size gives 54211 repeats, or
            // 921587 characters.
            const QString longText = QStringLiteral("строка календаря ").repeated(size / 17);
            w.show(longText, MessageKind::Info);
            // The window keeps the whole message while its label holds only the cut one, so text()
            // and label->text() differ here on purpose.
            QCOMPARE(w.text(), longText);
            QVERIFY2(screen.contains(w.frameGeometry()) || screen.contains(w.geometry()),
                     qPrintable(QStringLiteral("%1 chars: window at %2,%3 %4x%5 on %6x%7").arg(size).arg(w.x()).arg(w.y())
                                    .arg(w.width()).arg(w.height()).arg(screen.width()).arg(screen.height())));
            QVERIFY(label->text().endsWith(u'…'));
            QVERIFY(label->text().size() < longText.size());
            auto *understood = w.findChild<QPushButton *>(QStringLiteral("understoodButton"));
            // geometry() is in the coordinates of the button's parent, so comparing it with
            // w.rect() is meaningful only while the button is a direct child of the window.
            QVERIFY(w.rect().contains(understood->geometry()));
            w.hide();
        }
    }

    // The window is as wide as its text needs, within a readable line and its screen, never
    // narrower than its whole title, with the icon of its kind beside the text.
    void sizedToItsTextWithTheIconOfItsKind()
    {
        MessageWindow &w = m_program->messageWindow();
        auto *label = w.findChild<QLabel *>(QStringLiteral("textLabel"));
        auto *icon = w.findChild<QLabel *>(QStringLiteral("iconLabel"));
        // Some platforms append the application's display name to a window's title, so the width
        // is measured for the longer form, and in bold.
        QString title = w.windowTitle() + QStringLiteral(" — ") + QGuiApplication::applicationDisplayName();
        QFont bold = w.font();
        bold.setBold(true);
        const int titleNeeds = QFontMetrics(bold).horizontalAdvance(title);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The order matters: the checks after the loop compare the widths of the first and third
        // cases and read the label as the last one left it. Add new cases before the long sentence
        // only together with those indexes.
        const struct
        {
            const char *text;
            MessageKind kind;
            QStyle::StandardPixmap icon;
        } cases[] = {
            {"Данные сохранены", MessageKind::Info, QStyle::SP_MessageBoxInformation},
            {"Программа уже запущена", MessageKind::Fatal, QStyle::SP_MessageBoxCritical},
            {"Звонки «Начало 1 урока» в 8:30, «Перемена перед 2 уроком» в 9:15, «Начало 2 урока» в 9:25 и «Окончание уроков» "
             "в 10:10 не прозвенели: часы переведены через это время (с 8:00 до 10:30)",
             MessageKind::Info, QStyle::SP_MessageBoxInformation},
        };
        QList<int> widths;
        for (const auto &c : cases) {
            const QString text = QString::fromUtf8(c.text);
            w.show(text, c.kind);
            QVERIFY(w.isVisible());
            QCOMPARE(label->text(), text);
            QVERIFY2(w.width() > titleNeeds, qPrintable(QStringLiteral("%1 px for a title of %2").arg(w.width()).arg(titleNeeds)));
            QVERIFY(screen.contains(w.geometry()));
            // Whole: the wrapped text fits its label.
            QVERIFY(label->heightForWidth(label->width()) <= label->height());
            const QImage shown = icon->pixmap().toImage();
            // Drawn from the same style, at the label's size and the window's pixel ratio, so the
            // two images can be compared pixel for pixel.
            const QImage wanted = w.style()->standardIcon(c.icon, nullptr, &w).pixmap(icon->size(), w.devicePixelRatioF()).toImage();
            // Two null images compare equal, so a missing icon has to be ruled out before the
            // comparison.
            QVERIFY(!shown.isNull());
            QCOMPARE(shown, wanted);
            widths << w.width();
            w.hide();
        }
        // A long sentence takes more width than a short one, and wraps rather than running past a line.
        QVERIFY(widths[2] > widths[0]);
        // The label still holds the long sentence, so being taller than one line of its font shows
        // that it wrapped.
        QVERIFY(label->height() > QFontMetrics(label->font()).height());
    }

    // A flood of different messages waits no longer than the window's bound: the rest are counted
    // and said in one last message, and every waiting one is shown before it.
    void aFloodWaitsWithinItsBound()
    {
        MessageWindow &w = m_program->messageWindow();
        QPushButton *understood = w.findChild<QPushButton *>(QStringLiteral("understoodButton"));
        // Takes the screen, so the flood that follows goes to the queue and the bound counts
        // waiting messages only.
        w.show(QStringLiteral("Первое"), MessageKind::Info);
        for (int i = 0; i < 10000; ++i)
            w.show(QStringLiteral("Строка %1").arg(i), MessageKind::Info);
        QCOMPARE(w.waitingCount(), MessageWindow::kMaxWaiting);
        for (int i = 0; i < MessageWindow::kMaxWaiting; ++i) {
            QTest::mouseClick(understood, Qt::LeftButton);
            QTRY_VERIFY(w.isVisible());
            // Messages come up oldest first, and it is the latest that are dropped. Were the bound
            // 20, the clicks would show numbers 0 to 19 and the closing message would count 9980.
            QCOMPARE(w.text(), QStringLiteral("Строка %1").arg(i));
        }
        QTest::mouseClick(understood, Qt::LeftButton);
        QTRY_VERIFY(w.isVisible());
        QCOMPARE(w.text(), QStringLiteral("Не показано сообщений: %1 — их было больше, чем можно показать по очереди.")
                               .arg(10000 - MessageWindow::kMaxWaiting));
        QTest::mouseClick(understood, Qt::LeftButton);
        // Without this the check below could pass before a further message had its chance to
        // appear.
        QCoreApplication::processEvents();  // what a close queues for after itself
        QVERIFY(!w.isVisible());
    }

    void closingEndsTheProgramOnlyForAFatalMessage_data()
    {
        QTest::addColumn<bool>("fatal");
        QTest::addColumn<bool>("byButton");
        QTest::newRow("information, button") << false << true;
        QTest::newRow("information, close box") << false << false;
        QTest::newRow("fatal, button") << true << true;
        QTest::newRow("fatal, close box") << true << false;
    }

    void closingEndsTheProgramOnlyForAFatalMessage()
    {
        QFETCH(bool, fatal);
        QFETCH(bool, byButton);
        MessageWindow &w = m_program->messageWindow();
        // A spy records only what is emitted after it is made, so it has to exist before the
        // window closes.
        QSignalSpy exits(m_program.get(), &Program::exitRequested);
        w.show(QStringLiteral("Текст"), fatal ? MessageKind::Fatal : MessageKind::Info);
        if (byButton)
            QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("understoodButton")), Qt::LeftButton);
        else
            w.close();
        QVERIFY(!w.isVisible());
        QCOMPARE(exits.size(), fatal ? 1 : 0);
        // The guard keeps first() from being called on an empty list, as no signal is expected for
        // information.
        if (fatal)
            QCOMPARE(exits.first().first().toInt(), 1);
    }

    void otherWindowsStepBackWhileAMessageIsShown()
    {
        SettingsWindow &settings = m_program->settingsWindow();
        settings.show();
        settings.openCalendar();
        // All three windows must be on the screen before the message, since a hidden one keeps its
        // flag, as the next test shows.
        m_program->timetableWindow().show();
        const QList<QWidget *> windows = {&settings, settings.calendarWindow(), &m_program->timetableWindow()};
        m_program->messageWindow().show(QStringLiteral("Данные сохранены"), MessageKind::Info);
        for (QWidget *window : windows) {
            QVERIFY2(!window->windowFlags().testFlag(Qt::WindowStaysOnTopHint), qPrintable(window->windowTitle()));
            // Qt hides a widget when setWindowFlags() changes its flags, so a window can lose the
            // flag correctly and still vanish. The same is checked again after the flag returns.
            QVERIFY2(window->isVisible(), qPrintable(window->windowTitle()));
        }

        m_program->messageWindow().close();
        for (QWidget *window : windows) {
            QVERIFY2(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint), qPrintable(window->windowTitle()));
            QVERIFY2(window->isVisible(), qPrintable(window->windowTitle()));
        }
    }

    void hiddenWindowsKeepTheirStyle()
    {
        m_program->messageWindow().show(QStringLiteral("Данные сохранены"), MessageKind::Info);
        QVERIFY(m_program->settingsWindow().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // Showing a window again after a flag change must not bring up one that was never open.
        QVERIFY(!m_program->settingsWindow().isVisible());
    }

private:
    // One folder serves the whole run, so whatever one test's Program writes there is found by the
    // next. It is removed with the test object.
    QTemporaryDir m_folder;
    ManualClock m_clock{QDateTime(QDate(2026, 12, 14), QTime(9, 0))};
    // Declared last so that it is destroyed first, while the clock and the folder it was given
    // still exist.
    std::unique_ptr<Program> m_program;
};

QTEST_MAIN(MessageWindowTest)
#include "test_message_window.moc"
