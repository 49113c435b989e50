// The further options of the settings window, in four columns below the schemes and the sounds.
#include "windows/further_options_panel.h"

#include "core/program_folder.h"
#include "core/settings.h"
#include "windows/settings_controls.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

namespace kk {

// Creates the option controls once, connects them to Settings, then fills them from the stored
// values. A user's change goes from a control's signal to a Settings setter, and the changed
// signal leads back to showSettings, which sets the controls again from the stored values. The
// panel keeps no copy of an option, so Settings stays the one source. build has to come first,
// because the two later steps use the control pointers it sets. Settings and the folder are held
// by reference and must outlive the panel's use of them.
FurtherOptionsPanel::FurtherOptionsPanel(Settings &settings, const ProgramFolder &folder, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_folder(folder)
{
    setObjectName(QStringLiteral("furtherOptions"));
    build();
    connectControls();
    showSettings();
}

// Runs before anything is connected, so the ranges and the starting slider value set here cannot
// reach Settings.
void FurtherOptionsPanel::build()
{
    m_sidePanelCheck = namedCheck(this, "sidePanelCheck", QStringLiteral("Отображать боковую панель"));
    m_stripShownCheck = namedCheck(this, "stripShownCheck", QStringLiteral("Информация на панели задач"));
    m_breakMusicCheck = namedCheck(this, "breakMusicCheck", QStringLiteral("Музыка на перемене"));
    m_musicFolderButton = new QPushButton(QStringLiteral("Папка..."), this);
    m_musicFolderButton->setObjectName(QStringLiteral("musicFolderButton"));
    m_musicFolderButton->setToolTip(QStringLiteral("Скопируйте в эту папку файлы с музыкой"));
    m_lessonZeroCheck = namedCheck(this, "lessonZeroCheck", QStringLiteral("Есть нулевой урок"));
    m_breakInsteadOfEndCheck =
        namedCheck(this, "breakInsteadOfEndCheck", QStringLiteral("Перемена вместо окончания уроков"));
    m_autostartCheck = namedCheck(this, "autostartCheck", QStringLiteral("Автозапуск"));
    // A school aligns its bells to its hallway clock: positive rings later.
    auto *ringOffset = new QWidget(this);
    m_ringOffsetSpin = new QSpinBox(ringOffset);
    m_ringOffsetSpin->setObjectName(QStringLiteral("ringOffsetSpin"));
    // The spin box holds its value within these limits, so a stored offset beyond them would be
    // shown as the nearest one.
    m_ringOffsetSpin->setRange(-SettingValues::kRingOffsetMaxSecs, SettingValues::kRingOffsetMaxSecs);
    auto *ringOffsetLabel = new QLabel(QStringLiteral("Поправка звонков, с"), ringOffset);
    ringOffsetLabel->setBuddy(m_ringOffsetSpin);
    auto *ringOffsetRow = new QHBoxLayout(ringOffset);
    ringOffsetRow->setContentsMargins(0, 0, 0, 0);
    ringOffsetRow->addWidget(ringOffsetLabel);
    ringOffsetRow->addWidget(m_ringOffsetSpin);
    ringOffsetRow->addStretch(1);

    m_placementGroup = new QGroupBox(QStringLiteral("Расположение на панели задач"), this);
    m_placementGroup->setObjectName(QStringLiteral("placementGroup"));
    m_topRadio = namedRadio(m_placementGroup, "topRadio", QStringLiteral("сверху"));
    m_bottomRadio = namedRadio(m_placementGroup, "bottomRadio", QStringLiteral("снизу"));
    m_leftRadio = namedRadio(m_placementGroup, "leftRadio", QStringLiteral("слева"));
    m_centreRadio = namedRadio(m_placementGroup, "centreRadio", QStringLiteral("по центру"));
    // Radio buttons under one parent exclude each other by default, which would allow a single
    // choice among all four. The two button groups split them into independent pairs, so top or
    // bottom can be combined with left or centre.
    auto *vertical = new QButtonGroup(m_placementGroup);
    vertical->addButton(m_topRadio);
    vertical->addButton(m_bottomRadio);
    auto *horizontal = new QButtonGroup(m_placementGroup);
    horizontal->addButton(m_leftRadio);
    horizontal->addButton(m_centreRadio);
    auto *placement = new QGridLayout(m_placementGroup);
    placement->addWidget(m_topRadio, 0, 0);
    placement->addWidget(m_bottomRadio, 1, 0);
    placement->addWidget(m_leftRadio, 0, 1);
    placement->addWidget(m_centreRadio, 1, 1);

    m_columnWidthGroup = new QGroupBox(QStringLiteral("Ширина колонок в расписании"), this);
    m_columnWidthGroup->setObjectName(QStringLiteral("columnWidthGroup"));
    m_columnWidthSlider = new QSlider(Qt::Horizontal, m_columnWidthGroup);
    m_columnWidthSlider->setObjectName(QStringLiteral("columnWidthSlider"));
    m_columnWidthSlider->setRange(55, 100);
    // Arrow and page keys move by 5, from 55 to 60 and so on up to 100. Dragging is not bound to
    // these steps and can give a value such as 63.
    m_columnWidthSlider->setSingleStep(5);
    m_columnWidthSlider->setPageStep(5);
    m_columnWidthSlider->setValue(55);
    (new QVBoxLayout(m_columnWidthGroup))->addWidget(m_columnWidthSlider);

    // Four columns, read column by column, in a band under the schemes and the sounds: the whole
    // window then fits a 1024 x 768 screen.
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->addWidget(m_stripShownCheck, 0, 0);
    // Spans rows 1 to 3 of the first column, beside the single-row controls of the other columns.
    m_grid->addWidget(m_placementGroup, 1, 0, 3, 1);
    m_grid->addWidget(m_sidePanelCheck, 0, 1);
    m_grid->addWidget(m_columnWidthGroup, 1, 1, 2, 1);
    m_grid->addWidget(m_breakMusicCheck, 0, 2);
    m_grid->addWidget(m_musicFolderButton, 1, 2, Qt::AlignLeft);
    m_grid->addWidget(m_lessonZeroCheck, 2, 2);
    m_grid->addWidget(m_breakInsteadOfEndCheck, 0, 3);
    m_grid->addWidget(m_autostartCheck, 1, 3);
    m_grid->addWidget(ringOffset, 2, 3);
    // Row 4 holds no widget and takes the spare height, which keeps rows 0 to 3 together at the
    // top.
    m_grid->setRowStretch(4, 1);
}

// Uses the one cell build leaves free in the last column, row 3 under the ring offset. The layout
// makes the widget a child of this panel. A second call would put another widget into the same
// cell, over the first.
void FurtherOptionsPanel::placeAfterOptions(QWidget *widget)
{
    m_grid->addWidget(widget, 3, 3, Qt::AlignLeft);
}

void FurtherOptionsPanel::connectControls()
{
    Settings &s = m_settings;
    connect(&s, &Settings::changed, this, &FurtherOptionsPanel::showSettings);
    // The slider tracks by default, so a drag calls the setter for the values it passes, not just
    // once on release.
    connect(m_columnWidthSlider, &QSlider::valueChanged, &s, &Settings::setColumnWidth);
    connect(m_sidePanelCheck, &QCheckBox::toggled, &s, &Settings::setSidePanelShown);
    connect(m_stripShownCheck, &QCheckBox::toggled, &s, &Settings::setStripShown);
    connect(m_breakMusicCheck, &QCheckBox::toggled, &s, &Settings::setBreakMusicOn);
    connect(m_lessonZeroCheck, &QCheckBox::toggled, &s, &Settings::setLessonZero);
    connect(m_ringOffsetSpin, &QSpinBox::valueChanged, &s, &Settings::setRingOffset);
    connect(m_breakInsteadOfEndCheck, &QCheckBox::toggled, &s, &Settings::setBreakInsteadOfEnd);
    connect(m_autostartCheck, &QCheckBox::toggled, &s, &Settings::setAutostart);
    connect(m_musicFolderButton, &QPushButton::clicked, this, [this] {
        // The folder is asked for at the click, not when the connection is made.
        QDesktopServices::openUrl(QUrl::fromLocalFile(m_folder.musicFolder() + QLatin1Char('/')));
    });

    // A placement button stores its own choice with the other group's stored one.
    connect(m_topRadio, &QRadioButton::clicked, &s, [&s] { s.setPlacement({true, s.values().placement.left}); });
    // From top and left, {true, true}, this button passes {false, true}: the horizontal half is
    // read at the click and goes back unchanged.
    connect(m_bottomRadio, &QRadioButton::clicked, &s, [&s] { s.setPlacement({false, s.values().placement.left}); });
    // The captured s is a local reference, but the capture refers to the Settings object itself,
    // so it stays valid after this method returns.
    connect(m_leftRadio, &QRadioButton::clicked, &s, [&s] { s.setPlacement({s.values().placement.top, true}); });
    connect(m_centreRadio, &QRadioButton::clicked, &s, [&s] { s.setPlacement({s.values().placement.top, false}); });
}

// toggled and valueChanged also fire when code changes a control, so those controls are set
// through quietly; a new one connected that way needs the same. The radio buttons are set
// directly, because they are connected through clicked, which setChecked does not emit.
void FurtherOptionsPanel::showSettings()
{
    const SettingValues &v = m_settings.values();
    quietly(m_sidePanelCheck, [&v](QCheckBox *c) { c->setChecked(v.sidePanelShown); });
    quietly(m_stripShownCheck, [&v](QCheckBox *c) { c->setChecked(v.stripShown); });
    // The placement matters only while the strip is shown. The hidden buttons are still updated
    // below, so they are right when the group reappears.
    m_placementGroup->setVisible(v.stripShown);
    quietly(m_breakMusicCheck, [&v](QCheckBox *c) { c->setChecked(v.breakMusicOn); });
    m_musicFolderButton->setVisible(v.breakMusicOn);
    quietly(m_lessonZeroCheck, [&v](QCheckBox *c) { c->setChecked(v.lessonZero); });
    quietly(m_ringOffsetSpin, [&v](QSpinBox *b) { b->setValue(v.ringOffsetSecs); });
    quietly(m_breakInsteadOfEndCheck, [&v](QCheckBox *c) { c->setChecked(v.breakInsteadOfEnd); });
    quietly(m_autostartCheck, [&v](QCheckBox *c) { c->setChecked(v.autostart); });
    (v.placement.top ? m_topRadio : m_bottomRadio)->setChecked(true);
    (v.placement.left ? m_leftRadio : m_centreRadio)->setChecked(true);
    quietly(m_columnWidthSlider, [&v](QSlider *s) { s->setValue(v.columnWidth); });
}

} // namespace kk
