#pragma once
// The settings window: the settings' controls, the sound choice with its previews, and the bell
// schemes area. Each control shows one setting and changes it through Settings, which stores it
// at once; the window never holds a setting of its own.

#include "core/ring_kind.h"
#include "bells/sound_library.h"
#include "core/settings.h"
#include "core/user_message.h"

#include <QWidget>

class QCheckBox;
class QSpinBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QToolButton;
class QAction;
class QMenu;

namespace kk {

class ConfirmDialog;
class CalendarPage;
class ProgramFolder;
class SchemeEditor;
class DayPlanner;
class SchoolCalendar;
class SchemeList;
class SoundPort;

class SettingsWindow : public QWidget
{
    Q_OBJECT
public:
    SettingsWindow(Settings &settings, SchemeList &schemes, SoundPort &sound, const ProgramFolder &folder,
                   QWidget *parent = nullptr);

    // The files the three sound rows offer; the saved choices are shown again.
    void setLibrary(const SoundLibrary &library);
    // Brings every control in line with the settings, without storing anything; the server
    // address and port fields included.
    void showSettings();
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
    // One row of the sound group: lesson start, break, end of lessons.
    struct SoundRow
    {
        RingKind kind = RingKind::None;
        QRadioButton *randomRadio = nullptr;  // "Случайное"
        QRadioButton *chosenRadio = nullptr;  // "Выбранное"
        QComboBox *fileCombo = nullptr;
        QToolButton *listenButton = nullptr;
    };

    void buildSettingsArea();
    void buildServerArea();
    void buildFurtherOptions();
    void buildSchemeArea();
    void connectControls();
    void showControls();
    void showServerFields();
    bool checkServerFields();
    void showSchemes();
    void onSchemeActivated();
    void selectScheme(int row);
    void onSchemeSelected();
    void clearShownScheme();
    void updateEditing();
    bool serverMode() const;
    void onAddClicked();
    void onDeleteTriggered();
    void onMoveTriggered(int step);
    void onSaveClicked();
    void onCopyTableClicked();
    void previewSound(const SoundRow &row);
    SoundRow &soundRow(RingKind kind);
    void showCalendarSchemes();

    Settings &m_settings;
    SchemeList &m_schemes;
    SoundPort &m_sound;
    const ProgramFolder &m_folder;
    SoundLibrary m_library;
    bool m_reduced = false;
    // The row the window's own list change selects next; -1 when the change came from elsewhere.
    int m_pendingRow = -1;
    // After a load from elsewhere, the scheme it makes active is the selected one.
    bool m_selectActiveNext = false;
    // The scheme whose times the editor shows; «Сохранить» writes there and nowhere else.
    QString m_shownScheme;
    // The current row changed on this press: the click that ends it need not read the file again.
    bool m_rowJustChanged = false;

    // Settings area.
    QGroupBox *m_settingsArea = nullptr;
    QCheckBox *m_announcementsCheck = nullptr;
    QGroupBox *m_announcementKindGroup = nullptr;
    QRadioButton *m_voiceRadio = nullptr;
    QRadioButton *m_bellRadio = nullptr;
    QGroupBox *m_textColourGroup = nullptr;
    QRadioButton *m_whiteTextRadio = nullptr;
    QRadioButton *m_blackTextRadio = nullptr;
    QGroupBox *m_volumeGroup = nullptr;
    QSlider *m_announceVolumeSlider = nullptr;
    QLabel *m_announceVolumeLabel = nullptr;
    QSlider *m_musicVolumeSlider = nullptr;
    QLabel *m_musicVolumeLabel = nullptr;
    QGroupBox *m_soundGroup = nullptr;
    QGroupBox *m_serverGroup = nullptr;
    QLineEdit *m_serverAddressEdit = nullptr;
    QLabel *m_serverAddressProblem = nullptr;
    QLineEdit *m_serverPortEdit = nullptr;
    QLabel *m_serverPortProblem = nullptr;
    QGroupBox *m_sourceGroup = nullptr;
    QToolButton *m_sourceSwitch = nullptr;  // checked: local
    SoundRow m_beginRow;
    SoundRow m_breakRow;
    SoundRow m_endRow;

    // Further options.
    QWidget *m_furtherOptions = nullptr;
    QCheckBox *m_sidePanelCheck = nullptr;
    QCheckBox *m_stripShownCheck = nullptr;
    QCheckBox *m_breakMusicCheck = nullptr;
    QPushButton *m_musicFolderButton = nullptr;
    QCheckBox *m_lessonZeroCheck = nullptr;
    QSpinBox *m_ringOffsetSpin = nullptr;  // «Поправка звонков, с»
    QCheckBox *m_breakInsteadOfEndCheck = nullptr;
    QCheckBox *m_autostartCheck = nullptr;
    QGroupBox *m_columnWidthGroup = nullptr;
    QSlider *m_columnWidthSlider = nullptr;
    QGroupBox *m_placementGroup = nullptr;
    QRadioButton *m_topRadio = nullptr;
    QRadioButton *m_bottomRadio = nullptr;
    QRadioButton *m_centreRadio = nullptr;
    QRadioButton *m_leftRadio = nullptr;

    // Bell schemes.
    QGroupBox *m_schemeArea = nullptr;
    QCheckBox *m_playInOrderCheck = nullptr;
    QListWidget *m_schemeList = nullptr;
    QLineEdit *m_schemeNameEdit = nullptr;
    QToolButton *m_addSchemeButton = nullptr;
    QLabel *m_todayLabel = nullptr;
    QMenu *m_schemeMenu = nullptr;
    QAction *m_moveUpAction = nullptr;
    QAction *m_moveDownAction = nullptr;
    QAction *m_deleteAction = nullptr;
    SchemeEditor *m_editor = nullptr;
    ConfirmDialog *m_confirm = nullptr;
    QPushButton *m_calendarButton = nullptr;
    CalendarPage *m_calendarPage = nullptr;
    QDate m_today;
};

} // namespace kk
