#pragma once
// The running program: it owns the settings, the scheme list, the bell day, the sound side and
// the six windows, brings them up and wires them together. Windows never reach into each other;
// what one does that concerns another goes through here.

#include "core/instance_guard.h"
#include "core/program_folder.h"
#include "core/school_clock.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "bells/sound_library.h"
#include "bells/sound_port.h"

#include <QList>
#include <QObject>

#include <memory>

class QMessageBox;
class QWidget;

namespace kk {

class Autostart;
class BellDay;
class BreakMusic;
class Clock;
class ClockStepWatch;
class DayPlanner;
class ClockCheck;
class ClockSyncReader;
class JournalWindow;
class RingRecorder;
class StatusReporter;
struct DayView;
class FreeRoomsWindow;
class MessageWindow;
class MusicScan;
class SchemeList;
class SchoolCalendar;
class ServerLink;
class SettingsWindow;
class SidePanel;
class SoundPort;
class StatusStrip;
class StripPresenter;
class TimetableDay;
class TimetableWindow;
class TrayPresence;

class Program : public QObject
{
    Q_OBJECT
public:
    // `folder` is the program folder (the current directory at start). Without a sound port of
    // the caller's, the program makes its own. `clock` must outlive the program.
    Program(const Clock &clock, const QString &folder, std::unique_ptr<SoundPort> sound = nullptr,
            QObject *parent = nullptr);
    ~Program() override;

    // Lets exactly one copy go on: it lists the sounds, loads the settings and the bell schemes,
    // and places the strip. A second copy only says so and ends when its message is closed.
    void start();
    bool isFirstCopy() const { return m_firstCopy; }
    QString lockPath() const { return m_guard.lockPath(); }

    const ProgramFolder &folder() const { return m_folder; }
    Settings &settings() { return m_settings; }
    SettingsStore &store() { return m_store; }
    SchemeList &schemes() { return *m_schemes; }
    SchoolCalendar &calendar() { return *m_calendar; }
    DayPlanner &planner() { return *m_planner; }
    const SchoolClock &schoolClock() const { return m_schoolClock; }
    // The scheme source and the content server: the refresh command and the source switch call
    // applySource(settings().values().source); the tray binds to its signals.
    ServerLink &serverLink() { return *m_serverLink; }
    BellDay &bellDay() { return *m_bellDay; }
    BreakMusic &breakMusic() { return *m_music; }
    ClockStepWatch &clockSteps() { return *m_steps; }
    SoundPort &sound() { return *m_sound; }
    StatusStrip &strip() { return *m_strip; }
    // The settings, timetable, free-rooms and journal windows are made when first wanted: most
    // days nobody opens them, and a school computer need not hold them all day.
    TimetableWindow &timetableWindow();
    SettingsWindow &settingsWindow();
    SidePanel &sidePanel() { return *m_sidePanel; }
    MessageWindow &messageWindow() { return *m_messages; }
    FreeRoomsWindow &freeRoomsWindow();
    TrayPresence &tray() { return *m_tray; }
    RingRecorder &recorder() { return *m_recorder; }
    JournalWindow &journalWindow();
    StatusReporter &reporter() { return *m_reporter; }

    // Places the strip and shows or hides it as the settings and the open windows say; once a
    // second, and at once when something it depends on changes.
    void placeStrip();

    // The free rooms the timetable day works out come up in their window, in the timetable
    // window's place; a failure is told through the timetable window.
    static void feedFreeRooms(TimetableDay &day, TimetableWindow &timetable, FreeRoomsWindow &freeRooms);

Q_SIGNALS:
    // The program should end with this exit status.
    void exitRequested(int status);

public:
    // The settings window, whole, or reduced to the day's bells (from the side panel).
    void openSettings(bool reduced);
    // Ends the program: the sound stops and the exit is asked for; every save is already whole.
    void exitCleanly();

private:
    void showDay(const DayView &view);
    void makeSettingsWindow();
    void showStartInSettingsWindow();
    void makeTimetableWindow();
    // The always-on-top windows made so far, which step back while a message is on screen.
    QList<QWidget *> windowsOnTop() const;
    void sayNoOutput();
    void reportMissingSounds(const SoundLibrary &library);
    void wire();
    void wireDesktop();
    void wireCalendar();
    // The ring journal, the clock check and the reports to the content server.
    void makeJournal();
    void wireJournal();
    void startJournal();
    void showJournal(QDate date);
    // «О программе»: the version, the program folder, where the bells come from, the clock and
    // the journal's folder, as their owners have them now.
    void showAbout();
    void loadSchemes();

    const Clock &m_clock;
    ProgramFolder m_folder;
    SettingsStore m_store;
    Settings m_settings;
    SchoolClock m_schoolClock;
    InstanceGuard m_guard;
    bool m_firstCopy = false;
    bool m_saidNoOutput = false;
    SoundLibrary m_library;
    // What the timetable window's plate shows, kept for a window made later.
    QString m_plateText;
    bool m_plateAvailable = false;
    std::unique_ptr<SoundPort> m_sound;
    std::unique_ptr<SchemeList> m_schemes;
    std::unique_ptr<SchoolCalendar> m_calendar;  // before the bell day and the settings window that follow it
    std::unique_ptr<DayPlanner> m_planner;
    std::unique_ptr<ServerLink> m_serverLink;
    std::unique_ptr<TimetableDay> m_timetableDay;
    std::unique_ptr<BellDay> m_bellDay;
    std::unique_ptr<BreakMusic> m_music;
    std::unique_ptr<ClockStepWatch> m_steps;
    std::unique_ptr<MusicScan> m_musicScan;
    std::unique_ptr<Autostart> m_autostart;
    std::unique_ptr<StatusStrip> m_strip;
    std::unique_ptr<StripPresenter> m_stripPresenter;
    std::unique_ptr<TimetableWindow> m_timetable;
    std::unique_ptr<SettingsWindow> m_settingsWindow;
    std::unique_ptr<SidePanel> m_sidePanel;
    std::unique_ptr<MessageWindow> m_messages;
    std::unique_ptr<FreeRoomsWindow> m_freeRooms;
    std::unique_ptr<TrayPresence> m_tray;
    std::unique_ptr<RingRecorder> m_recorder;
    std::unique_ptr<ClockSyncReader> m_clockSync;
    std::unique_ptr<ClockCheck> m_clockCheck;
    std::unique_ptr<StatusReporter> m_reporter;
    std::unique_ptr<JournalWindow> m_journalWindow;
    std::unique_ptr<QMessageBox> m_about;
};

} // namespace kk
