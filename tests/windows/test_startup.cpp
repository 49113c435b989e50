// Bringing the program up in a program folder: the six windows, the settings prepared and
// applied, the sound lists, the working folders and the first scheme running.

#include "core/clock.h"
#include "core/settings_store.h"
#include "core/shared_state.h"
#include "windows/forms.h"
#include "windows/guarded.h"
#include "windows/startup.h"
#include "windows/tform1.h"
#include "windows/tform2.h"
#include "windows/tform3.h"
#include "windows/tform4.h"
#include "windows/tform6.h"
#include "windows/tform7.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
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
        setGuardedErrorsQuiet(true);
    }

    void init()
    {
        resetSharedState();
        m_program = std::make_unique<QTemporaryDir>();
        QCOMPARE(QProcess::execute(QStringLiteral("bash"),
                                   {QStringLiteral(KK_SOURCE_DIR "/scripts/prepare_program_folder.sh"),
                                    QStringLiteral(KK_PROGRAM_TEMPLATE), m_program->path()}),
                 0);
        QDir(m_program->path()).rmdir(QStringLiteral("music"));
        QDir(m_program->path()).rmdir(QStringLiteral("server"));
        m_previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_program->path()));
        m_clock.set(QDateTime(QDate(2026, 12, 14), QTime(9, 2, 30)));  // a Monday, lesson 1
        createWindows(m_clock);
    }

    void cleanup()
    {
        destroyWindows();
        QDir::setCurrent(m_previous);
        m_program.reset();
    }

    void createsTheSixWindowsWithTheirCaptions()
    {
        const QList<QPair<QWidget *, QString>> windows = {
            {Form1, QStringLiteral("Время")},
            {Form2, QStringLiteral("Расписание Меню Звонки")},
            {Form3, QStringLiteral("Колокорд 1.0.6 (60427)")},
            {Form4, QStringLiteral("Информационная панель")},
            {Form6, QStringLiteral("Информация")},
            {Form7, QStringLiteral("Свободные кабинеты")},
        };
        for (const auto &[window, caption] : windows) {
            QVERIFY(window);
            QCOMPARE(window->windowTitle(), caption);
        }
    }

    void preparesTheProgramFolder()
    {
        QCOMPARE(adr, QDir::currentPath());
        QVERIFY(QFile::exists(QStringLiteral("data.bcs")));
        for (const char *folder : {"local", "music", "server"})
            QVERIFY2(QDir(QLatin1String(folder)).exists(), folder);
    }

    void appliesTheStoredSettings()
    {
        // A new installation announces its bells and shows its strip.
        QVERIFY(Form3->CheckBox1->isChecked());
        QVERIFY(Form3->CheckBox2->isChecked());
        QCOMPARE(Form3->TrackBar1->value(), 100);
        QCOMPARE(Form3->TrackBar2->value(), 50);
        QVERIFY(!Form3->ComboBox1->isEnabled());  // "Случайное"
    }

    void fillsTheSoundListsFromTheSoundFolders()
    {
        const struct {
            QComboBox *combo;
            QStringList *paths;
            const char *folder;
        } rows[] = {
            {Form3->ComboBox1, &Form3->Memo2, "sound/1/begin"},
            {Form3->ComboBox2, &Form3->Memo3, "sound/1/peremena"},
            {Form3->ComboBox3, &Form3->Memo4, "sound/1/end"},
        };
        for (const auto &row : rows) {
            const int files = static_cast<int>(QDir(QLatin1String(row.folder)).entryList(QDir::Files).size());
            QVERIFY(files > 0);
            QCOMPARE(row.combo->count(), files);
            QCOMPARE(row.paths->size(), files);
            QCOMPARE(row.combo->currentIndex(), 0);
            QVERIFY(row.paths->first().startsWith(adr + QLatin1Char('/') + QLatin1String(row.folder)));
        }
        QCOMPARE(combo_vibor, 1);
    }

    void runsTheFirstSchemeOfTheList()
    {
        QCOMPARE(dir_spis, QStringLiteral("local"));
        QCOMPARE(Form3->sListView2->count(), 2);
        QCOMPARE(shem_num, 1);
        QVERIFY(Form1->Timer2.isActive());
        Form1->Soob();
        QCOMPARE(Form1->statusText(),
                 QStringLiteral("Основное расписание\r\nИдет 1 урок до 9:15. До конца 13 мин."));
        // The first tick after start-up adopts the state without a ring.
        QCOMPARE(star_status, 2);
        QCOMPARE(start_prog, 0);
    }

    void aFailedSettingsWriteIsShownAndTheProgramGoesOn()
    {
        QTemporaryDir empty;
        settingsStore().prepare(empty.path());  // no data.bcs and no template there
        Form3->CheckBox7->setChecked(true);
        QVERIFY(lastGuardedError().startsWith(QStringLiteral("Не удалось сохранить настройку")));
        QVERIFY(Form3->CheckBox7->isChecked());
        Form1->Soob();
        QVERIFY(Form1->statusText().startsWith(QStringLiteral("Основное расписание\r\n")));
    }

private:
    QTemporaryDir m_runtime;
    std::unique_ptr<QTemporaryDir> m_program;
    QString m_previous;
    ManualClock m_clock;
};

QTEST_MAIN(StartupTest)
#include "test_startup.moc"
