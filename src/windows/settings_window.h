#pragma once
// The settings window: it lays out the panels that each show and store one part of the settings
// (the sounds, the strip's text colour, the further options, the scheme source, the scheme list),
// shows the scheme selected in the list in the scheme editor and saves it, and opens the calendar's
// page. The window holds no setting of its own.

#include "bells/sound_library.h"
#include "core/ring_kind.h"
#include "core/settings.h"
#include "core/user_message.h"

#include <QDate>
#include <QWidget>

class QGroupBox;
class QLabel;
class QPushButton;

namespace kk {

class CalendarPage;
class ConfirmDialog;
class DayPlanner;
class FurtherOptionsPanel;
class ProgramFolder;
class SchemeEditor;
class SchemeList;
class SchemeListPanel;
class SchoolCalendar;
class SoundPort;
class SoundSettingsPanel;
class SourceSettingsPanel;

class SettingsWindow : public QWidget
{
    Q_OBJECT
public:
    SettingsWindow(Settings &settings, SchemeList &schemes, SoundPort &sound, const ProgramFolder &folder,
                   QWidget *parent = nullptr);

    // The files the three sound rows offer; the saved choices are shown again.
    void setLibrary(const SoundLibrary &library);
    // What the settings load does once the settings are read: the lesson numbers.
    void applyStartupSettings();
    // The day the editor opens on and the "сегодня" label name.
    void setToday(const QDate &today);
    // The bell schemes only: the settings, the scheme name field, the add, save and copy-day
    // buttons are hidden, and closing saves and reloads nothing.
    void setReduced(bool reduced);
    bool isReduced() const { return m_reduced; }
    // The calendar of dated days: «Календарь звонков…» below the settings opens its page as a
    // window of its own (the district's entries read-only), previewing a date by `planner`. Both
    // must outlive the window.
    void attachCalendar(SchoolCalendar &calendar, const DayPlanner &planner);
    void openCalendar();
    // The calendar's window, once attached.
    QWidget *calendarWindow() const;

Q_SIGNALS:
    void visibilityChanged(bool visible);
    // A sentence for the user, for the message window.
    void userMessage(const QString &text, kk::MessageKind kind);
    // A scheme was saved or deleted: the bell day starts again on the active scheme.
    void bellDayRestartWanted();
    // The full window was closed: the scheme source is applied again, which reloads the list.
    void fullyClosed();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildSchemeArea();
    void showScheme(const QString &name);
    void clearShownScheme();
    void updateEditing(bool schemeSelected, bool readOnly);
    void onSaveClicked();
    void onCopyTableClicked();
    void showCalendarSchemes();
    // Over the greyed bell table while the schemes are the server's (wanted or still shown): where
    // they come from and how to edit them.
    void showSchemeSource();
    // Places the calendar's window over this one, wholly on its screen.
    void placeCalendar();
    // Sizes the window to its layout within its screen's free area and places it wholly there.
    void fitToScreen();
    // The frame the window manager draws around `window` (a guess of a title bar until it is shown).
    static QMargins frameOf(const QWidget *window);

    Settings &m_settings;
    SchemeList &m_schemes;
    bool m_reduced = false;
    // Placed once: later openings keep the place the user left it at, within the screen.
    bool m_placed = false;
    // The scheme whose times the editor shows; «Сохранить» writes there and nowhere else.
    QString m_shownScheme;

    ConfirmDialog *m_confirm = nullptr;
    SoundSettingsPanel *m_soundPanel = nullptr;
    SourceSettingsPanel *m_sourcePanel = nullptr;
    FurtherOptionsPanel *m_furtherOptions = nullptr;
    // Bell schemes: the list on the left, the editor of the selected scheme on the right.
    QGroupBox *m_schemeArea = nullptr;
    SchemeListPanel *m_schemeListPanel = nullptr;
    QLabel *m_serverSchemesLabel = nullptr;
    QLabel *m_todayLabel = nullptr;
    SchemeEditor *m_editor = nullptr;
    QPushButton *m_calendarButton = nullptr;
    CalendarPage *m_calendarPage = nullptr;
    QDate m_today;
};

} // namespace kk
