#pragma once
// One whole program for the window tests: a private runtime folder, a program folder (as installed,
// or with schemes of the test's own), setting cells stored before the start, a manual clock on a
// Monday during the first lesson, and a sound port that plays nothing.

#include "core/clock.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "core/text_file.h"
#include "support/fake_sound_port.h"
#include "support/monday_table.h"
#include "windows/program.h"

#include <QDir>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace kk::testing {

// A scheme whose Monday has one lesson, from `start` to 9:15; the other days have none.
inline QString mondayScheme(const QString &start)
{
    return start + QStringLiteral(":9:15:45: :") + QStringLiteral(" :").repeated(36) + QStringLiteral("\r\n")
        + (QStringLiteral(" :").repeated(42) + QStringLiteral("\r\n")).repeated(9);
}

// The scheme list file naming `names`, with the day texts "После" and "До".
inline QByteArray schemeListBytes(const QStringList &names)
{
    QString text = QStringLiteral("После\r\nПосле\r\n---\r\nДо\r\nДо\r\n---\r\n");
    for (const QString &name : names)
        text += name + QStringLiteral("\r\n");
    return encode1251(text);
}

class ProgramFixture
{
public:
    using Cells = QList<QPair<SettingCell, QString>>;

    // The program finds its lock and the autostart folder in the runtime folder, never the user's.
    ProgramFixture()
    {
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_runtime.path() + QStringLiteral("/config")).toUtf8());
    }
    ~ProgramFixture() { reset(); }

    // The program folder as the package installs it: the built template (settings, sounds,
    // example schemes).
    bool installTemplate()
    {
        newFolder();
        return QProcess::execute(QStringLiteral("bash"),
                                 {QStringLiteral(KK_SOURCE_DIR "/scripts/prepare_program_folder.sh"),
                                  QStringLiteral(KK_PROGRAM_TEMPLATE), folder()})
            == 0;
    }

    // A program folder of the test's own: the settings template with `cells` stored, and in local/
    // the list of `schemes`, each with its Monday lesson from its entry in `starts` (8:30 without).
    bool writeFolder(const QStringList &schemes, const Cells &cells = {}, const QStringList &starts = {})
    {
        newFolder();
        QString error;
        if (!QDir().mkpath(local()) || !writeSettingsTemplate(folder() + QStringLiteral("/data.000"), &error))
            return false;
        if (!cells.isEmpty()) {
            if (!writeSettingsTemplate(folder() + QStringLiteral("/data.bcs"), &error))
                return false;
            SettingsStore store;
            store.prepare(folder());
            for (const auto &[c, value] : cells)
                store.write(c, value);
        }
        try {
            for (qsizetype i = 0; i < schemes.size(); ++i) {
                const QString start = i < starts.size() ? starts[i] : QStringLiteral("8:30");
                writeFileAtomic(local() + u'/' + schemes[i] + QStringLiteral(".ini"), encode1251(mondayScheme(start)));
            }
            writeFileAtomic(local() + QStringLiteral("/spisok.ini"), schemeListBytes(schemes));
        } catch (const FileError &) {
            return false;
        }
        return true;
    }

    // The program over the folder (in place of one made before), not started yet; `sound` stands
    // in for a fake port of the fixture's own.
    Program &create(std::unique_ptr<FakeSoundPort> sound = {})
    {
        m_program.reset();
        if (!sound)
            sound = std::make_unique<FakeSoundPort>();
        m_sound = sound.get();
        m_program = std::make_unique<Program>(m_clock, folder(), std::move(sound));
        return *m_program;
    }

    Program &start()
    {
        create().start();
        return *m_program;
    }

    // The program ends; its folder stays for the next one.
    void endProgram()
    {
        m_program.reset();
        m_sound = nullptr;
    }

    // The program ends before its folder goes.
    void reset()
    {
        m_program.reset();
        m_sound = nullptr;
        m_folder.reset();
    }

    QString folder() const { return m_folder ? m_folder->path() : QString(); }
    // Where the program's lock and the autostart folder ("config/autostart") are.
    QString runtime() const { return m_runtime.path(); }
    QString local() const { return folder() + QStringLiteral("/local"); }
    ManualClock &clock() { return m_clock; }
    Program &program() { return *m_program; }
    FakeSoundPort &sound() { return *m_sound; }

private:
    // Every folder starts at 9:02:30 on the Monday, in the first lesson.
    void newFolder()
    {
        reset();
        m_folder = std::make_unique<QTemporaryDir>();
        m_clock.set(QDateTime(kMonday, QTime(9, 2, 30)));
    }

    QTemporaryDir m_runtime;
    std::unique_ptr<QTemporaryDir> m_folder;
    ManualClock m_clock;
    FakeSoundPort *m_sound = nullptr;
    std::unique_ptr<Program> m_program;
};

} // namespace kk::testing
