// Bringing the program up in a program folder: the six windows, the settings prepared and
// shown, the sound lists, the working folders and the first scheme running; a second copy.

#include "bells/bell_day.h"
#include "core/clock.h"
#include "core/settings_store.h"
#include "schemes/scheme_list.h"
#include "support/fake_sound_port.h"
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
#include <QProcess>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

using namespace kk;

class StartupTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
    }

    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        QCOMPARE(QProcess::execute(QStringLiteral("bash"),
                                   {QStringLiteral(KK_SOURCE_DIR "/scripts/prepare_program_folder.sh"),
                                    QStringLiteral(KK_PROGRAM_TEMPLATE), m_folder->path()}),
                 0);
        QDir(m_folder->path()).rmdir(QStringLiteral("music"));
        QDir(m_folder->path()).rmdir(QStringLiteral("server"));
        m_clock.set(QDateTime(QDate(2026, 12, 14), QTime(9, 2, 30)));  // a Monday, lesson 1
        auto sound = std::make_unique<FakeSoundPort>();
        m_sound = sound.get();
        m_program = std::make_unique<Program>(m_clock, m_folder->path(), std::move(sound));
        m_program->start();
        QVERIFY(m_program->isFirstCopy());
    }

    void cleanup()
    {
        m_program.reset();
        m_folder.reset();
    }

    void createsTheSixWindowsWithTheirCaptions()
    {
        const QList<QPair<QWidget *, QString>> windows = {
            {&m_program->strip(), QStringLiteral("Время")},
            {&m_program->timetableWindow(), QStringLiteral("Расписание Меню Звонки")},
            {&m_program->settingsWindow(), QStringLiteral("Колокорд 1.0.6 (60427)")},
            {&m_program->sidePanel(), QStringLiteral("Информационная панель")},
            {&m_program->messageWindow(), QStringLiteral("Информация")},
            {&m_program->freeRoomsWindow(), QStringLiteral("Свободные кабинеты")},
        };
        for (const auto &[window, caption] : windows)
            QCOMPARE(window->windowTitle(), caption);
    }

    void preparesTheProgramFolder()
    {
        QVERIFY(QFile::exists(m_folder->path() + QStringLiteral("/data.bcs")));
        for (const char *folder : {"local", "music", "server"})
            QVERIFY2(QDir(m_folder->path() + QLatin1Char('/') + QLatin1String(folder)).exists(), folder);
    }

    void showsTheStoredSettings()
    {
        // A new installation announces its bells and shows its strip.
        SettingsWindow &w = m_program->settingsWindow();
        QVERIFY(w.findChild<QCheckBox *>(QStringLiteral("announcementsCheck"))->isChecked());
        QVERIFY(w.findChild<QCheckBox *>(QStringLiteral("stripShownCheck"))->isChecked());
        QCOMPARE(w.findChild<QSlider *>(QStringLiteral("announceVolumeSlider"))->value(), 100);
        QCOMPARE(w.findChild<QSlider *>(QStringLiteral("musicVolumeSlider"))->value(), 50);
        QVERIFY(!w.findChild<QComboBox *>(QStringLiteral("beginFileCombo"))->isEnabled());  // "Случайное"
        QVERIFY(m_program->strip().isVisible());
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
            const QStringList files = QDir(m_folder->path() + QLatin1Char('/') + QLatin1String(row.folder)).entryList(QDir::Files);
            QVERIFY(!files.isEmpty());
            auto *combo = m_program->settingsWindow().findChild<QComboBox *>(QLatin1String(row.combo));
            QCOMPARE(combo->count(), files.size());
            for (const QString &f : files)
                QVERIFY2(combo->findText(f) >= 0, qPrintable(f));
        }
    }

    void runsTheFirstSchemeOfTheList()
    {
        QCOMPARE(m_program->schemes().count(), 2);
        QCOMPARE(m_program->schemes().activePosition(), 1);
        QVERIFY(m_program->bellDay().isRunning());
        QSignalSpy rings(&m_program->bellDay(), &BellDay::ringRequested);
        m_program->bellDay().tick();
        QCOMPARE(m_program->strip().statusText(),
                 QStringLiteral("Основное расписание\r\nИдет 1 урок до 9:15. До конца 13 мин."));
        QCOMPARE(rings.size(), 0);  // the first tick adopts the state without a ring
    }

    void storedSettingsHoldFromTheStartInTheMiddleOfABreak()
    {
        // Owners made before the settings are read must still follow what the school stored:
        // music on at 30 %, wide timetable columns. Monday 9:17 lies in the break after lesson 1.
        m_program.reset();
        {
            SettingsStore store;
            store.prepare(m_folder->path());
            store.write(cell::BreakMusicOn, QStringLiteral("1"));
            store.write(cell::MusicVolume, QStringLiteral("30"));
            store.write(cell::ColumnWidth, QStringLiteral("80"));
        }
        QVERIFY(QDir(m_folder->path()).mkpath(QStringLiteral("music")));
        QFile track(m_folder->path() + QStringLiteral("/music/track.mp3"));
        QVERIFY(track.open(QIODevice::WriteOnly));
        track.close();
        m_clock.set(QDateTime(QDate(2026, 12, 14), QTime(9, 17, 0)));
        auto sound = std::make_unique<FakeSoundPort>();
        FakeSoundPort *port = sound.get();
        m_program = std::make_unique<Program>(m_clock, m_folder->path(), std::move(sound));
        m_program->bellDay().music().setStartDelay(0);
        m_program->start();

        m_program->bellDay().tick();
        QVERIFY(m_program->strip().statusText().contains(QStringLiteral("Перемена")));
        QTRY_COMPARE(port->commands(QStringLiteral("music")).size(), 1);
        QCOMPARE(port->commands(QStringLiteral("music")).first().volume, 30);
        QCOMPARE(m_program->timetableWindow().findChild<TimetableGrid *>()->columnWidth(), 80);
    }

    void aFailedSettingsWriteIsShownAndTheProgramGoesOn()
    {
        QTemporaryDir empty;
        m_program->store().prepare(empty.path());  // no data.bcs and no template there
        m_program->settingsWindow().findChild<QCheckBox *>(QStringLiteral("breakInsteadOfEndCheck"))->setChecked(true);
        QVERIFY(m_program->messageWindow().isVisible());
        QVERIFY(m_program->messageWindow().text().startsWith(QStringLiteral("Не удалось сохранить настройку")));
        QVERIFY(m_program->settings().values().breakInsteadOfEnd);
        m_program->bellDay().tick();
        QVERIFY(m_program->strip().statusText().startsWith(QStringLiteral("Основное расписание\r\n")));
    }

    void aSecondCopyOnlySaysSo()
    {
        auto sound = std::make_unique<FakeSoundPort>();
        FakeSoundPort *secondSound = sound.get();
        Program second(m_clock, m_folder->path(), std::move(sound));
        QSignalSpy exits(&second, &Program::exitRequested);
        second.start();
        QVERIFY(!second.isFirstCopy());
        QCOMPARE(second.messageWindow().text(), QStringLiteral("Программа уже запущена"));
        QCOMPARE(second.schemes().count(), 0);
        QVERIFY(!second.bellDay().isRunning());
        QVERIFY(secondSound->commands(QStringLiteral("prepare")).isEmpty());
        QVERIFY(secondSound->commands(QStringLiteral("ring")).isEmpty());
        second.messageWindow().close();
        QCOMPARE(exits.size(), 1);
        QCOMPARE(exits.first().first().toInt(), 1);
        QVERIFY(m_program->bellDay().isRunning());
    }

    void saysOnceWhenNoSoundCanBeHeard()
    {
        m_program.reset();
        auto sound = std::make_unique<FakeSoundPort>();
        sound->setAudible(false);
        m_program = std::make_unique<Program>(m_clock, m_folder->path(), std::move(sound));
        m_program->start();
        QCOMPARE(m_program->messageWindow().text(), QStringLiteral("Не найдено устройство вывода звука: звонки не будут слышны"));

        // The sound server answers after the start: nothing is said before the answer, and an
        // answer that nothing can be heard is said when it comes.
        m_program.reset();
        auto later = std::make_unique<FakeSoundPort>();
        FakeSoundPort *port = later.get();
        later->setAudible(false);
        later->setOutputKnown(false);
        m_program = std::make_unique<Program>(m_clock, m_folder->path(), std::move(later));
        m_program->start();
        QVERIFY(!m_program->messageWindow().text().contains(QStringLiteral("устройство вывода")));
        port->setOutputKnown(true);
        Q_EMIT port->outputChanged(false, QString());
        QCOMPARE(m_program->messageWindow().text(), QStringLiteral("Не найдено устройство вывода звука: звонки не будут слышны"));

        // Told once, however the answer and the start cross; said again after a device came and went.
        m_program->messageWindow().close();
        QVERIFY(!m_program->messageWindow().isVisible());
        Q_EMIT port->outputChanged(false, QString());
        QVERIFY(!m_program->messageWindow().isVisible());
        Q_EMIT port->outputChanged(true, QStringLiteral("Speaker"));
        Q_EMIT port->outputChanged(false, QString());
        QCOMPARE(m_program->messageWindow().text(), QStringLiteral("Не найдено устройство вывода звука: звонки не будут слышны"));
    }

    void saysWhichRingHasNoSoundToPlay()
    {
        m_program.reset();
        QVERIFY(QDir(m_folder->path() + QStringLiteral("/sound/1/begin")).removeRecursively());
        QVERIFY(QDir(m_folder->path()).mkpath(QStringLiteral("sound/1/begin")));
        m_program = std::make_unique<Program>(m_clock, m_folder->path(), std::make_unique<FakeSoundPort>());
        m_program->start();
        QVERIFY(m_program->messageWindow().isVisible());
        QVERIFY2(m_program->messageWindow().text().contains(QStringLiteral("sound/1/begin")),
                 qPrintable(m_program->messageWindow().text()));
        QVERIFY(!m_program->messageWindow().text().contains(QStringLiteral("peremena")));
    }

    void aBellThatCannotBePlayedIsSaidOnlyWhileSoundCanBeHeard()
    {
        auto *sound = m_sound;
        Q_EMIT sound->ringFailed(QByteArray("/school/sound/1/begin/broken.mp3"), QStringLiteral("файл повреждён"), qint64(-1));
        QVERIFY(m_program->messageWindow().text().contains(QStringLiteral("broken.mp3")));
        m_program->messageWindow().close();
        sound->setAudible(false);
        Q_EMIT sound->ringFailed(QByteArray("/school/sound/1/begin/other.mp3"), QStringLiteral("нет вывода"), qint64(-1));
        QVERIFY(!m_program->messageWindow().text().contains(QStringLiteral("other.mp3")));
    }

private:
    QTemporaryDir m_runtime;
    std::unique_ptr<QTemporaryDir> m_folder;
    ManualClock m_clock;
    FakeSoundPort *m_sound = nullptr;
    std::unique_ptr<Program> m_program;
};

QTEST_MAIN(StartupTest)
#include "test_startup.moc"
