// The status strip shows what the bell day says, in the colour the settings choose, with the
// arrows stepping through the schemes; and where it lies on the screen.

#include "bells/bell_day.h"
#include "core/clock.h"
#include "core/text_file.h"
#include "desktop/strip_placement.h"
#include "schemes/scheme_list.h"
#include "support/fake_sound_port.h"
#include "windows/program.h"
#include "windows/settings_window.h"
#include "windows/status_strip.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

using namespace kk;

namespace {
// The date has to be a Monday, because the schemes below fill just the first six fields of a row
// and those belong to Monday; on another weekday the day would have no lesson.
const QDate kMonday(2026, 12, 14);

// Builds a scheme of ten rows with 42 fields each, six fields for each of the seven days. With
// start "8:30" the first row opens as 8:30:9:15:45: : which fills Monday's six fields, and 36
// blank fields follow for the other six days. The nine rows after it are blank throughout, so
// Monday has a single lesson. The start must be hour and minute joined by one colon, or every
// later field shifts.
QString mondayScheme(const QString &start)
{
    QString text = start + QStringLiteral(":9:15:45: :") + QStringLiteral(" :").repeated(36) + QStringLiteral("\r\n");
    return text + (QStringLiteral(" :").repeated(42) + QStringLiteral("\r\n")).repeated(9);
}
} // namespace

