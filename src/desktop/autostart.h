#pragma once
// Starting the program with the user's session: an XDG autostart entry, a .desktop file named
// after the program, in the autostart folder, with a copy beside the program in its folder.

#include <QObject>
#include <QString>

namespace kk {

class Settings;

struct AutostartPaths
{
    QString executable;       // the program's full path; the entry starts it
    QString programFolder;    // the entry's working folder; its own copy lies here
    QString autostartFolder;  // where the session looks for entries

    // The program's name: the executable's file name without its extension.
    QString programName() const;
    QString programFolderEntry() const;  // programFolder/<name>.desktop
    QString autostartEntry() const;      // autostartFolder/<name>.desktop
};

// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart without it.
QString userAutostartFolder();

// The entry's text: it starts `executable` in `workingFolder`.
QString autostartEntryText(const QString &name, const QString &executable, const QString &workingFolder);

enum class AutostartMoment { Load, Toggle };

// On: the entry in the program folder is written afresh and copied into the autostart folder
// unless an entry of that name is already there. Off: the autostart folder's entry is removed,
// and when the user clears the check box also the program folder's. File errors are not
// reported: the setting itself is stored either way.
void applyAutostart(bool on, AutostartMoment moment, const AutostartPaths &paths);

// The autostart entry kept in step with the setting: made or removed as the loaded settings say,
// and again whenever the user changes the setting.
class Autostart : public QObject
{
    Q_OBJECT
public:
    // `settings` must outlive the owner; make it once the settings are loaded.
    Autostart(Settings &settings, AutostartPaths paths, QObject *parent = nullptr);

    // What the settings load does: the entry as the loaded setting says.
    void applyLoaded();
    const AutostartPaths &paths() const { return m_paths; }

private:
    Settings &m_settings;
    AutostartPaths m_paths;
};

} // namespace kk
