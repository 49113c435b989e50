// The status strip: where it lies for every stored placement code on a screen of a known size, what
// it shows of the bell day, its colour and arrows from the stored colour, the arrows stepping
// through the schemes, and when it hides.

#include "bells/bell_day.h"
#include "core/settings.h"
#include "desktop/strip_placement.h"
#include "schemes/scheme_list.h"
#include "support/program_fixture.h"
#include "windows/program.h"
#include "windows/settings_window.h"
#include "windows/status_strip.h"
#include "windows/timetable_window.h"
#include "windows/tray_presence.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QtTest>

using namespace kk;
using namespace kk::testing;

// Checks the strip in a program started over stored settings, on one screen of 1920 by 1080, so
// that positions can be compared exactly. Nearly every test first calls start with the setting
// cells and the number of schemes it needs; until then m_program is null. It then clicks, changes
// settings or ticks the bell day, and reads the strip's position, text, colours or visibility. The
// main function at the end sets up the screen before the application exists, and initTestCase
// confirms it. Tests of a bare strip or of stripPosition do without start.
class StripPlacementTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The expected positions below are worked out for this size. If the screen set up in main was
    // not taken, this fails first and QtTest skips the remaining tests, instead of reporting many
    // wrong positions.
    void initTestCase() { QCOMPARE(QGuiApplication::primaryScreen()->virtualGeometry().size(), QSize(1920, 1080)); }

    // m_program points into the fixture, so it becomes invalid with the reset and is cleared along
    // with it.
    void cleanup()
    {
        m_fixture.reset();
        m_program = nullptr;
    }

    // The first digit chooses the edge, 1 for bottom and anything else for top; the second chooses
    // the side, 1 for centre and anything else for left. So 13 lies at (0, 1040) and 31 at (809,
    // 0). A code of 0 and an empty one both fall back to bottom centre. The strip measures 302 by
    // 40, which gives (1920 - 302) / 2 = 809 and 1080 - 40 = 1040.
    void everyPlacementCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("11 bottom centre") << "11" << QPoint(809, 1040);
        QTest::newRow("12 bottom left") << "12" << QPoint(0, 1040);
        QTest::newRow("21 top centre") << "21" << QPoint(809, 0);
        QTest::newRow("22 top left") << "22" << QPoint(0, 0);
        QTest::newRow("0 is bottom centre") << "0" << QPoint(809, 1040);
        QTest::newRow("empty is bottom centre") << "" << QPoint(809, 1040);
        QTest::newRow("a second digit but 1 is left") << "13" << QPoint(0, 1040);
        QTest::newRow("a first digit but 1 is top") << "31" << QPoint(809, 0);
    }

    void everyPlacementCode()
    {
        QFETCH(QString, code);
        QFETCH(QPoint, expected);
        // The code is stored before the program starts, so this covers reading it from the
        // settings file and not just setting it while running.
        start({{cell::Placement, code}}, 2);
        QVERIFY(m_program->strip().isVisible());
        QCOMPARE(m_program->strip().pos(), expected);
    }

    // Choosing top and then left must bring the strip to the corner (0, 0) once the settings
    // window closes. The second half does the same for the timetable window, which also keeps the
    // strip hidden while it is open; there the test calls placeStrip itself before it looks.
    void aPlacementClickMovesTheStrip()
    {
        start({}, 2);
        SettingsWindow &w = m_program->settingsWindow();
        w.show();
        for (const char *name : {"topRadio", "leftRadio"}) {
            auto *radio = w.findChild<QAbstractButton *>(QLatin1String(name));
            // The click lands near the left edge, on the button's mark. A radio button stretched
            // wider than its text does not react to a click on the empty part, where its centre
            // may lie.
            QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
        }
        QVERIFY(!m_program->strip().isVisible());  // hidden while the settings are open
        w.close();
        QVERIFY(m_program->strip().isVisible());
        QCOMPARE(m_program->strip().pos(), QPoint(0, 0));
        m_program->timetableWindow().show();
        m_program->placeStrip();
        QVERIFY(!m_program->strip().isVisible());
        m_program->timetableWindow().hide();
        m_program->placeStrip();
        QVERIFY(m_program->strip().isVisible());
    }

    // Just the stored 1 means white; 0 and any other text mean black. The colour values carry the
    // u suffix so that their type matches the quint32 column, which QtTest insists on.
    void colourAndArrows_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<quint32>("argb");
        QTest::addColumn<bool>("light");
        QTest::newRow("white") << "1" << 0xFFFFFFFFu << true;
        QTest::newRow("black") << "0" << 0xFF020202u << false;
        QTest::newRow("anything else is black") << "yes" << 0xFF020202u << false;
    }

    void colourAndArrows()
    {
        QFETCH(QString, stored);
        QFETCH(quint32, argb);
        QFETCH(bool, light);
        start({{cell::WhiteText, stored}}, 2);
        StatusStrip &strip = m_program->strip();
        QCOMPARE(strip.findChild<QLabel *>(QStringLiteral("statusLabel"))->palette().color(QPalette::WindowText).rgba(), argb);
        // One pair of arrows is shown and the other hidden, so checking both pairs catches a strip
        // that shows all four or none.
        for (const char *name : {"lightPreviousArrow", "lightNextArrow"})
            QCOMPARE(strip.findChild<QLabel *>(QLatin1String(name))->isVisible(), light);
        for (const char *name : {"darkPreviousArrow", "darkNextArrow"})
            QCOMPARE(strip.findChild<QLabel *>(QLatin1String(name))->isVisible(), !light);
    }

    // The text stays readable whatever lies under the see-through strip: black where no
    // compositor blends it in, a light window or a dark taskbar where one does.
    void textReadableOnAnyBackground_data()
    {
        QTest::addColumn<int>("colour");
        QTest::addColumn<QColor>("background");
        // The int matches the column's type and is turned back into a TextColour in the test. Each
        // colour meets a background close to itself, which is the hard case, as well as two
        // others.
        for (const auto &[name, colour] : {std::pair{"white", TextColour::White}, std::pair{"black", TextColour::Black}}) {
            QTest::addRow("%s text, black (no compositor)", name) << int(colour) << QColor(Qt::black);
            QTest::addRow("%s text, white window", name) << int(colour) << QColor(Qt::white);
            QTest::addRow("%s text, grey taskbar", name) << int(colour) << QColor(0x80, 0x80, 0x80);
        }
    }

    // Draws a bare strip over a plain background and counts the pixels that differ clearly from
    // it. White letters on white, or near-black ones on black, add nothing to the count, so those
    // rows pass only with contrasting pixels around the shapes.
    void textReadableOnAnyBackground()
    {
        QFETCH(int, colour);
        QFETCH(QColor, background);
        StatusStrip strip;
        strip.showStatus(QStringLiteral("Основное расписание\r\nИдет 3 урок до 10:40. До конца 12 мин."));
        strip.setTextColour(static_cast<TextColour>(colour));
        // No program decides about the arrows here, so the test turns them on itself; hidden
        // children would not be drawn.
        strip.setArrowsShown(true);
        QImage image(strip.size(), QImage::Format_ARGB32);
        // A new QImage has undefined contents, so it must be filled before anything is drawn over
        // it.
        image.fill(background);
        // DrawChildren without DrawWindowBackground keeps the strip's own background out of the
        // picture, so the fill colour stays behind the text.
        strip.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // Pixels that stand out from the background by well over a third of the range of
        // lightness, in the text's area and in each arrow's.
        auto standingOut = [&](const QRect &area) {
            int count = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    count += std::abs(QColor(image.pixel(x, y)).lightness() - background.lightness()) >= 96;
            return count;
        };
        // At the design width of 302 this covers x from 20 to 281, clear of the 15 pixels counted
        // for each arrow at either end. Taking the width from the strip keeps the areas right if
        // the text has widened it.
        QVERIFY2(standingOut(QRect(20, 0, strip.width() - 40, strip.height())) > 300, "the text cannot be read");
        QVERIFY2(standingOut(QRect(0, 0, 15, strip.height())) > 10, "the left arrow cannot be seen");
        QVERIFY2(standingOut(QRect(strip.width() - 15, 0, 15, strip.height())) > 10, "the right arrow cannot be seen");
    }

    // A text too wide for the strip is first set smaller, then the strip grows about its anchor:
    // centred it stays centred, at the left edge it grows to the right; a short text brings it back.
    void widensAboutItsAnchorForALongText()
    {
        start({}, 2);
        StatusStrip &strip = m_program->strip();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        auto *label = strip.findChild<QLabel *>(QStringLiteral("statusLabel"));
        const QString longest = QStringLiteral("Расписание звонков 5-11 классов, первая смена\r\nПеремена. 10 урок через 15 мин. в 16:40");
        const QString shorter = QStringLiteral("Основное\r\nПеремена. 4 урок через 5 мин. в 11:30");
        for (const bool left : {false, true}) {
            // The placement is given as top, then left, so this is the bottom edge with the side
            // varying. It must be set before the text, since the strip grows about the anchor it
            // has at that moment.
            m_program->settings().setPlacement({false, left});
            strip.showStatus(longest);
            QCOMPARE(label->font().pixelSize(), StatusStrip::kSmallestPixels);
            QVERIFY(strip.width() > StatusStrip::kDesignWidth);
            const QFontMetrics metrics(label->font());
            for (const QString &line : label->text().split(QLatin1Char('\n')))
                QVERIFY(metrics.horizontalAdvance(line) <= label->width());
            QVERIFY(label->geometry().left() >= StatusStrip::kArrowWidth);
            // QRect::right is the last pixel inside the label, so strictly less keeps it out of
            // the arrow's column.
            QVERIFY(label->geometry().right() < strip.width() - StatusStrip::kArrowWidth);
            if (left)
                QCOMPARE(strip.x(), screen.left());
            else
                QVERIFY(std::abs(strip.geometry().center().x() - screen.center().x()) <= 1);
            strip.showStatus(shorter);
            QCOMPARE(strip.width(), StatusStrip::kDesignWidth);
            QVERIFY(label->font().pixelSize() >= StatusStrip::kSmallestPixels);
            if (!left)
                QVERIFY(std::abs(strip.geometry().center().x() - screen.center().x()) <= 1);
        }
    }

    // Starting at the first of three schemes, the four previous steps give 3, 2, 1, 3 and the four
    // next steps 1, 2, 3, 1. Each direction therefore crosses the end of the list twice.
    void arrowsStepAndWrap()
    {
        start({{cell::WhiteText, QStringLiteral("0")}}, 3);
        StatusStrip &strip = m_program->strip();
        auto *previous = strip.findChild<QLabel *>(QStringLiteral("darkPreviousArrow"));
        auto *next = strip.findChild<QLabel *>(QStringLiteral("darkNextArrow"));
        const struct {
            QLabel *arrow;
            const char *name;
        } steps[] = {
            {previous, "Третья"}, {previous, "Вторая"}, {previous, "Первая"}, {previous, "Третья"},
            {next, "Первая"},     {next, "Вторая"},     {next, "Третья"},     {next, "Первая"},
        };
        for (const auto &step : steps) {
            QTest::mouseClick(step.arrow, Qt::LeftButton);
            m_program->bellDay().tick();
            // On a failure the strip's real text is printed, as a bare startsWith would not show
            // it.
            QVERIFY2(strip.statusText().startsWith(QString::fromUtf8(step.name) + QStringLiteral("\r\n")),
                     qPrintable(strip.statusText()));
        }
        // Two quick clicks are two steps; they do not open the settings as a double-click on the
        // strip does.
        // Through the window, as the platform delivers it: press, release, press, double-click,
        // release.
        QTest::mouseDClick(strip.windowHandle(), Qt::LeftButton, {}, next->geometry().center());
        QVERIFY(!m_program->settingsWindow().isVisible());
        QVERIFY(next->isVisible());
        // The steps above ended at scheme 1, so the two clicks lead to 2 and then 3. A
        // double-click taken as one step would leave 2.
        QCOMPARE(m_program->schemes().activePosition(), 3);
        // The settings window's selection is not the active scheme.
        QCOMPARE(m_program->settingsWindow().findChild<QListWidget *>(QStringLiteral("schemeList"))->currentRow(), 0);
    }

    // With one scheme both directions wrap onto it, and the arrows still have to work: the name
    // and position 1 stay after each click.
    void aSingleSchemeReloadsItself()
    {
        start({}, 1);
        StatusStrip &strip = m_program->strip();
        for (const char *name : {"lightPreviousArrow", "lightNextArrow"}) {
            QTest::mouseClick(strip.findChild<QLabel *>(QLatin1String(name)), Qt::LeftButton);
            m_program->bellDay().tick();
            QVERIFY(strip.statusText().startsWith(QStringLiteral("Первая\r\n")));
            QCOMPARE(m_program->schemes().activePosition(), 1);
        }
    }

    // A strip without a program, so these are the values it is built with and nothing stored can
    // affect them.
    void designState()
    {
        StatusStrip strip;
        QCOMPARE(strip.findChild<QLabel *>(QStringLiteral("statusLabel"))->text(), QStringLiteral("Перейдите в настройки"));
        QCOMPARE(strip.windowTitle(), QStringLiteral("Время"));
        QCOMPARE(strip.size(), QSize(302, 40));
        QVERIFY(strip.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(strip.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(strip.findChild<QLabel *>(QStringLiteral("statusLabel"))->font().bold());
    }

    // The strip must repeat the day's text after each tick, and also a text set directly without
    // one. The times are not in order, so the clock also runs backwards, from 9:20 to 8:00.
    void showsWhatTheDaySays()
    {
        start({}, 2);
        const QStringList times = {QStringLiteral("09:02:30"), QStringLiteral("09:20:00"), QStringLiteral("08:00:00")};
        for (const QString &time : times) {
            m_fixture.clock().set(QDateTime(kMonday, QTime::fromString(time)));
            m_program->bellDay().tick();
            QCOMPARE(m_program->strip().statusText(), m_program->bellDay().statusText());
            QCOMPARE(m_program->strip().findChild<QLabel *>(QStringLiteral("statusLabel"))->text(),
                     QString(m_program->bellDay().statusText()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        }
        m_program->bellDay().showText(QStringLiteral("Список звонков пуст"));
        QCOMPARE(m_program->strip().statusText(), QStringLiteral("Список звонков пуст"));
    }

    // The same stepping with two schemes, this time through the light arrows, which the default
    // white text shows.
    void arrowsStepThroughTheSchemesAndWrap()
    {
        start({}, 2);
        StatusStrip &strip = m_program->strip();
        auto *next = strip.findChild<QLabel *>(QStringLiteral("lightNextArrow"));
        auto *previous = strip.findChild<QLabel *>(QStringLiteral("lightPreviousArrow"));
        QVERIFY(next->isVisible());
        QTest::mouseClick(next, Qt::LeftButton);
        m_program->bellDay().tick();
        QVERIFY(strip.statusText().startsWith(QStringLiteral("Вторая\r\n")));
        QTest::mouseClick(next, Qt::LeftButton);
        m_program->bellDay().tick();
        QVERIFY(strip.statusText().startsWith(QStringLiteral("Первая\r\n")));
        QTest::mouseClick(previous, Qt::LeftButton);
        m_program->bellDay().tick();
        QVERIFY(strip.statusText().startsWith(QStringLiteral("Вторая\r\n")));
        QCOMPARE(m_program->schemes().activePosition(), 2);
    }

    // Here the colour changes while the program runs, unlike in colourAndArrows, where it is read
    // at the start. Label and arrows must follow at once.
    void colourChoosesTheTextAndTheArrows()
    {
        start({}, 2);
        StatusStrip &strip = m_program->strip();
        auto *label = strip.findChild<QLabel *>(QStringLiteral("statusLabel"));
        QCOMPARE(label->palette().color(QPalette::WindowText).rgba(), 0xFFFFFFFFu);
        m_program->settings().setTextColour(TextColour::Black);
        QCOMPARE(label->palette().color(QPalette::WindowText).rgba(), 0xFF020202u);
        QVERIFY(strip.findChild<QLabel *>(QStringLiteral("darkNextArrow"))->isVisible());
        QVERIFY(!strip.findChild<QLabel *>(QStringLiteral("lightNextArrow"))->isVisible());

        // remove counts from 0, and the remaining scheme moves up after the first call, so index 0
        // is right both times. The emptied list must hide the arrows and change the text without a
        // tick.
        m_program->schemes().remove(0);
        m_program->schemes().remove(0);  // no schemes: nothing to step through
        QVERIFY(!strip.findChild<QLabel *>(QStringLiteral("darkNextArrow"))->isVisible());
        QCOMPARE(strip.statusText(), QStringLiteral("Список звонков пуст"));
    }

    // Hiding must not stop the text: after the switch is off, a tick still updates what statusText
    // returns while the strip stays out of sight.
    void hiddenWhileTheSettingsWindowIsOpenOrWhenSwitchedOff()
    {
        start({}, 2);
        StatusStrip &strip = m_program->strip();
        QVERIFY(strip.isVisible());
        QTest::mouseDClick(&strip, Qt::LeftButton);  // the strip's way into the settings
        QVERIFY(m_program->settingsWindow().isVisible());
        QVERIFY(!strip.isVisible());
        m_program->settingsWindow().hide();
        QVERIFY(strip.isVisible());
        m_program->settings().setStripShown(false);
        QVERIFY(!strip.isVisible());
        m_program->bellDay().tick();  // the day keeps writing its text
        QVERIFY(!strip.isVisible());
        QVERIFY(strip.statusText().startsWith(QStringLiteral("Первая\r\n")));
    }

    // Nothing shows the strip over the open tray menu: neither the second's placement nor a bell
    // that enters a state of its own; the strip comes back when the menu closes.
    void stillWhileTheTrayMenuIsOpen()
    {
        start({}, 2);
        StatusStrip &strip = m_program->strip();
        // The settings window is opened first, so that the strip is already hidden when the menu
        // opens.
        m_program->settingsWindow().show();
        QVERIFY(!strip.isVisible());
        // The test sends the tray's signal itself, so no real menu has to open; what counts is how
        // the program answers it.
        Q_EMIT m_program->tray().menuOpenChanged(true);
        // Closing the settings would normally bring the strip back at once, so the open menu has
        // to hold back both this and the placement that follows.
        m_program->settingsWindow().hide();
        m_program->placeStrip();
        QVERIFY(!strip.isVisible());
        // A copy of the day's view is altered and announced, which imitates a tick that asks for
        // the strip without moving the clock.
        DayView view = m_program->bellDay().view();
        view.stripWanted = true;  // as a tick that enters the break says it
        Q_EMIT m_program->bellDay().viewChanged(view);
        QVERIFY(!strip.isVisible());
        Q_EMIT m_program->tray().menuOpenChanged(false);
        QVERIFY(strip.isVisible());
    }

    void placement_data()
    {
        QTest::addColumn<bool>("top");
        QTest::addColumn<bool>("left");
        QTest::addColumn<QSize>("desktop");
        QTest::addColumn<QPoint>("expected");
        // The same arithmetic holds for any desktop: at 1280 by 800, (1280 - 302) / 2 = 489 and
        // 800 - 40 = 760. These rows call stripPosition directly, so they can use sizes other than
        // the test screen's.
        QTest::newRow("bottom centre, full HD") << false << false << QSize(1920, 1080) << QPoint(809, 1040);
        QTest::newRow("top left") << true << true << QSize(1920, 1080) << QPoint(0, 0);
        QTest::newRow("top centre") << true << false << QSize(1280, 800) << QPoint(489, 0);
        QTest::newRow("bottom left") << false << true << QSize(1280, 800) << QPoint(0, 760);
        // Of 1367 pixels 1065 remain beside the strip; half is 532.5, and plain integer division
        // would give 532 and not the 533 expected.
        QTest::newRow("odd width rounds half up") << false << false << QSize(1367, 768) << QPoint(533, 728);
    }

    void placement()
    {
        QFETCH(bool, top);
        QFETCH(bool, left);
        QFETCH(QSize, desktop);
        QFETCH(QPoint, expected);
        QCOMPARE(stripPosition({top, left}, desktop, QSize(302, 40)), expected);
    }

private:
    // The program over a folder of the test's own: `schemes` of the three, the `cells` stored.
    void start(const testing::ProgramFixture::Cells &cells, int schemes)
    {
        // Cleared first, so that a folder that cannot be written leaves no pointer to an earlier
        // program.
        m_program = nullptr;
        const QStringList names{QStringLiteral("Первая"), QStringLiteral("Вторая"), QStringLiteral("Третья")};
        // The first names of the list are taken in order, so 2 gives Первая and Вторая. The folder
        // is written before the fixture starts the program that reads it.
        QVERIFY(m_fixture.writeFolder(names.mid(0, schemes), cells));
        m_program = &m_fixture.start();
    }

    testing::ProgramFixture m_fixture;
    // Borrowed from the fixture, which owns the program; valid from start until cleanup.
    Program *m_program = nullptr;
};

// The offscreen platform with one screen of a known size, so that positions are exact.
int main(int argc, char **argv)
{
    // Declared before the application, so the folder with the screen file is removed after the
    // application has gone.
    QTemporaryDir config;
    const QString file = config.path() + QStringLiteral("/screens.json");
    // A ratio of 1 at 96 dpi makes one logical pixel one device pixel, so nothing is scaled and
    // whole-number positions can be compared.
    writeFileAtomic(file, R"({"screens": [{"name": "primary", "x": 0, "y": 0, "width": 1920, "height": 1080,
        "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    // Must come before the QApplication, whose constructor loads the platform plugin and reads
    // this variable.
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + file).toUtf8());
    QApplication app(argc, argv);
    // Created after the application and destroyed before it, as the widgets the test owns need a
    // living QApplication.
    StripPlacementTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_strip_placement.moc"
