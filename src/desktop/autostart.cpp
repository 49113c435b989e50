/*
 * Builds the text of a desktop entry and keeps its two copies, beside the program and in the
 * session's autostart folder, in step with the setting. Both the load and a change of the setting
 * end in applyAutostart, which differs between them only in what it removes when the setting is
 * off. Autostart connects to the settings in its constructor but touches no file until applyLoaded
 * or a change calls for it.
 */
#include "desktop/autostart.h"

#include "core/settings.h"
#include "core/text_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kk {

namespace {

// A string value of a desktop entry: backslashes and line breaks escaped.
QString entryValue(QString text)
{
    // Backslashes go first: done later, this would double the ones that the line break escapes put
    // in.
    text.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    text.replace(QLatin1String("\n"), QLatin1String("\\n"));
    text.replace(QLatin1String("\r"), QLatin1String("\\r"));
    return text;
}

// The Exec key's argument: quoted, with the characters that quoting does not protect escaped,
// then escaped once more as a string value.
QString execArgument(const QString &path)
{
    // Two layers of escaping: a path /opt/a$b becomes "/opt/a\$b" in quotes here, and entryValue
    // then doubles the backslash, giving "/opt/a\\$b" in the file.
    QString quoted;
    for (QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    return entryValue(QLatin1Char('"') + quoted + QLatin1Char('"'));
}

} // namespace

QString AutostartPaths::programName() const
{
    // Only the last extension is dropped: bells.v2.bin gives bells.v2.
    return QFileInfo(executable).completeBaseName();
}

QString AutostartPaths::programFolderEntry() const
{
    return programFolder + u'/' + programName() + QStringLiteral(".desktop");
}

QString AutostartPaths::autostartEntry() const
{
    return autostartFolder + u'/' + programName() + QStringLiteral(".desktop");
}

QString userAutostartFolder()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME counts as unset, so the entry's place never depends on the
    // current folder.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart");
}

QString autostartEntryText(const QString &name, const QString &executable, const QString &workingFolder)
{
    // One arg call with all three values fills the places in a single pass, so a "%2" inside a
    // name or folder stays as it is.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Exec=%2\n"
                          "Path=%3\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(entryValue(name), execArgument(executable), entryValue(workingFolder));
}

void applyAutostart(bool on, AutostartMoment moment, const AutostartPaths &paths)
{
    // Without a name both entries would be called just ".desktop".
    if (paths.programName().isEmpty())
        return;
    if (on) {
        const QByteArray text = autostartEntryText(paths.programName(), paths.executable, paths.programFolder).toUtf8();
        try {
            writeFileAtomic(paths.programFolderEntry(), text);
            // An entry already there is kept even if its text differs, so changes made to it
            // survive each start.
            if (!QFileInfo::exists(paths.autostartEntry())) {
                // The result needs no check: if the folder is still missing, the write below
                // throws.
                QDir().mkpath(paths.autostartFolder);
                writeFileAtomic(paths.autostartEntry(), text);
            }
        } catch (const FileError &) {
            // As with a shortcut that cannot be made: the program runs on without it.
        }
        return;
    }
    // Removing a file that is not there merely returns false, so switching off twice does no harm.
    QFile::remove(paths.autostartEntry());
    if (moment == AutostartMoment::Toggle)
        QFile::remove(paths.programFolderEntry());
}

Autostart::Autostart(Settings &settings, AutostartPaths paths, QObject *parent)
    : QObject(parent), m_settings(settings), m_paths(std::move(paths))
{
    connect(&m_settings, &Settings::changed, this, [this](SettingKey key) {
        if (key == SettingKey::Autostart)
            applyAutostart(m_settings.values().autostart, AutostartMoment::Toggle, m_paths);
    });
}

void Autostart::applyLoaded()
{
    applyAutostart(m_settings.values().autostart, AutostartMoment::Load, m_paths);
}

} // namespace kk