// Runs the status strip inside a started Program and checks its text, colours, arrows, visibility
// and width. Before each test, init writes a fresh folder of settings and schemes and starts a
// Program on a clock the test sets. A test then changes the settings, the schemes or the time, or
// clicks on the strip, and reads the result from the strip's labels. Ticks are called by hand so
// that each text belongs to a known time. A few tests need no program and work on a bare
// StatusStrip or on stripPosition alone.
class StatusStripTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this once, ahead of the first init, so the variable is in place before any
    // Program is built.
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
    }

    // QtTest runs this before each test function and each data row, so no test sees the settings
    // or schemes another one left. The files must be on disk before the Program is started over
    // the folder.
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        const QString local = m_folder->path() + QStringLiteral("/local");
        QDir().mkpath(local);
        QString error;
        QVERIFY(writeSettingsTemplate(m_folder->path() + QStringLiteral("/data.000"), &error));
        // The list holds two lines of text for after the lessons, a separator, two lines for
        // before them, a separator, and then the scheme names. Each name must match the name of an
        // .ini file in the same folder, and the order here is the order the arrows step in.
        writeFileAtomic(local + QStringLiteral("/spisok.ini"),
                        encode1251(QStringLiteral("После\r\nПосле\r\n---\r\nДо\r\nДо\r\n---\r\nПервая\r\nВторая\r\n")));
        writeFileAtomic(local + QStringLiteral("/Первая.ini"), encode1251(mondayScheme(QStringLiteral("8:30"))));
        writeFileAtomic(local + QStringLiteral("/Вторая.ini"), encode1251(mondayScheme(QStringLiteral("8:40"))));
        // Half past two minutes after nine lies inside the lesson of both schemes, 8:30 to 9:15
        // and 8:40 to 9:15.
        m_clock.set(QDateTime(kMonday, QTime(9, 2, 30)));
        m_program = std::make_unique<Program>(m_clock, m_folder->path(), std::make_unique<FakeSoundPort>());
        m_program->start();
    }

    // The program goes first, so that its folder still exists while it shuts down.
    void cleanup()
    {
        m_program.reset();
        m_folder.reset();
    }

    // Checks a strip that no program has written to: it shows its built-in text at its design
    // size.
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

    void showsWhatTheDaySays()
    {
        // The three times fall in the lesson, after its end at 9:15 and before its start at 8:30,
        // so the comparison covers three different states of the day.
        const QStringList times = {QStringLiteral("09:02:30"), QStringLiteral("09:20:00"), QStringLiteral("08:00:00")};
        for (const QString &time : times) {
            m_clock.set(QDateTime(kMonday, QTime::fromString(time)));
            m_program->bellDay().tick();
            // The strip hands the text back with its \r\n line ends, while the label shows plain
            // \n. The expected label text is made from a copy, since replace changes the string it
            // is called on.
            QCOMPARE(m_program->strip().statusText(), m_program->bellDay().statusText());
            QCOMPARE(m_program->strip().findChild<QLabel *>(QStringLiteral("statusLabel"))->text(),
                     QString(m_program->bellDay().statusText()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        }
        // A text set directly must reach the strip without a tick in between.
        m_program->bellDay().showText(QStringLiteral("Список звонков пуст"));
        QCOMPARE(m_program->strip().statusText(), QStringLiteral("Список звонков пуст"));
    }

    // With two schemes, next goes from the first to the second and then wraps to the first;
    // previous wraps from the first back to the second. The text is read after a tick each time,
    // and its first line is the scheme's name.
    void arrowsStepThroughTheSchemesAndWrap()
    {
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
        // Positions count from 1, so 2 is the second and last scheme.
        QCOMPARE(m_program->schemes().activePosition(), 2);
    }

    // The settings template written by init gives white text. Changing the setting must recolour
    // the label at once and swap the light arrows for the dark ones, with no tick needed.
    void colourChoosesTheTextAndTheArrows()
    {
        StatusStrip &strip = m_program->strip();
        auto *label = strip.findChild<QLabel *>(QStringLiteral("statusLabel"));
        QCOMPARE(label->palette().color(QPalette::WindowText).rgba(), 0xFFFFFFFFu);
        m_program->settings().setTextColour(TextColour::Black);
        // The black is 0x020202 and not pure black, so a comparison with Qt::black would fail.
        QCOMPARE(label->palette().color(QPalette::WindowText).rgba(), 0xFF020202u);
        QVERIFY(strip.findChild<QLabel *>(QStringLiteral("darkNextArrow"))->isVisible());
        QVERIFY(!strip.findChild<QLabel *>(QStringLiteral("lightNextArrow"))->isVisible());

        // Here the index counts from 0, unlike activePosition. After the first removal the second
        // scheme moves up to index 0, so the same call empties the list.
        m_program->schemes().remove(0);
        m_program->schemes().remove(0);  // no schemes: nothing to step through
        QVERIFY(!strip.findChild<QLabel *>(QStringLiteral("darkNextArrow"))->isVisible());
        QCOMPARE(strip.statusText(), QStringLiteral("Список звонков пуст"));
    }

    // The strip has two separate reasons to be hidden, the open settings window and the switch in
    // the settings. Each is tried alone, and the strip must be back in between.
    void hiddenWhileTheSettingsWindowIsOpenOrWhenSwitchedOff()
    {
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

    // The text stays readable whatever lies under the see-through strip: black where no
    // compositor blends it in, a light window or a dark taskbar where one does.
    void textReadableOnAnyBackground_data()
    {
        QTest::addColumn<int>("colour");
        QTest::addColumn<QColor>("background");
        // Two colours on three backgrounds give six rows. The colour travels as an int to suit the
        // column's type and is cast back in the test.
        for (const auto &[name, colour] : {std::pair{"white", TextColour::White}, std::pair{"black", TextColour::Black}}) {
            QTest::addRow("%s text, black (no compositor)", name) << int(colour) << QColor(Qt::black);
            QTest::addRow("%s text, white window", name) << int(colour) << QColor(Qt::white);
            QTest::addRow("%s text, grey taskbar", name) << int(colour) << QColor(0x80, 0x80, 0x80);
        }
    }

    // Text in the background's own colour cannot pass by itself: white on white differs by 0 and
    // 0x020202 on black by 2, far below the 96 asked for. Such rows need contrasting pixels around
    // the letters and arrows.
    void textReadableOnAnyBackground()
    {
        QFETCH(int, colour);
        QFETCH(QColor, background);
        StatusStrip strip;
        strip.showStatus(QStringLiteral("Основное расписание\r\nИдет 3 урок до 10:40. До конца 12 мин."));
        strip.setTextColour(static_cast<TextColour>(colour));
        strip.setArrowsShown(true);
        QImage image(strip.size(), QImage::Format_ARGB32);
        image.fill(background);
        // Drawing the children without the window's background leaves the filled image showing
        // through, as a see-through strip would.
        strip.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // Pixels that stand out from the background by well over a third of the range of
        // lightness, in the text's area and in each arrow's.
        auto standingOut = [&](const QRect &area) {
            int count = 0;
            // QRect's bottom and right are the last pixels inside the area, hence <= in both
            // loops. On the grey of lightness 128 a pixel counts when it is at most 32 or at least
            // 224.
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    count += std::abs(QColor(image.pixel(x, y)).lightness() - background.lightness()) >= 96;
            return count;
        };
        QVERIFY2(standingOut(QRect(20, 0, strip.width() - 40, strip.height())) > 300, "the text cannot be read");
        QVERIFY2(standingOut(QRect(0, 0, 15, strip.height())) > 10, "the left arrow cannot be seen");
        QVERIFY2(standingOut(QRect(strip.width() - 15, 0, 15, strip.height())) > 10, "the right arrow cannot be seen");
    }

    // A text too wide for the strip is first set smaller, then the strip grows about its anchor:
    // centred it stays centred, at the left edge it grows to the right; a short text brings it back.
    void widensAboutItsAnchorForALongText()
    {
        StatusStrip &strip = m_program->strip();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        auto *label = strip.findChild<QLabel *>(QStringLiteral("statusLabel"));
        const QString longest = QStringLiteral("Расписание звонков 5-11 классов, первая смена\r\nПеремена. 10 урок через 15 мин. в 16:40");
        const QString shorter = QStringLiteral("Основное\r\nПеремена. 4 урок через 5 мин. в 11:30");
        // The loop takes the centred anchor first and then the left edge, both at the bottom of
        // the screen.
        for (const bool left : {false, true}) {
            m_program->settings().setPlacement({false, left});
            strip.showStatus(longest);
            QCOMPARE(label->font().pixelSize(), StatusStrip::kSmallestPixels);
            QVERIFY(strip.width() > StatusStrip::kDesignWidth);
            // Measured in the label's present font, after the strip has chosen its size, so each
            // line must fit as it is drawn.
            const QFontMetrics metrics(label->font());
            for (const QString &line : label->text().split(QLatin1Char('\n')))
                QVERIFY(metrics.horizontalAdvance(line) <= label->width());
            QVERIFY(label->geometry().left() >= StatusStrip::kArrowWidth);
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

    void placement_data()
    {
        QTest::addColumn<bool>("top");
        QTest::addColumn<bool>("left");
        QTest::addColumn<QSize>("desktop");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("bottom centre, full HD") << false << false << QSize(1920, 1080) << QPoint(809, 1040);
        QTest::newRow("top left") << true << true << QSize(1920, 1080) << QPoint(0, 0);
        QTest::newRow("top centre") << true << false << QSize(1280, 800) << QPoint(489, 0);
        QTest::newRow("bottom left") << false << true << QSize(1280, 800) << QPoint(0, 760);
        // 1367 - 302 leaves 1065, and half of that is 532.5, which must become 533.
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
    QTemporaryDir m_runtime;
    // Declared ahead of m_program, so that even without cleanup the folder and the clock are
    // destroyed after the program that was built on them.
    std::unique_ptr<QTemporaryDir> m_folder;
    ManualClock m_clock;
    std::unique_ptr<Program> m_program;
};

QTEST_MAIN(StatusStripTest)
#include "test_status_strip.moc"
