/*
 * Builds the settings window, keeps its controls in step with the settings store, and loads the
 * list of bell schemes for the clock. FormCreate prepares the store, BuildSoundLists fills the
 * sound combos, LoadSetting puts stored values into the controls, and LoadSpisok picks the active
 * scheme and starts the timer of Form1. After that, user actions go through the handlers of
 * connectSoundControls to the store and the players. Form1 reads the choices back through
 * ringSettings. The shared combo_vibor tells a user's combo choice from one made by code.
 */
#include "windows/tform3.h"

#include "bells/scheme_file.h"
#include "bells/sound.h"
#include "core/settings_store.h"
#include "core/shared_state.h"
#include "schemes/scheme_list_file.h"
#include "windows/forms.h"
#include "windows/guarded.h"
#include "windows/tform1.h"
#include "windows/tform2.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace kk {

namespace {

QRadioButton *radio(QWidget *parent, const char *name, const QString &text)
{
    auto *button = new QRadioButton(text, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

QCheckBox *check(QWidget *parent, const char *name, const QString &text)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

QSlider *trackBar(QWidget *parent, const char *name)
{
    auto *bar = new QSlider(Qt::Horizontal, parent);
    bar->setObjectName(QLatin1String(name));
    // setValue clamps to this range, so a stored 150 would show, and be used, as 100.
    bar->setRange(0, 100);
    bar->setSingleStep(1);
    return bar;
}

// Writes the same text that LoadSetting tests for: "1" is on.
QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

TForm3::TForm3(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Колокорд 1.0.6 (60427)"));

    // The three build methods create the widgets that the layouts below and connectSoundControls
    // use through member pointers, so they must run first.
    buildSettingsArea();
    buildFurtherOptions();
    buildSchemeArea();

    auto *top = new QHBoxLayout;
    top->addWidget(sGroupBox2, 1);
    top->addWidget(Rct_prochee);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(sGroupBox5, 1);

    // Connected last, so the default checks set while building trigger no handler and store
    // nothing.
    connectSoundControls();
}

void TForm3::buildSettingsArea()
{
    sGroupBox2 = new QGroupBox(QStringLiteral("Настройки"), this);
    sGroupBox2->setObjectName(QStringLiteral("sGroupBox2"));

    CheckBox1 = check(sGroupBox2, "CheckBox1", QStringLiteral("Оповещение"));

    sGroupBox4 = new QGroupBox(sGroupBox2);
    sGroupBox4->setObjectName(QStringLiteral("sGroupBox4"));
    sRadioButton3 = radio(sGroupBox4, "sRadioButton3", QStringLiteral("Голос"));
    sRadioButton4 = radio(sGroupBox4, "sRadioButton4", QStringLiteral("Звонок"));
    auto *kindLayout = new QHBoxLayout(sGroupBox4);
    kindLayout->addWidget(sRadioButton3);
    kindLayout->addWidget(sRadioButton4);
    sRadioButton3->setChecked(true);
    // Hidden to match CheckBox1, which starts unchecked; its handler and LoadSetting show this
    // group and GroupBox3 together.
    sGroupBox4->hide();

    sGroupBox1 = new QGroupBox(QStringLiteral("Цвет текста на панели задач"), sGroupBox2);
    // A group box of its own keeps these two radio buttons exclusive to each other and independent
    // of the voice and bell pair.
    sGroupBox1->setObjectName(QStringLiteral("sGroupBox1"));
    sRadioButton1 = radio(sGroupBox1, "sRadioButton1", QStringLiteral("Белый"));
    sRadioButton2 = radio(sGroupBox1, "sRadioButton2", QStringLiteral("Черный"));
    auto *colourLayout = new QHBoxLayout(sGroupBox1);
    colourLayout->addWidget(sRadioButton1);
    colourLayout->addWidget(sRadioButton2);
    sRadioButton1->setChecked(true);

    GroupBox2 = new QGroupBox(QStringLiteral("Громкость"), sGroupBox2);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    TrackBar1 = trackBar(GroupBox2, "TrackBar1");
    Label14 = new QLabel(QStringLiteral("Оповещение - 0"), GroupBox2);
    Label14->setObjectName(QStringLiteral("Label14"));
    TrackBar2 = trackBar(GroupBox2, "TrackBar2");
    Label15 = new QLabel(QStringLiteral("Музыка - 0"), GroupBox2);
    Label15->setObjectName(QStringLiteral("Label15"));
    auto *volumeLayout = new QFormLayout(GroupBox2);
    volumeLayout->addRow(Label14, TrackBar1);
    volumeLayout->addRow(Label15, TrackBar2);

    GroupBox3 = new QGroupBox(QStringLiteral("Звук"), sGroupBox2);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    auto *soundLayout = new QGridLayout(GroupBox3);
    // Holds addresses of the member pointers, not widgets, so that the loop below can create each
    // widget and assign it to its member.
    struct Row {
        const char *caption;
        QRadioButton **selected;
        const char *selectedName;
        QRadioButton **random;
        const char *randomName;
        QComboBox **combo;
        const char *comboName;
        QToolButton **play;
        const char *playName;
    };
    const Row rows[] = {
        {"Начало урока", &RadioButton1, "RadioButton1", &RadioButton2, "RadioButton2", &ComboBox1, "ComboBox1", &Image5, "Image5"},
        {"Перемена", &RadioButton3, "RadioButton3", &RadioButton4, "RadioButton4", &ComboBox2, "ComboBox2", &Image6, "Image6"},
        {"Окончание уроков", &RadioButton5, "RadioButton5", &RadioButton6, "RadioButton6", &ComboBox3, "ComboBox3", &Image7, "Image7"},
    };
    int line = 0;
    for (const Row &row : rows) {
        // Each row's two radio buttons form a group of their own.
        auto *group = new QButtonGroup(GroupBox3);
        *row.random = radio(GroupBox3, row.randomName, QStringLiteral("Случайное"));
        *row.selected = radio(GroupBox3, row.selectedName, QStringLiteral("Выбранное"));
        // All six radio buttons share GroupBox3 as parent, and by default Qt would let only one of
        // the six be checked. A button group per row limits that to the pair.
        group->addButton(*row.random);
        group->addButton(*row.selected);
        (*row.random)->setChecked(true);
        *row.combo = new QComboBox(GroupBox3);
        (*row.combo)->setObjectName(QLatin1String(row.comboName));
        (*row.combo)->setEnabled(false);
        (*row.combo)->setMinimumWidth(160);
        *row.play = new QToolButton(GroupBox3);
        (*row.play)->setObjectName(QLatin1String(row.playName));
        (*row.play)->setText(QStringLiteral("▶"));
        (*row.play)->setToolTip(QStringLiteral("Прослушать"));
        (*row.play)->setEnabled(false);
        soundLayout->addWidget(new QLabel(QString::fromUtf8(row.caption), GroupBox3), line, 0);
        soundLayout->addWidget(*row.random, line, 1);
        soundLayout->addWidget(*row.selected, line, 2);
        soundLayout->addWidget(*row.combo, line, 3);
        soundLayout->addWidget(*row.play, line, 4);
        ++line;
    }
    GroupBox3->hide();

    auto *layout = new QVBoxLayout(sGroupBox2);
    layout->addWidget(CheckBox1);
    layout->addWidget(sGroupBox4);
    layout->addWidget(GroupBox3);
    layout->addWidget(GroupBox2);
    layout->addWidget(sGroupBox1);
    layout->addStretch();
}

void TForm3::buildFurtherOptions()
{
    Rct_prochee = new QWidget(this);
    Rct_prochee->setObjectName(QStringLiteral("Rct_prochee"));
    sCheckBox1 = check(Rct_prochee, "sCheckBox1", QStringLiteral("Отображать боковую панель"));
    CheckBox2 = check(Rct_prochee, "CheckBox2", QStringLiteral("Информация на панели задач"));
    CheckBox3 = check(Rct_prochee, "CheckBox3", QStringLiteral("Музыка на перемене"));
    Rectangle7 = new QPushButton(QStringLiteral("Папка..."), Rct_prochee);
    Rectangle7->setObjectName(QStringLiteral("Rectangle7"));
    Rectangle7->setToolTip(QStringLiteral("Скопируйте в эту папку файлы с музыкой"));
    // Matches CheckBox3, which starts unchecked; the folder button appears when break music is
    // switched on.
    Rectangle7->hide();
    CheckBox4 = check(Rct_prochee, "CheckBox4", QStringLiteral("Есть нулевой урок"));
    CheckBox7 = check(Rct_prochee, "CheckBox7", QStringLiteral("Перемена вместо окончания уроков"));
    CheckBox5 = check(Rct_prochee, "CheckBox5", QStringLiteral("Автозапуск"));

    Rectangle27 = new QGroupBox(QStringLiteral("Расположение на панели задач"), Rct_prochee);
    Rectangle27->setObjectName(QStringLiteral("Rectangle27"));
    RadioButton7 = radio(Rectangle27, "RadioButton7", QStringLiteral("сверху"));
    RadioButton8 = radio(Rectangle27, "RadioButton8", QStringLiteral("снизу"));
    RadioButton10 = radio(Rectangle27, "RadioButton10", QStringLiteral("слева"));
    RadioButton9 = radio(Rectangle27, "RadioButton9", QStringLiteral("по центру"));
    // Height and side are separate choices among four buttons with one parent. Without the two
    // groups, checking the second default below would clear the first.
    auto *vertical = new QButtonGroup(Rectangle27);
    vertical->addButton(RadioButton7);
    vertical->addButton(RadioButton8);
    auto *horizontal = new QButtonGroup(Rectangle27);
    horizontal->addButton(RadioButton10);
    horizontal->addButton(RadioButton9);
    RadioButton8->setChecked(true);
    RadioButton9->setChecked(true);
    auto *placement = new QGridLayout(Rectangle27);
    placement->addWidget(RadioButton7, 0, 0);
    placement->addWidget(RadioButton8, 1, 0);
    placement->addWidget(RadioButton10, 0, 1);
    placement->addWidget(RadioButton9, 1, 1);
    Rectangle27->hide();

    auto *layout = new QVBoxLayout(Rct_prochee);
    layout->addWidget(sCheckBox1);
    layout->addWidget(CheckBox2);
    layout->addWidget(Rectangle27);
    layout->addWidget(CheckBox3);
    layout->addWidget(Rectangle7);
    layout->addWidget(CheckBox4);
    layout->addWidget(CheckBox7);
    layout->addWidget(CheckBox5);
    layout->addStretch();
}

void TForm3::buildSchemeArea()
{
    sGroupBox5 = new QGroupBox(QStringLiteral("Расписание звонков"), this);
    sGroupBox5->setObjectName(QStringLiteral("sGroupBox5"));
    CheckBox6 = check(sGroupBox5, "CheckBox6", QStringLiteral("Проигрывать схемы по порядку"));
    auto *caption = new QLabel(QStringLiteral("Схемы звонков"), sGroupBox5);
    caption->setStyleSheet(QStringLiteral("background: #2a6cc4; color: white; padding: 2px;"));
    sListView2 = new QListWidget(sGroupBox5);
    sListView2->setObjectName(QStringLiteral("sListView2"));
    sListView2->setFixedSize(195, 338);
    sEdit6 = new QLineEdit(sGroupBox5);
    sEdit6->setObjectName(QStringLiteral("sEdit6"));
    sEdit6->setFixedWidth(165);
    Image4 = new QToolButton(sGroupBox5);
    Image4->setObjectName(QStringLiteral("Image4"));
    Image4->setText(QStringLiteral("+"));
    Image4->setToolTip(QStringLiteral("Добавить"));
    sGroupBox6 = new QGroupBox(sGroupBox5);
    sGroupBox6->setObjectName(QStringLiteral("sGroupBox6"));
    // Stays disabled until LoadSpisok finds at least one scheme.
    sGroupBox6->setEnabled(false);

    auto *left = new QVBoxLayout;
    left->addWidget(CheckBox6);
    left->addWidget(caption);
    left->addWidget(sListView2);
    auto *add = new QHBoxLayout;
    add->addWidget(sEdit6);
    add->addWidget(Image4);
    left->addLayout(add);
    auto *layout = new QHBoxLayout(sGroupBox5);
    layout->addLayout(left);
    layout->addWidget(sGroupBox6, 1);
}

void TForm3::connectSoundControls()
{
    // Handed by value to the handlers, since this local is gone when they run; it captures nothing
    // but the window itself.
    auto store = [this](SettingCell c, const QString &value) {
        guarded(this, [&] {
            settingsStore().ZapisDan(c, value);
        });
    };

    // toggled also fires when code changes the box, which is why LoadSetting blocks the signals of
    // this control while it fills in values.
    connect(CheckBox1, &QCheckBox::toggled, this, [this, store](bool on) {
        GroupBox3->setVisible(on);
        sGroupBox4->setVisible(on);
        store(cell::AnnouncementsOn, flag(on));
    });
    // clicked fires for the user's action and not for setChecked, so LoadSetting can check the
    // radio buttons without blocking them.
    connect(sRadioButton3, &QRadioButton::clicked, this, [store] { store(cell::VoiceMode, QStringLiteral("1")); });
    connect(sRadioButton4, &QRadioButton::clicked, this, [store] { store(cell::VoiceMode, QStringLiteral("0")); });
    // A slider reports each step while it is dragged, so a single drag can store many values.
    connect(TrackBar1, &QSlider::valueChanged, this, [this, store](int value) {
        Label14->setText(QStringLiteral("Оповещение - %1").arg(value));
        store(cell::AnnouncementVolume, QString::number(value));
    });
    connect(TrackBar2, &QSlider::valueChanged, this, [this, store](int value) {
        Label15->setText(QStringLiteral("Музыка - %1").arg(value));
        // The player gets the new volume at once, so music already playing follows the slider.
        // Form1 may not exist yet; the value is stored either way.
        if (Form1)
            Form1->MediaPlayer2->setVolume(value);
        store(cell::MusicVolume, QString::number(value));
    });
    connect(CheckBox3, &QCheckBox::toggled, this, [this, store](bool on) {
        Rectangle7->setVisible(on);
        if (Form1)
            Form1->MediaPlayer2->setMusicOn(on);
        store(cell::BreakMusicOn, flag(on));
    });
    connect(CheckBox7, &QCheckBox::toggled, this, [store](bool on) { store(cell::BreakInsteadOfEnd, flag(on)); });
    connect(Rectangle7, &QPushButton::clicked, this, [] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(adrPath(QStringLiteral("music"))));
    });

    for (int i = 1; i <= 3; ++i) {
        // The row is copied into the handlers together with its widget pointers, so the widgets
        // must exist by now and must not be replaced later.
        const SoundRow row = soundRow(i);
        // With a random sound there is nothing to pick or preview, so both controls go grey. The
        // chosen index stays in its own cell and comes back when the user returns to the other
        // button.
        connect(row.random, &QRadioButton::clicked, this, [row, store] {
            row.combo->setEnabled(false);
            row.play->setEnabled(false);
            store(row.randomCell, QStringLiteral("1"));
        });
        connect(row.selected, &QRadioButton::clicked, this, [this, i, row, store] {
            applySoundRow(i);
            store(row.randomCell, QStringLiteral("0"));
        });
        // Only a change made while combo_vibor is 1 is stored. The value is the position in the
        // list, not the file name: the third item is stored as "2", so adding or removing files
        // can make it point to another sound.
        connect(row.combo, &QComboBox::currentIndexChanged, this, [row, store](int index) {
            if (combo_vibor == 1)
                store(row.chosenCell, QString::number(index));
        });
        connect(row.play, &QToolButton::clicked, this, [this, i] { PlayPreview(i); });
    }
}

// Ties a row number to its widgets, path list, folder and two cells, so the loops elsewhere need
// no case for each row. Rows run from 1 to 3, and any other number falls into the default and acts
// as row 3. The path list is passed by address so that BuildSoundLists can fill it.
TForm3::SoundRow TForm3::soundRow(int row)
{
    switch (row) {
    case 1:
        return {RadioButton1, RadioButton2, ComboBox1, Image5, &Memo2, voiceFolder(RingKind::Begin), cell::BeginRandom, cell::BeginChosen};
    case 2:
        return {RadioButton3, RadioButton4, ComboBox2, Image6, &Memo3, voiceFolder(RingKind::Peremena), cell::BreakRandom, cell::BreakChosen};
    default:
        return {RadioButton5, RadioButton6, ComboBox3, Image7, &Memo4, voiceFolder(RingKind::End), cell::EndRandom, cell::EndChosen};
    }
}

// "Выбранное" of a row: select the stored item and enable the row when it has items.
void TForm3::applySoundRow(int row)
{
    const SoundRow r = soundRow(row);
    // Text that is not a number becomes 0 and so selects the first item.
    const int chosen = settingsStore().SchitDan(r.chosenCell, 1).toInt();
    const int count = r.combo->count();
    combo_vibor = 0;
    // An index outside the list falls back to the first item, and an empty list to no selection.
    // With 4 items a stored 7 gives 0, a stored 2 stays 2, and with no items the result is -1. As
    // combo_vibor is 0 here, the fallback does not overwrite the stored index.
    r.combo->setCurrentIndex(chosen >= 0 && chosen < count ? chosen : (count > 0 ? 0 : -1));
    combo_vibor = 1;
    r.combo->setEnabled(count > 0);
    r.play->setEnabled(count > 0);
}

// Needs adr, which the constructor of TForm1 sets, so that window has to be created first. The
// store is prepared here before LoadSetting reads from it.
void TForm3::FormCreate()
{
    settingsStore().prepare(adr);
    shema.fill(QStringLiteral(" "));
    Memo1 = GetAllFiles(adrPath(QStringLiteral("music")));
    mus_pl2_kol = static_cast<int>(Memo1.size());
    mus_pl2_num = -1;
    // The music list reaches the player only here, so a Form1 created after this call would not
    // receive it from this method.
    if (Form1)
        Form1->MediaPlayer2->setMusicList(Memo1);
}

// Reads the sound folder of each row into its path list and shows the names in the combo in the
// same order. It has to run before LoadSetting: applySoundRow can select only among items already
// present, and on an empty combo it disables the row.
void TForm3::BuildSoundLists()
{
    for (int i = 1; i <= 3; ++i) {
        const SoundRow row = soundRow(i);
        *row.paths = GetAllFiles(adrPath(row.folder));
        row.combo->clear();
        for (const QString &path : std::as_const(*row.paths))
            row.combo->addItem(soundName(path));
    }
    combo_vibor = 0;
    for (int i = 1; i <= 3; ++i) {
        QComboBox *combo = soundRow(i).combo;
        combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
    }
    combo_vibor = 1;
}

void TForm3::LoadSetting()
{
    SettingsStore &s = settingsStore();
    // Anything other than exactly "1", an empty text included, counts as off.
    auto on = [&](SettingCell c) {
        return s.SchitDan(c, 0) == QLatin1String("1");
    };
    auto number = [&](SettingCell c) {
        return s.SchitDan(c, 1).toInt();
    };
    // Loading must not write every cell back through the change handlers.
    const QList<QWidget *> controls = {CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox6, CheckBox7,
                                       TrackBar1, TrackBar2, ComboBox1, ComboBox2, ComboBox3};
    // Covers the controls whose handlers react to changes made by code. Because those handlers
    // stay silent, the lines below must do their visible work by hand: labels, hidden groups and
    // player state.
    for (QWidget *w : controls)
        w->blockSignals(true);

    CheckBox1->setChecked(on(cell::AnnouncementsOn));
    GroupBox3->setVisible(CheckBox1->isChecked());
    sGroupBox4->setVisible(CheckBox1->isChecked());
    (on(cell::VoiceMode) ? sRadioButton3 : sRadioButton4)->setChecked(true);
    TrackBar1->setValue(number(cell::AnnouncementVolume));
    // Reads the value back from the slider, so the label shows the clamped number and not the
    // stored one.
    Label14->setText(QStringLiteral("Оповещение - %1").arg(TrackBar1->value()));
    TrackBar2->setValue(number(cell::MusicVolume));
    Label15->setText(QStringLiteral("Музыка - %1").arg(TrackBar2->value()));
    CheckBox2->setChecked(on(cell::StatusWindowShown));
    Rectangle27->setVisible(CheckBox2->isChecked());
    CheckBox3->setChecked(on(cell::BreakMusicOn));
    Rectangle7->setVisible(CheckBox3->isChecked());
    CheckBox4->setChecked(on(cell::LessonZero));
    // Copied to the shared variable because TForm1::Soob reads nul_ur and not the checkbox.
    nul_ur = CheckBox4->isChecked() ? 1 : 0;
    CheckBox7->setChecked(on(cell::BreakInsteadOfEnd));
    CheckBox6->setChecked(on(cell::PlayInOrder));

    for (int i = 1; i <= 3; ++i) {
        const SoundRow row = soundRow(i);
        // A row whose cell is not "1" counts as a chosen sound, and applySoundRow then restores
        // the item and enables the controls if there are any items.
        if (on(row.randomCell)) {
            row.random->setChecked(true);
            row.combo->setEnabled(false);
            row.play->setEnabled(false);
        } else {
            row.selected->setChecked(true);
            applySoundRow(i);
        }
    }

    // Has to be reached on each path through the method: a return before it would leave the
    // controls mute, and the user's later changes would not be stored.
    for (QWidget *w : controls)
        w->blockSignals(false);
    if (Form1) {
        // The blocked handlers did not pass these two values on, so the player gets them here.
        Form1->MediaPlayer2->setVolume(TrackBar2->value());
        Form1->MediaPlayer2->setMusicOn(CheckBox3->isChecked());
    }
}

void TForm3::LoadSpisok()
{
    if (!Form1)
        return;
    // The timer starts again only on the last line, so the return for an empty list leaves the
    // clock stopped.
    Form1->Timer2.stop();
    sListView2->clear();
    shema.fill(QString());

    SchemeListFile list;
    const QString listPath = schemeListPath(adr, dir_spis);
    guarded(this, [&] {
        // The four values change only when the read reports success; otherwise they keep what an
        // earlier load gave them.
        if (readSchemeListFile(listPath, list)) {
            zakonch1 = list.zakonch1;
            zakonch2 = list.zakonch2;
            zakonch3 = list.zakonch3;
            zakonch4 = list.zakonch4;
        }
    });
    for (const QString &name : std::as_const(list.names)) {
        // A name that cannot be a file name of the scheme folder is left out.
        if (isUsableSchemeName(name))
            sListView2->addItem(name);
    }

    // Reached both when the file gave no names and when none of them was usable. The arrows go
    // away, as there is nothing to step through.
    if (sListView2->count() == 0) {
        Form1->Timer2.stop();
        sGroupBox6->setEnabled(false);
        for (QWidget *arrow : {Form1->Image1, Form1->Image2, Form1->Image3, Form1->Image4})
            arrow->hide();
        // Stays on the strip, since the stopped clock writes no new text over it.
        Form1->setStatusText(QStringLiteral("Список звонков пуст"));
        Form1->Label1->show();
        // The next tick would set this flag to true again, so it holds because the timer is
        // stopped.
        if (Form2)
            Form2->setPlateAvailable(false);
        return;
    }

    // White text goes with the light arrows and black text with the dark ones, so exactly one pair
    // is visible.
    const bool white = sRadioButton1->isChecked();
    Form1->Image1->setVisible(white);
    Form1->Image2->setVisible(white);
    Form1->Image3->setVisible(!white);
    Form1->Image4->setVisible(!white);

    // Looks for the scheme named by tek_spis. An empty or unknown name leaves row 0, and of
    // several equal names the last one wins, as the loop does not stop at a match.
    int j = 0;
    if (!tek_spis.isEmpty()) {
        for (int i = 0; i < sListView2->count(); ++i) {
            if (sListView2->item(i)->text() == tek_spis)
                j = i;
        }
    }
    // The shared number counts from 1: a match in the third row gives j = 2 and shem_num = 3.
    // TForm1 relies on this when it subtracts 1 to find the item.
    shem_num = j + 1;
    sListView2->setCurrentRow(j);
    sGroupBox6->setEnabled(true);

    guarded(this, [&] { Form1->LoadFile(sListView2->item(j)->text()); });
    // Set whether or not the scheme file could be loaded, so the first tick after a reload always
    // begins from the starting state.
    start_prog = 1;
    star_status = 0;
    // Comes last, when the scheme number, the bell times and the start flags are in place for the
    // first tick.
    Form1->Timer2.start();
}

// Gathers the state of the controls at the moment of the call. TForm1::chooseFile asks anew for
// each choice, so a changed setting counts from the next choice on without any notice to the
// clock.
RingSettings TForm3::ringSettings() const
{
    RingSettings s;
    s.announce = CheckBox1->isChecked();
    s.voiceMode = sRadioButton3->isChecked();
    s.breakInsteadOfEnd = CheckBox7->isChecked();
    s.schemeCount = sListView2->count();
    s.shemNum = shem_num;
    s.begin = {RadioButton1->isChecked(), RadioButton2->isChecked(), ComboBox1->currentText(), Memo2};
    s.peremena = {RadioButton3->isChecked(), RadioButton4->isChecked(), ComboBox2->currentText(), Memo3};
    s.end = {RadioButton5->isChecked(), RadioButton6->isChecked(), ComboBox3->currentText(), Memo4};
    return s;
}

void TForm3::PlayPreview(int row)
{
    const SoundRow r = soundRow(row);
    // The text is empty when the combo has no selected item, as with a folder without sounds; then
    // no player is created.
    const QString item = r.combo->currentText();
    if (item.isEmpty())
        return;
    // Made on the first preview: a player costs memory and start-up time that most days never need.
    if (!MediaPlayer1)
        MediaPlayer1 = new RingPlayer(this);
    // Plays at the announcement volume, read at each click. This player belongs to the settings
    // window and is separate from the one that TForm1 rings with.
    MediaPlayer1->ring(adrPath(r.folder + QLatin1Char('/') + item), TrackBar1->value());
}

} // namespace kk
