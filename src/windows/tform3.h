#pragma once
// Settings window. Its controls are the live settings that the bell clock and the sounds read.

#include "core/settings_store.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSlider;
class QToolButton;
class QPushButton;

namespace kk {

class RingPlayer;
struct RingSettings;

class TForm3 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm3(QWidget *parent = nullptr);

    // Prepares the settings database and reads the music list.
    void FormCreate();

    // Fills the three sound lists and their combo boxes from the sound folders.
    void BuildSoundLists();
    // Applies the stored values of the sound and clock controls.
    void LoadSetting();
    // Reads the scheme list of the scheme folder and makes its first scheme the active one.
    void LoadSpisok();

    // The sound settings as the ring choice needs them.
    RingSettings ringSettings() const;
    // Preview of a voice file: 1 lesson start, 2 break, 3 end of lessons.
    void PlayPreview(int row);

    // --- settings area
    QGroupBox *sGroupBox2 = nullptr;
    QCheckBox *CheckBox1 = nullptr;        // "Оповещение"
    QGroupBox *sGroupBox4 = nullptr;
    QRadioButton *sRadioButton3 = nullptr; // "Голос"
    QRadioButton *sRadioButton4 = nullptr; // "Звонок"
    QGroupBox *sGroupBox1 = nullptr;
    QRadioButton *sRadioButton1 = nullptr; // "Белый"
    QRadioButton *sRadioButton2 = nullptr; // "Черный"
    QGroupBox *GroupBox2 = nullptr;
    QSlider *TrackBar1 = nullptr;          // announcement volume
    QLabel *Label14 = nullptr;
    QSlider *TrackBar2 = nullptr;          // music volume
    QLabel *Label15 = nullptr;
    QGroupBox *GroupBox3 = nullptr;
    QRadioButton *RadioButton1 = nullptr;  // lesson start: "Выбранное"
    QRadioButton *RadioButton2 = nullptr;  // lesson start: "Случайное"
    QComboBox *ComboBox1 = nullptr;
    QToolButton *Image5 = nullptr;
    QRadioButton *RadioButton3 = nullptr;  // break: "Выбранное"
    QRadioButton *RadioButton4 = nullptr;  // break: "Случайное"
    QComboBox *ComboBox2 = nullptr;
    QToolButton *Image6 = nullptr;
    QRadioButton *RadioButton5 = nullptr;  // end of lessons: "Выбранное"
    QRadioButton *RadioButton6 = nullptr;  // end of lessons: "Случайное"
    QComboBox *ComboBox3 = nullptr;
    QToolButton *Image7 = nullptr;

    // --- further options
    QWidget *Rct_prochee = nullptr;
    QCheckBox *sCheckBox1 = nullptr;       // "Отображать боковую панель"
    QCheckBox *CheckBox2 = nullptr;        // "Информация на панели задач"
    QCheckBox *CheckBox3 = nullptr;        // "Музыка на перемене"
    QPushButton *Rectangle7 = nullptr;     // "Папка..."
    QCheckBox *CheckBox4 = nullptr;        // "Есть нулевой урок"
    QCheckBox *CheckBox7 = nullptr;        // "Перемена вместо окончания уроков"
    QCheckBox *CheckBox5 = nullptr;        // "Автозапуск"
    QGroupBox *Rectangle27 = nullptr;
    QRadioButton *RadioButton7 = nullptr;  // "сверху"
    QRadioButton *RadioButton8 = nullptr;  // "снизу"
    QRadioButton *RadioButton9 = nullptr;  // "по центру"
    QRadioButton *RadioButton10 = nullptr; // "слева"

    // --- bell schemes
    QGroupBox *sGroupBox5 = nullptr;
    QCheckBox *CheckBox6 = nullptr;        // "Проигрывать схемы по порядку"
    QListWidget *sListView2 = nullptr;
    QLineEdit *sEdit6 = nullptr;
    QToolButton *Image4 = nullptr;
    QGroupBox *sGroupBox6 = nullptr;

    // Hidden file lists: music, lesson start, break, end of lessons.
    QStringList Memo1;
    QStringList Memo2;
    QStringList Memo3;
    QStringList Memo4;

    RingPlayer *MediaPlayer1 = nullptr;  // previews; made on the first one
    QString tek_spis;                    // scheme the next list load selects

private:
    // One row of the sound group: lesson start, break, end of lessons.
    struct SoundRow {
        QRadioButton *selected;  // "Выбранное"
        QRadioButton *random;    // "Случайное"
        QComboBox *combo;
        QToolButton *play;
        QStringList *paths;
        QString folder;          // voice folder under the program folder
        SettingCell randomCell;  // "1" when the file is chosen at random
        SettingCell chosenCell;  // index of the chosen file
    };
    SoundRow soundRow(int row);

    void buildSettingsArea();
    void buildFurtherOptions();
    void buildSchemeArea();
    void connectSoundControls();
    void applySoundRow(int row);
};

} // namespace kk
