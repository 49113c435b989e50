#pragma once
// The settings window's «Настройки» group: whether announcements ring, by voice or by bell, the
// sound of each of the three rings (random or a chosen file, with a preview), and the two volumes.
// Each control shows one setting and stores its change through Settings.

#include "bells/sound_library.h"
#include "core/ring_kind.h"

#include <QGroupBox>

class QComboBox;
class QGridLayout;
class QLabel;
class QRadioButton;
class QCheckBox;
class QSlider;
class QToolButton;

namespace kk {

class ProgramFolder;
class Settings;
class SoundPort;

class SoundSettingsPanel : public QGroupBox
{
    Q_OBJECT
public:
    SoundSettingsPanel(Settings &settings, SoundPort &sound, const ProgramFolder &folder, QWidget *parent);

    // The files the three sound rows offer; the saved choices are shown again.
    void setLibrary(const SoundLibrary &library);
    // Brings every control in line with the settings, without storing anything.
    void showSettings();
    // The group's grid has room below the volumes: the window sets another part's control there.
    // Tab reaches that control's own after the voice and bell.
    void placeBelowVolumes(QWidget *widget);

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

    void build();
    void connectControls();
    SoundRow &soundRow(RingKind kind);
    void previewSound(const SoundRow &row);

    Settings &m_settings;
    SoundPort &m_sound;
    const ProgramFolder &m_folder;
    SoundLibrary m_library;

    QGridLayout *m_grid = nullptr;
    QCheckBox *m_announcementsCheck = nullptr;
    QGroupBox *m_announcementKindGroup = nullptr;
    QRadioButton *m_voiceRadio = nullptr;
    QRadioButton *m_bellRadio = nullptr;
    QGroupBox *m_volumeGroup = nullptr;
    QSlider *m_announceVolumeSlider = nullptr;
    QLabel *m_announceVolumeLabel = nullptr;
    QSlider *m_musicVolumeSlider = nullptr;
    QLabel *m_musicVolumeLabel = nullptr;
    QGroupBox *m_soundGroup = nullptr;
    SoundRow m_beginRow;
    SoundRow m_breakRow;
    SoundRow m_endRow;
};

} // namespace kk
