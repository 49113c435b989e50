#pragma once
// The settings store: every user setting is one text cell of the table Setting in the
// SQLite file data.bcs of the program folder, read and written one cell at a time. The typed
// Settings sit on top of it; nothing else reads or writes cells.

#include <QString>

#include <stdexcept>

namespace kk {

// A cell could not be written. what() is a Russian sentence for the error box (UTF-8).
class SettingsError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A cell of the table Setting, named by its column and row.
struct SettingCell
{
    const char *column;
    int id;
};

namespace cell {
inline constexpr SettingCell ServerAddress{"set_1", 3};
inline constexpr SettingCell ServerPort{"set_1", 4};
inline constexpr SettingCell AnnouncementsOn{"set_1", 5};
inline constexpr SettingCell VoiceMode{"set_1", 6};          // "1" voice, "0" bell
inline constexpr SettingCell SchemeSource{"set_1", 7};       // "1" local, "0" server
inline constexpr SettingCell WhiteText{"set_1", 8};          // "1" white, "0" black
inline constexpr SettingCell SidePanelShown{"set_1", 9};
inline constexpr SettingCell AnnouncementVolume{"set_2", 1};
inline constexpr SettingCell MusicVolume{"set_2", 2};
inline constexpr SettingCell BeginRandom{"set_2", 3};
inline constexpr SettingCell BeginChosen{"set_2", 4};
inline constexpr SettingCell BreakRandom{"set_2", 5};
inline constexpr SettingCell BreakChosen{"set_2", 6};
inline constexpr SettingCell EndRandom{"set_2", 7};
inline constexpr SettingCell EndChosen{"set_2", 8};
inline constexpr SettingCell StripShown{"set_2", 9};
inline constexpr SettingCell BreakMusicOn{"set_3", 1};
inline constexpr SettingCell LessonZero{"set_3", 2};
inline constexpr SettingCell BreakInsteadOfEnd{"set_3", 3};
inline constexpr SettingCell Autostart{"set_3", 4};
inline constexpr SettingCell PlayInOrder{"set_3", 5};
inline constexpr SettingCell ColumnWidth{"set_3", 6};
inline constexpr SettingCell GridClasses{"set_3", 7};
inline constexpr SettingCell GridLessons{"set_3", 8};
inline constexpr SettingCell GridResetDate{"set_3", 9};
inline constexpr SettingCell Placement{"set_4", 1};
inline constexpr SettingCell RingOffset{"set_4", 2};       // seconds, -120..120
} // namespace cell

// Normalises a number text the way the Russian number format writes it: "." becomes the
// decimal comma, the value is printed in its shortest plain form ("07" -> "7",
// "2.50" -> "2,5"), and anything that is not a number gives "0".
QString settingNumber(const QString &text);

// How a cell is read: as stored, or passed through settingNumber.
enum class CellMode { Text, Number };

class SettingsStore
{
public:
    SettingsStore();
    ~SettingsStore();
    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    // Points the store at folder/data.bcs, first copying the template folder/data.000 there
    // when data.bcs does not exist yet. An existing data.bcs is never replaced.
    void prepare(const QString &folder);
    QString databasePath() const { return m_path; }
    // Holds the new installation's settings in memory, for a program folder where no settings
    // file can be kept: the program still runs as a new installation would, saving nothing.
    void useMemory();

    // Reads `column` of `table` in row `id`. Never throws: any failure gives "0" in number mode
    // and "" otherwise. Table and column names outside the fixed set read as a failure.
    QString read(const QString &table, const QString &column, const QString &id, CellMode mode);
    QString read(SettingCell c, CellMode mode = CellMode::Text);

    // Stores `value` in `column` of `table`, row `id`. A row that does not exist changes
    // nothing. Throws SettingsError when the value cannot be stored.
    void write(const QString &table, const QString &column, const QString &id, const QString &value);
    void write(SettingCell c, const QString &value);

private:
    bool ensureOpen(QString *error);

    QString m_connection;
    QString m_path;
    bool m_memory = false;
};

} // namespace kk
