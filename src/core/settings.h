#pragma once
// The user's settings as one typed value. They are read from the settings store once at start,
// and each change is stored in its cell the moment it is made; `changed` tells the rest of the
// program. Windows show these values and change them through the setters; nobody reads a
// setting back from a widget.

#include "core/ring_kind.h"
#include "core/user_message.h"
#include "core/program_folder.h"

#include <QDate>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <map>

namespace kk {

class SettingsStore;
struct SettingCell;

enum class TextColour { White, Black };

// Where the strip lies on the primary screen.
struct StripPlacement
{
    bool top = false;   // "сверху"; otherwise at the bottom
    bool left = false;  // "слева"; otherwise centred

    // Stored as two digits: the first "1" bottom / "2" top, the second "1" centre / "2" left.
    QString code() const;
    // Any first digit other than "1" means top, any second digit other than "1" means left;
    // "0" and "" mean bottom centre.
    static StripPlacement fromCode(const QString &code);
    bool operator==(const StripPlacement &) const = default;
};

// How one kind of ring picks its voice file: at random, or the file at `chosenIndex` of its list.
struct SoundChoice
{
    bool random = true;
    int chosenIndex = 0;
    bool operator==(const SoundChoice &) const = default;
};

// Every setting with the value a new installation starts from. The settings template data.000 is
// written from these values, so they are stated here and nowhere else.
struct SettingValues
{
    QString serverAddress;                        // as typed, a dotted IPv4 address
    QString serverPort;                           // the handshake port, as typed
    bool announcementsOn = true;                  // "Оповещение"
    bool voiceMode = true;                        // "Голос"; otherwise "Звонок", the bell sounds
    SchemeSource source = SchemeSource::Local;    // local needs no server to work
    TextColour textColour = TextColour::White;
    bool sidePanelShown = false;
    int announcementVolume = 100;                 // 0..100
    int musicVolume = 50;                         // 0..100
    SoundChoice beginSound;
    SoundChoice breakSound;
    SoundChoice endSound;
    bool stripShown = true;                       // "Информация на панели задач"
    bool breakMusicOn = false;
    bool lessonZero = false;                      // "Есть нулевой урок": row 1 is lesson 0
    bool breakInsteadOfEnd = false;
    bool autostart = false;
    bool playInOrder = false;                     // "Проигрывать схемы по порядку"
    int columnWidth = 55;                         // timetable columns, 55..100
    int gridClasses = 17;                         // timetable grid allocated: class columns
    int gridLessons = 6;                          //   and lesson rows
    QDate gridResetDate;                          // when the grid size was last reset; none yet
    StripPlacement placement;                     // bottom centre
    int ringOffsetSecs = 0;                       // "Поправка звонков, с": bells this much later

    static constexpr int kRingOffsetMaxSecs = 120;

    const SoundChoice &sound(RingKind kind) const;
    bool operator==(const SettingValues &) const = default;
};

enum class SettingKey {
    ServerAddress,
    ServerPort,
    AnnouncementsOn,
    VoiceMode,
    Source,
    TextColour,
    SidePanelShown,
    AnnouncementVolume,
    MusicVolume,
    BeginSound,
    BreakSound,
    EndSound,
    StripShown,
    BreakMusicOn,
    LessonZero,
    BreakInsteadOfEnd,
    Autostart,
    PlayInOrder,
    ColumnWidth,
    GridSize,
    Placement,
    RingOffset,
};

// A port the settings load keeps: a decimal integer.
bool isStoredPort(const QString &text);

// The cells of the settings template as text, cell by cell: what a fresh installation holds.
std::map<std::pair<QString, int>, QString> templateCells();
// Writes the settings template (the table Setting, rows 1 to 9) to a new SQLite file at `path`.
// Returns false with `error` set when it cannot.
bool writeSettingsTemplate(const QString &path, QString *error);
// The same into an open, empty database.
bool fillSettingsTemplate(QSqlDatabase &db, QString *error);

class Settings : public QObject
{
    Q_OBJECT
public:
    // Starts with the values of a new installation; load() reads the store.
    explicit Settings(SettingsStore &store, QObject *parent = nullptr);

    // Reads every cell once. An address that is not a dotted IPv4 address, and a port that is
    // not an integer, load as empty. An empty cell gives off for a flag and the second option of a
    // two-way choice; a number the program cannot read gives the new installation's value;
    // volumes and the column width are kept in their ranges. Empty grid sizes are stored as
    // their defaults; a grid-size reset date over 60 days before `today` resets the grid size to
    // its defaults and stores today (an empty date just stores today).
    // Every value that the load changes is told through changed(), as a setter would, so that an
    // owner made before the load never keeps a value of a new installation.
    void load(const QDate &today);

    const SettingValues &values() const { return m_values; }

    // Each setter stores its cell at once, also when the value does not change, and emits
    // changed(). A cell that cannot be stored keeps the new value for this run and is reported
    // through userMessage().
    void setServer(const QString &address, const QString &port);
    void setAnnouncementsOn(bool on);
    void setVoiceMode(bool voice);
    void setSource(SchemeSource source);
    void setTextColour(TextColour colour);
    void setSidePanelShown(bool shown);
    void setAnnouncementVolume(int percent);
    void setMusicVolume(int percent);
    void setSoundRandom(RingKind kind, bool random);
    void setSoundChosenIndex(RingKind kind, int index);
    void setStripShown(bool shown);
    void setBreakMusicOn(bool on);
    void setLessonZero(bool on);
    void setBreakInsteadOfEnd(bool on);
    void setAutostart(bool on);
    void setPlayInOrder(bool on);
    void setColumnWidth(int width);
    // The timetable grid grows to hold a larger day; it is remembered for the next start.
    void setGridSize(int classes, int lessons);
    void setPlacement(StripPlacement placement);
    // Kept within ±kRingOffsetMaxSecs.
    void setRingOffset(int secs);

Q_SIGNALS:
    void changed(kk::SettingKey key);
    // A Russian sentence for the user.
    void userMessage(const QString &text, kk::MessageKind kind);

private:
    void loadValues(const QDate &today);
    template <typename Number>
    void loadRingOffset(const Number &number);
    void store(const SettingCell &cell, const QString &text);
    template <typename T>
    void update(T SettingValues::*member, const T &value, SettingKey key);

    SettingsStore &m_store;
    SettingValues m_values;
};

} // namespace kk
