// The «Настройки» group of the settings window: the announcement sounds and the volumes.
#include "windows/sound_settings_panel.h"

#include "bells/sound_port.h"
#include "core/program_folder.h"
#include "core/settings.h"
#include "windows/eliding_combo_box.h"
#include "windows/settings_controls.h"
#include "windows/theme_icon.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>

namespace kk {

namespace {

// Shows the sound settings and stores each change as soon as the user makes it. The constructor
// builds the controls, connects them to Settings, then fills them from the stored values. From
// then on a change travels in a circle: a control calls a Settings setter, Settings::changed runs
// showSettings(), and that brings the controls in line again without storing. setLibrary()
// supplies the files behind the sound rows; until it is called the lists are empty. A row's list
// position is also its index into the library, which is how previewSound() finds the file to play.
constexpr RingKind kRowKinds[] = {RingKind::Begin, RingKind::Break, RingKind::End};

// The range is set explicitly because a Qt slider ends at 99 by default, which would put 100 out
// of reach. Values outside 0 to 100 are clamped by the slider.
QSlider *volumeSlider(QWidget *parent, const char *name)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QLatin1String(name));
    slider->setRange(0, 100);
    slider->setSingleStep(1);
    return slider;
}

} // namespace

// Settings, sound port and folder are kept as references, so all three must outlive the panel. The
// order of the calls matters: connectControls() and showSettings() both dereference the pointers
// that build() fills.
SoundSettingsPanel::SoundSettingsPanel(Settings &settings, SoundPort &sound, const ProgramFolder &folder,
                                       QWidget *parent)
    : QGroupBox(QStringLiteral("Настройки"), parent)
    , m_settings(settings)
    , m_sound(sound)
    , m_folder(folder)
{
    setObjectName(QStringLiteral("settingsArea"));
    build();
    connectControls();
    showSettings();
}

// Only creates and lays out the controls; nothing is connected or read from the settings here.
// Each widget has a parent inside the panel, so Qt deletes them with it.
void SoundSettingsPanel::build()
{
    m_announcementsCheck = namedCheck(this, "announcementsCheck", QStringLiteral("Оповещение"));

    m_announcementKindGroup = new QGroupBox(this);
    m_announcementKindGroup->setObjectName(QStringLiteral("announcementKindGroup"));
    m_voiceRadio = namedRadio(m_announcementKindGroup, "voiceRadio", QStringLiteral("Голос"));
    m_bellRadio = namedRadio(m_announcementKindGroup, "bellRadio", QStringLiteral("Звонок"));
    auto *kindLayout = new QHBoxLayout(m_announcementKindGroup);
    kindLayout->addWidget(m_voiceRadio);
    kindLayout->addWidget(m_bellRadio);

    m_volumeGroup = new QGroupBox(QStringLiteral("Громкость"), this);
    m_volumeGroup->setObjectName(QStringLiteral("volumeGroup"));
    m_announceVolumeSlider = volumeSlider(m_volumeGroup, "announceVolumeSlider");
    // The zeros here and in the music label are placeholders that showSettings() replaces before
    // the constructor returns.
    m_announceVolumeLabel = new QLabel(QStringLiteral("Оповещение - 0"), m_volumeGroup);
    m_announceVolumeLabel->setObjectName(QStringLiteral("announceVolumeLabel"));
    m_musicVolumeSlider = volumeSlider(m_volumeGroup, "musicVolumeSlider");
    m_musicVolumeLabel = new QLabel(QStringLiteral("Музыка - 0"), m_volumeGroup);
    m_musicVolumeLabel->setObjectName(QStringLiteral("musicVolumeLabel"));
    auto *volumeLayout = new QFormLayout(m_volumeGroup);
    volumeLayout->addRow(m_announceVolumeLabel, m_announceVolumeSlider);
    volumeLayout->addRow(m_musicVolumeLabel, m_musicVolumeSlider);

    m_soundGroup = new QGroupBox(QStringLiteral("Звук"), this);
    m_soundGroup->setObjectName(QStringLiteral("soundGroup"));
    auto *soundLayout = new QGridLayout(m_soundGroup);
    // Each entry points at the member that receives its controls, so one loop builds all three
    // rows. The name is joined with a suffix: "begin" gives "beginRandomRadio", "beginFileCombo"
    // and so on.
    const struct {
        RingKind kind;
        SoundRow *row;
        const char *caption;
        const char *name;  // prefix of the row's object names
    } rows[] = {
        {RingKind::Begin, &m_beginRow, "Начало урока", "begin"},
        {RingKind::Break, &m_breakRow, "Перемена", "break"},
        {RingKind::End, &m_endRow, "Окончание уроков", "end"},
    };
    // First grid line of the current row. Each row takes three lines, so Begin fills 0 to 2, Break
    // 3 to 5 and End 6 to 8.
    int line = 0;
    for (const auto &r : rows) {
        SoundRow &row = *r.row;
        const QString prefix = QLatin1String(r.name);
        row.kind = r.kind;
        // Each row's two radio buttons form a group of their own.
        auto *group = new QButtonGroup(m_soundGroup);
        row.randomRadio = new QRadioButton(QStringLiteral("Случайное"), m_soundGroup);
        row.randomRadio->setObjectName(prefix + QStringLiteral("RandomRadio"));
        row.chosenRadio = new QRadioButton(QStringLiteral("Выбранное"), m_soundGroup);
        row.chosenRadio->setObjectName(prefix + QStringLiteral("ChosenRadio"));
        group->addButton(row.randomRadio);
        group->addButton(row.chosenRadio);
        // A long file name is shortened with «…» and whole in the tool tip and the list.
        row.fileCombo = new ElidingComboBox(m_soundGroup);
        row.fileCombo->setObjectName(prefix + QStringLiteral("FileCombo"));
        row.listenButton = new QToolButton(m_soundGroup);
        row.listenButton->setObjectName(prefix + QStringLiteral("ListenButton"));
        row.listenButton->setText(QStringLiteral("▶"));
        // The theme's icon where there is one, else the glyph: the style's own is a black
        // triangle that stays black when the button is disabled, while the glyph greys.
        row.listenButton->setIcon(themeIcon(QStringLiteral("media-playback-start")));
        row.listenButton->setToolTip(QStringLiteral("Прослушать"));
        // The row's caption, its two choices under it and the chosen file under them: the group
        // stays narrow enough to sit beside the bell schemes.
        soundLayout->addWidget(new QLabel(QString::fromUtf8(r.caption), m_soundGroup), line, 0, 1, 2);
        soundLayout->addWidget(row.randomRadio, line + 1, 0);
        soundLayout->addWidget(row.chosenRadio, line + 1, 1);
        auto *file = new QHBoxLayout;
        file->addWidget(row.fileCombo, 1);
        file->addWidget(row.listenButton);
        soundLayout->addLayout(file, line + 2, 0, 1, 2);
        line += 3;
    }

    m_grid = new QGridLayout(this);
    m_grid->addWidget(m_announcementsCheck, 0, 0);
    m_grid->addWidget(m_announcementKindGroup, 0, 1);
    m_grid->addWidget(m_soundGroup, 1, 0, 1, 2);
    m_grid->addWidget(m_volumeGroup, 2, 0, 1, 2);
    m_grid->setRowStretch(4, 1);
}

