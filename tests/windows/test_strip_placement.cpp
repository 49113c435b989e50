// Where the strip lies for every stored placement code on a screen of a known size, its colour
// and arrows from the stored colour, and the arrows stepping through the schemes.

#include "bells/bell_day.h"
#include "core/clock.h"
#include "core/settings_store.h"
#include "core/text_file.h"
#include "schemes/scheme_list.h"
#include "support/fake_sound_port.h"
#include "windows/program.h"
#include "windows/settings_window.h"
#include "windows/status_strip.h"
#include "windows/timetable_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

using namespace kk;

namespace {
const QDate kMonday(2026, 12, 14);

QString mondayScheme(const QString &start)
{
    return start + QStringLiteral(":9:15:45: :") + QStringLiteral(" :").repeated(36) + QStringLiteral("\r\n")
        + (QStringLiteral(" :").repeated(42) + QStringLiteral("\r\n")).repeated(9);
}
} // namespace

class StripPlacementTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_runtime.path() + QStringLiteral("/config")).toUtf8());
        QCOMPARE(QGuiApplication::primaryScreen()->virtualGeometry().size(), QSize(1920, 1080));
    }

    void cleanup()
    {
        m_program.reset();
        m_folder.reset();
    }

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
        start({{cell::Placement, code}}, 2);
        QVERIFY(m_program->strip().isVisible());
        QCOMPARE(m_program->strip().pos(), expected);
    }

    void aPlacementClickMovesTheStrip()
    {
        start({}, 2);
        SettingsWindow &w = m_program->settingsWindow();
        w.show();
        for (const char *name : {"topRadio", "leftRadio"}) {
            auto *radio = w.findChild<QAbstractButton *>(QLatin1String(name));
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
        for (const char *name : {"lightPreviousArrow", "lightNextArrow"})
            QCOMPARE(strip.findChild<QLabel *>(QLatin1String(name))->isVisible(), light);
        for (const char *name : {"darkPreviousArrow", "darkNextArrow"})
            QCOMPARE(strip.findChild<QLabel *>(QLatin1String(name))->isVisible(), !light);
    }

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
        QCOMPARE(m_program->schemes().activePosition(), 3);
        // The settings window's selection is not the active scheme.
        QCOMPARE(m_program->settingsWindow().findChild<QListWidget *>(QStringLiteral("schemeList"))->currentRow(), 0);
    }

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

private:
    void start(const QList<QPair<SettingCell, QString>> &cells, int schemes)
    {
        m_program.reset();
        m_folder = std::make_unique<QTemporaryDir>();
        const QString local = m_folder->path() + QStringLiteral("/local");
        QDir().mkpath(local);
        QString error;
        QVERIFY(writeSettingsTemplate(m_folder->path() + QStringLiteral("/data.000"), &error));
        QVERIFY(writeSettingsTemplate(m_folder->path() + QStringLiteral("/data.bcs"), &error));
        {
            SettingsStore store;
            store.prepare(m_folder->path());
            for (const auto &[c, value] : cells)
                store.write(c, value);
        }
        const QStringList names = QStringList{QStringLiteral("Первая"), QStringLiteral("Вторая"), QStringLiteral("Третья")}.mid(0, schemes);
        QString list = QStringLiteral("После\r\nПосле\r\n---\r\nДо\r\nДо\r\n---\r\n");
        for (const QString &name : names) {
            list += name + QStringLiteral("\r\n");
            writeFileAtomic(local + u'/' + name + QStringLiteral(".ini"), encode1251(mondayScheme(QStringLiteral("8:30"))));
        }
        writeFileAtomic(local + QStringLiteral("/spisok.ini"), encode1251(list));
        m_clock.set(QDateTime(kMonday, QTime(9, 2, 30)));
        m_program = std::make_unique<Program>(m_clock, m_folder->path(), std::make_unique<FakeSoundPort>());
        m_program->start();
    }

    QTemporaryDir m_runtime;
    std::unique_ptr<QTemporaryDir> m_folder;
    ManualClock m_clock;
    std::unique_ptr<Program> m_program;
};

// The offscreen platform with one screen of a known size, so that positions are exact.
int main(int argc, char **argv)
{
    QTemporaryDir config;
    const QString file = config.path() + QStringLiteral("/screens.json");
    writeFileAtomic(file, R"({"screens": [{"name": "primary", "x": 0, "y": 0, "width": 1920, "height": 1080,
        "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + file).toUtf8());
    QApplication app(argc, argv);
    StripPlacementTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_strip_placement.moc"
