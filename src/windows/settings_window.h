#pragma once
// The settings window: the settings' controls, the sound choice with its previews, and the bell
// schemes area. Each control shows one setting and changes it through Settings, which stores it
// at once; the window never holds a setting of its own.

#include "bells/ring_kind.h"
#include "bells/sound_library.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QToolButton;

namespace kk {

class ProgramFolder;
class SchemeList;
class Settings;
class SoundPort;

class SettingsWindow : public QWidget
{
    Q_OBJECT
public:
    SettingsWindow(Settings &settings, SchemeList &schemes, SoundPort &sound, const ProgramFolder &folder,
                   QWidget *parent = nullptr);

    // The files the three sound rows offer; the saved choices are shown again.
    void setLibrary(const SoundLibrary &library);
    // Brings every control in line with the settings, without storing anything.
    void showSettings();

Q_SIGNALS:
    void visibilityChanged(bool visible);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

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
    void buildFurtherOptions();
    void buildSchemeArea();
    void connectControls();
    void showSchemes();
    void previewSound(const SoundRow &row);
    SoundRow &soundRow(RingKind kind);

    Settings &m_settings;
    SchemeList &m_schemes;
    SoundPort &m_sound;
    const ProgramFolder &m_folder;
    SoundLibrary m_library;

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
    QCheckBox *m_breakInsteadOfEndCheck = nullptr;
    QCheckBox *m_autostartCheck = nullptr;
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
    QGroupBox *m_editorArea = nullptr;
};

} // namespace kk