void SoundSettingsPanel::placeBelowVolumes(QWidget *widget)
{
    // Adding the widget first also makes it a child of this panel, and so part of the same window
    // as the bell button, which setTabOrder() requires.
    m_grid->addWidget(widget, 3, 0, 1, 2);
    // The controls that can take focus, in the order they were made: they follow the widget.
    QList<QWidget *> controls;
    // The walk ends at the first widget that is not inside the given one. The controls are
    // gathered before any is moved, because setTabOrder() relinks the very chain being walked.
    for (QWidget *w = widget->nextInFocusChain(); widget->isAncestorOf(w); w = w->nextInFocusChain()) {
        if (w->focusPolicy() & Qt::TabFocus)
            controls << w;
    }
    // Each control is linked behind the one before it, starting from the bell button: with
    // controls A and B, Tab goes bell, A, B.
    QWidget *previous = m_bellRadio;
    for (QWidget *control : std::as_const(controls)) {
        QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

// Any kind other than Begin and Break, RingKind::None included, gets the end row.
SoundSettingsPanel::SoundRow &SoundSettingsPanel::soundRow(RingKind kind)
{
    return kind == RingKind::Begin ? m_beginRow : kind == RingKind::Break ? m_breakRow : m_endRow;
}

// The radio buttons use clicked, which setChecked() does not emit. The check box, sliders and
// lists use signals that also fire on changes made by code, so such changes have to go through
// quietly() or they would be stored.
void SoundSettingsPanel::connectControls()
{
    // The lambdas below capture this reference, which binds them to the Settings object itself and
    // not to the local name, so they stay valid after the function returns.
    Settings &s = m_settings;
    connect(&s, &Settings::changed, this, &SoundSettingsPanel::showSettings);

    connect(m_announcementsCheck, &QCheckBox::toggled, &s, &Settings::setAnnouncementsOn);
    connect(m_voiceRadio, &QRadioButton::clicked, &s, [&s] { s.setVoiceMode(true); });
    connect(m_bellRadio, &QRadioButton::clicked, &s, [&s] { s.setVoiceMode(false); });
    connect(m_announceVolumeSlider, &QSlider::valueChanged, &s, &Settings::setAnnouncementVolume);
    connect(m_musicVolumeSlider, &QSlider::valueChanged, &s, &Settings::setMusicVolume);

    for (RingKind kind : kRowKinds) {
        SoundRow &row = soundRow(kind);
        connect(row.randomRadio, &QRadioButton::clicked, &s, [&s, kind] { s.setSoundRandom(kind, true); });
        connect(row.chosenRadio, &QRadioButton::clicked, &s, [&s, kind] { s.setSoundRandom(kind, false); });
        connect(row.fileCombo, &QComboBox::currentIndexChanged, &s, [&s, kind](int index) {
            s.setSoundChosenIndex(kind, index);
        });
        connect(row.listenButton, &QToolButton::clicked, this, [this, kind] { previewSound(soundRow(kind)); });
    }
}

void SoundSettingsPanel::setLibrary(const SoundLibrary &library)
{
    // The panel keeps its own library for previewSound(); it has to match the lists filled below,
    // since both are read with the same index.
    m_library = library;
    for (RingKind kind : kRowKinds) {
        QComboBox *combo = soundRow(kind).fileCombo;
        // Emptying a list and adding its first item both change the current index. With signals
        // on, that would overwrite the saved choice with -1 and then 0.
        quietly(combo, [&library, kind](QComboBox *c) {
            c->clear();
            for (const SoundFile &file : library.voices(kind))
                c->addItem(file.displayName);
        });
    }
    // Refilling has lost the position in each list, so the saved choices are selected again.
    showSettings();
}

void SoundSettingsPanel::showSettings()
{
    const SettingValues &v = m_settings.values();
    quietly(m_announcementsCheck, [&v](QCheckBox *c) { c->setChecked(v.announcementsOn); });
    // With announcements off, the voice or bell choice and the sound rows disappear, while both
    // volumes stay.
    m_announcementKindGroup->setVisible(v.announcementsOn);
    m_soundGroup->setVisible(v.announcementsOn);
    (v.voiceMode ? m_voiceRadio : m_bellRadio)->setChecked(true);
    quietly(m_announceVolumeSlider, [&v](QSlider *s) { s->setValue(v.announcementVolume); });
    m_announceVolumeLabel->setText(QStringLiteral("Оповещение - %1").arg(v.announcementVolume));
    quietly(m_musicVolumeSlider, [&v](QSlider *s) { s->setValue(v.musicVolume); });
    m_musicVolumeLabel->setText(QStringLiteral("Музыка - %1").arg(v.musicVolume));

    for (RingKind kind : kRowKinds) {
        SoundRow &row = soundRow(kind);
        const SoundChoice &choice = v.sound(kind);
        const int count = row.fileCombo->count();
        // A random row keeps whatever file its list last showed, but neither the list nor the
        // preview can be used.
        if (choice.random) {
            row.randomRadio->setChecked(true);
            row.fileCombo->setEnabled(false);
            row.listenButton->setEnabled(false);
        } else {
            row.chosenRadio->setChecked(true);
            // A stored index outside the list falls back to the first file, and an empty list
            // gives -1. With 3 files, 2 stays 2 and 5 becomes 0. Only the display changes; the
            // stored index is kept.
            const int index = choice.chosenIndex >= 0 && choice.chosenIndex < count ? choice.chosenIndex : (count > 0 ? 0 : -1);
            quietly(row.fileCombo, [index](QComboBox *c) { c->setCurrentIndex(index); });
            row.fileCombo->setEnabled(count > 0);
            row.listenButton->setEnabled(count > 0);
        }
    }
}

void SoundSettingsPanel::previewSound(const SoundRow &row)
{
    // The file the row shows: a stored choice past the list's end shows, and plays, the first.
    const int index = row.fileCombo->currentIndex();
    const QList<SoundFile> &files = m_library.voices(row.kind);
    // An empty list has the current index -1, so there is nothing to play.
    if (index < 0 || index >= files.size())
        return;
    // The file of that name directly in the kind's voice folder, as the ring would look for it.
    const QByteArray path = QFile::encodeName(m_folder.voiceFolder(row.kind)) + '/' + files.at(index).fileName;
    // The volume is read at the click, so a preview uses the announcement slider's latest stored
    // value.
    m_sound.preview(path, m_settings.values().announcementVolume);
}

} // namespace kk
