// Bringing the program up in a program folder: the six windows, the settings prepared and
// shown, the sound lists, the working folders and the first scheme running; a second copy.

#include "bells/bell_day.h"
#include "bells/break_music.h"
#include "core/clock.h"
#include "core/settings_store.h"
#include "schemes/scheme_list.h"
#include "support/fake_sound_port.h"
#include "support/program_fixture.h"
#include "windows/free_rooms_window.h"
#include "windows/message_window.h"
#include "windows/program.h"
#include "windows/settings_window.h"
#include "windows/side_panel.h"
#include "windows/status_strip.h"
#include "windows/timetable_grid.h"
#include "windows/timetable_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

using namespace kk;

// Checks the state of the whole program just after it starts, using a fixture that supplies the
// program folder, a settable clock and a fake sound port. Before each test a program is started in
// a freshly installed template, and afterwards the fixture is reset, so tests don't depend on each
// other. Simple tests look at that running program. Tests needing other conditions end it first,
// change the folder, clock or port, then create and start a new one, because these conditions must
// be in place before the start.
class StartupTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_fx.installTemplate());
        // QDir::rmdir removes only empty folders, and its result is ignored because the folder may
        // be absent. With both gone, preparesTheProgramFolder can show that the start itself
        // creates them.
        QDir(m_fx.folder()).rmdir(QStringLiteral("music"));
        QDir(m_fx.folder()).rmdir(QStringLiteral("server"));
        m_fx.start();
        // The other tests need this: a second copy loads no schemes and runs no bells, so a
        // program still alive from elsewhere would make them fail for a misleading reason. A
        // failure here skips the test function.
        QVERIFY(m_fx.program().isFirstCopy());
    }

    // Qt Test also calls this when a check has left the test function early, so the next init
    // begins without the old program.
    void cleanup() { m_fx.reset(); }

    void createsTheSixWindowsWithTheirCaptions()
    {
        const QList<QPair<QWidget *, QString>> windows = {
            {&m_fx.program().strip(), QStringLiteral("Время")},
            {&m_fx.program().timetableWindow(), QStringLiteral("Расписание Меню Звонки")},
            {&m_fx.program().settingsWindow(), QStringLiteral("Настройки (версия 1.0.6) — Колокорд")},
            {&m_fx.program().sidePanel(), QStringLiteral("Информационная панель")},
            {&m_fx.program().messageWindow(), QStringLiteral("Информация")},
            {&m_fx.program().freeRoomsWindow(), QStringLiteral("Свободные кабинеты")},
        };
        for (const auto &[window, caption] : windows)
            QCOMPARE(window->windowTitle(), caption);
    }

    void preparesTheProgramFolder()
    {
        QVERIFY(QFile::exists(m_fx.folder() + QStringLiteral("/data.bcs")));
        for (const char *folder : {"local", "music", "server"})
            QVERIFY2(QDir(m_fx.folder() + QLatin1Char('/') + QLatin1String(folder)).exists(), folder);
    }

    void showsTheStoredSettings()
    {
        // A new installation announces its bells and shows its strip.
        SettingsWindow &w = m_fx.program().settingsWindow();
        QVERIFY(w.findChild<QCheckBox *>(QStringLiteral("announcementsCheck"))->isChecked());
        QVERIFY(w.findChild<QCheckBox *>(QStringLiteral("stripShownCheck"))->isChecked());
        QCOMPARE(w.findChild<QSlider *>(QStringLiteral("announceVolumeSlider"))->value(), 100);
        QCOMPARE(w.findChild<QSlider *>(QStringLiteral("musicVolumeSlider"))->value(), 50);
        QVERIFY(!w.findChild<QComboBox *>(QStringLiteral("beginFileCombo"))->isEnabled());  // "Случайное"
        QVERIFY(m_fx.program().strip().isVisible());
    }

    void fillsTheSoundListsFromTheSoundFolders()
    {
        const struct {
            const char *combo;
            const char *folder;
        } rows[] = {
            {"beginFileCombo", "sound/1/begin"},
            {"breakFileCombo", "sound/1/peremena"},
            {"endFileCombo", "sound/1/end"},
        };
        for (const auto &row : rows) {
            const QStringList files = QDir(m_fx.folder() + QLatin1Char('/') + QLatin1String(row.folder)).entryList(QDir::Files);
            QVERIFY(!files.isEmpty());
            auto *combo = m_fx.program().settingsWindow().findChild<QComboBox *>(QLatin1String(row.combo));
            // Equal counts together with every file name being found mean an exact match. With
            // three files, a list of three entries that contains each name has no room for a
            // duplicate or a stray entry.
            QCOMPARE(combo->count(), files.size());
            for (const QString &f : files)
                QVERIFY2(combo->findText(f) >= 0, qPrintable(f));
        }
    }

    void runsTheFirstSchemeOfTheList()
    {
        QCOMPARE(m_fx.program().schemes().count(), 2);
        QCOMPARE(m_fx.program().schemes().activePosition(), 1);
        QVERIFY(m_fx.program().bellDay().isRunning());
        // The spy is attached before the tick, since it records only signals emitted after its
        // creation.
        QSignalSpy rings(&m_fx.program().bellDay().ringer(), &BellRinger::ringRequested);
        m_fx.program().bellDay().tick();
        // The remaining time follows from the fixture's clock: 13 minutes before 9:15 is about
        // 9:02, inside lesson 1.
        QCOMPARE(m_fx.program().strip().statusText(),
                 QStringLiteral("Основное расписание\r\nИдет 1 урок до 9:15. До конца 13 мин."));
        QCOMPARE(rings.size(), 0);  // the first tick adopts the state without a ring
    }

    void storedSettingsHoldFromTheStartInTheMiddleOfABreak()
    {
        // Owners made before the settings are read must still follow what the school stored:
        // music on at 30 %, wide timetable columns. Monday 9:17 lies in the break after lesson 1.
        m_fx.endProgram();
        {
            // The inner block destroys this store before the new program opens the same folder.
            SettingsStore store;
            store.prepare(m_fx.folder());
            store.write(cell::BreakMusicOn, QStringLiteral("1"));
            store.write(cell::MusicVolume, QStringLiteral("30"));
            store.write(cell::ColumnWidth, QStringLiteral("80"));
        }
        QVERIFY(QDir(m_fx.folder()).mkpath(QStringLiteral("music")));
        QFile track(m_fx.folder() + QStringLiteral("/music/track.mp3"));
        QVERIFY(track.open(QIODevice::WriteOnly));
        // An empty file is enough: the test looks only at the commands the fake port receives, and
        // nothing decodes the track.
        track.close();
        m_fx.clock().set(QDateTime(QDate(2026, 12, 14), QTime(9, 17, 0)));
        auto sound = std::make_unique<FakeSoundPort>();
        // Ownership moves into the program below, so this plain pointer is kept for the checks and
        // is valid only while that program holds the port.
        FakeSoundPort *port = sound.get();
        m_fx.create(std::move(sound));
        // Set between creation and start, so that the music command comes without a wait in the
        // test.
        m_fx.program().breakMusic().setStartDelay(0);
        m_fx.program().start();

        m_fx.program().bellDay().tick();
        QVERIFY(m_fx.program().strip().statusText().contains(QStringLiteral("Перемена")));
        // QTRY_COMPARE keeps the event loop running until the command arrives or its timeout ends;
        // a plain compare could look too early.
        QTRY_COMPARE(port->commands(QStringLiteral("music")).size(), 1);
        // 30 differs from the 50 a new installation shows, so a volume taken before the settings
        // were read would be noticed.
        QCOMPARE(port->commands(QStringLiteral("music")).first().volume, 30);
        QCOMPARE(m_fx.program().timetableWindow().findChild<TimetableGrid *>()->columnWidth(), 80);
    }

    void aFailedSettingsWriteIsShownAndTheProgramGoesOn()
    {
        QTemporaryDir empty;
        m_fx.program().store().prepare(empty.path());  // no data.bcs and no template there
        // setChecked signals only a real change, so the box must start unchecked for this to reach
        // the store.
        m_fx.program().settingsWindow().findChild<QCheckBox *>(QStringLiteral("breakInsteadOfEndCheck"))->setChecked(true);
        QVERIFY(m_fx.program().messageWindow().isVisible());
        QVERIFY(m_fx.program().messageWindow().text().startsWith(QStringLiteral("Не удалось сохранить настройку")));
        // The new value stays in force in memory although it could not be written.
        QVERIFY(m_fx.program().settings().values().breakInsteadOfEnd);
        m_fx.program().bellDay().tick();
        QVERIFY(m_fx.program().strip().statusText().startsWith(QStringLiteral("Основное расписание\r\n")));
    }

    void aSecondCopyOnlySaysSo()
    {
        auto sound = std::make_unique<FakeSoundPort>();
        FakeSoundPort *secondSound = sound.get();
        // Same folder as the running fixture program, which is what makes this one the second
        // copy.
        Program second(m_fx.clock(), m_fx.folder(), std::move(sound));
        QSignalSpy exits(&second, &Program::exitRequested);
        second.start();
        QVERIFY(!second.isFirstCopy());
        QCOMPARE(second.messageWindow().text(), QStringLiteral("Программа уже запущена"));
        QCOMPARE(second.schemes().count(), 0);
        QVERIFY(!second.bellDay().isRunning());
        // The second copy must leave the sound output alone, so its own port sees neither
        // preparation nor rings.
        QVERIFY(secondSound->commands(QStringLiteral("prepare")).isEmpty());
        QVERIFY(secondSound->commands(QStringLiteral("ring")).isEmpty());
        second.messageWindow().close();
        QCOMPARE(exits.size(), 1);
        // Closing the message asks for the exit, with 1 as the signal's first argument.
        QCOMPARE(exits.first().first().toInt(), 1);
        QVERIFY(m_fx.program().bellDay().isRunning());
    }

    void saysOnceWhenNoSoundCanBeHeard()
    {
        m_fx.endProgram();
        auto sound = std::make_unique<FakeSoundPort>();
        sound->setAudible(false);
        m_fx.create(std::move(sound));
        m_fx.program().start();
        QCOMPARE(m_fx.program().messageWindow().text(), QStringLiteral("Не найдено устройство вывода звука: звонки не будут слышны"));

        // The sound server answers after the start: nothing is said before the answer, and an
        // answer that nothing can be heard is said when it comes.
        m_fx.endProgram();
        auto later = std::make_unique<FakeSoundPort>();
        FakeSoundPort *port = later.get();
        later->setAudible(false);
        later->setOutputKnown(false);
        m_fx.create(std::move(later));
        m_fx.program().start();
        QVERIFY(!m_fx.program().messageWindow().text().contains(QStringLiteral("устройство вывода")));
        // The port's state is changed before the signal, so a receiver that queries the port finds
        // the same answer the signal carries.
        port->setOutputKnown(true);
        Q_EMIT port->outputChanged(false, QString());
        QCOMPARE(m_fx.program().messageWindow().text(), QStringLiteral("Не найдено устройство вывода звука: звонки не будут слышны"));

        // Told once, however the answer and the start cross; said again after a device came and went.
        m_fx.program().messageWindow().close();
        QVERIFY(!m_fx.program().messageWindow().isVisible());
        Q_EMIT port->outputChanged(false, QString());
        QVERIFY(!m_fx.program().messageWindow().isVisible());
        // A working output re-arms the message. The sequence is: false shows it, a second false
        // stays silent, true resets, and the next false shows it again.
        Q_EMIT port->outputChanged(true, QStringLiteral("Speaker"));
        Q_EMIT port->outputChanged(false, QString());
        QCOMPARE(m_fx.program().messageWindow().text(), QStringLiteral("Не найдено устройство вывода звука: звонки не будут слышны"));
    }

    void saysWhichRingHasNoSoundToPlay()
    {
        m_fx.endProgram();
        QVERIFY(QDir(m_fx.folder() + QStringLiteral("/sound/1/begin")).removeRecursively());
        // The folder is made again but left empty, so the case tested is a folder without files,
        // not a missing one.
        QVERIFY(QDir(m_fx.folder()).mkpath(QStringLiteral("sound/1/begin")));
        m_fx.create();
        m_fx.program().start();
        QVERIFY(m_fx.program().messageWindow().isVisible());
        QVERIFY2(m_fx.program().messageWindow().text().contains(QStringLiteral("sound/1/begin")),
                 qPrintable(m_fx.program().messageWindow().text()));
        // The break folder still has its files, so the message must name only the ring that lacks
        // a sound.
        QVERIFY(!m_fx.program().messageWindow().text().contains(QStringLiteral("peremena")));
    }

    void aBellThatCannotBePlayedIsSaidOnlyWhileSoundCanBeHeard()
    {
        auto *sound = &m_fx.sound();
        Q_EMIT sound->ringFailed(QByteArray("/school/sound/1/begin/broken.mp3"), QStringLiteral("файл поврежден"), qint64(-1));
        QVERIFY(m_fx.program().messageWindow().text().contains(QStringLiteral("broken.mp3")));
        m_fx.program().messageWindow().close();
        sound->setAudible(false);
        // A different file name is used so that text left from the first message cannot affect the
        // check.
        Q_EMIT sound->ringFailed(QByteArray("/school/sound/1/begin/other.mp3"), QStringLiteral("нет вывода"), qint64(-1));
        QVERIFY(!m_fx.program().messageWindow().text().contains(QStringLiteral("other.mp3")));
    }

private:
    testing::ProgramFixture m_fx;
};

// Supplies a main with a QApplication, which the widgets need, and runs the private slots as
// tests.
QTEST_MAIN(StartupTest)
#include "test_startup.moc"
