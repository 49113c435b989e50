#pragma once
// The settings window's further options, each a setting shown as it stands and stored through
// Settings as the user changes it: the strip and where it sits, the side panel, the timetable's
// column width, break music and its folder, lesson zero, break instead of end, autostart and the
// ring offset.

#include <QWidget>

class QCheckBox;
class QGridLayout;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;

namespace kk {

class ProgramFolder;
class Settings;

class FurtherOptionsPanel : public QWidget
{
    Q_OBJECT
public:
    FurtherOptionsPanel(Settings &settings, const ProgramFolder &folder, QWidget *parent);

    // Brings every control in line with the settings, without storing anything.
    void showSettings();
    // The last column has room below the ring offset: the window sets another part's control there.
    void placeAfterOptions(QWidget *widget);

private:
    void build();
    void connectControls();

    Settings &m_settings;
    const ProgramFolder &m_folder;

    QGridLayout *m_grid = nullptr;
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
};

} // namespace kk
