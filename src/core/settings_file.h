#pragma once
// Makes sure the program folder holds a settings file that can be used, before the settings are
// read. A damaged file is put aside (renamed, never deleted) and the settings start again from the
// template, so that a broken file never silently turns the bells off.

#include <QDateTime>
#include <QString>

namespace kk {

enum class SettingsFileState { Usable, Damaged, Busy };

// What `path` holds: a settings file with the table Setting and its rows 1 to 9; a damaged one (not
// a database, malformed, another table); or one that cannot be looked at now (locked by another
// program), which is left alone.
SettingsFileState checkSettingsFile(const QString &path);

struct SettingsFilePreparation
{
    bool usable = true;  // the store can use folder/data.bcs
    QString message;     // what the user should know, in Russian; empty when all was well
};

// Leaves a usable data.bcs alone. A damaged one is renamed to "data.bcs.damaged-<date>-<time>" and
// a missing one made from data.000, or, when that is missing or damaged too, from the template the
// program carries. `usable` is false when no file can be written there (a read-only folder).
SettingsFilePreparation prepareSettingsFile(const QString &folder, const QDateTime &now);

} // namespace kk
