// The settings window's controls as built: the settings, the server, the further options and the
// bell schemes areas, each a group of named widgets laid out once.
#include "windows/settings_window.h"

#include "windows/eliding_combo_box.h"
#include "windows/scheme_editor.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace kk {

namespace {

// Radio buttons that share a parent and belong to no QButtonGroup exclude one another in Qt, so
// `parent` also decides which buttons form one choice. The voice/bell and white/black pairs rely
// on that alone.
QRadioButton *radio(QWidget *parent, const char *name, const QString &text)
{
    auto *button = new QRadioButton(text, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

// `name` has to stay ASCII, because QLatin1String reads it byte by byte; the Russian caption
// therefore comes as a ready QString.
QCheckBox *check(QWidget *parent, const char *name, const QString &text)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

// Both volumes run from 0 to 100 inclusive, one unit per arrow key. A new slider stands at 0,
// which agrees with the "- 0" the volume captions start with.
QSlider *volumeSlider(QWidget *parent, const char *name)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QLatin1String(name));
    slider->setRange(0, 100);
    slider->setSingleStep(1);
    return slider;
}

} // namespace

// Works from the inside out: each inner group gets its controls and its own layout first, and the
// outer grid then places the finished groups. No saved value is read and no signal connected here,
// so the controls leave this method in their initial state.
void SettingsWindow::buildSettingsArea()
{
    // The window owns this box and the box owns, directly or through its groups, what is built
    // below. The member pointers are for access only and must not be deleted.
    m_settingsArea = new QGroupBox(QStringLiteral("Настройки"), this);
    m_settingsArea->setObjectName(QStringLiteral("settingsArea"));

    m_announcementsCheck = check(m_settingsArea, "announcementsCheck", QStringLiteral("Оповещение"));

    // The box has no title. As the common parent of the two radio buttons it keeps them apart from
    // the other pairs in the area, so choosing a text colour cannot uncheck the voice.
    m_announcementKindGroup = new QGroupBox(m_settingsArea);
    m_announcementKindGroup->setObjectName(QStringLiteral("announcementKindGroup"));
    m_voiceRadio = radio(m_announcementKindGroup, "voiceRadio", QStringLiteral("Голос"));
    m_bellRadio = radio(m_announcementKindGroup, "bellRadio", QStringLiteral("Звонок"));
    auto *kindLayout = new QHBoxLayout(m_announcementKindGroup);
    kindLayout->addWidget(m_voiceRadio);
    kindLayout->addWidget(m_bellRadio);

    m_textColourGroup = new QGroupBox(QStringLiteral("Цвет текста на панели задач"), m_settingsArea);
    m_textColourGroup->setObjectName(QStringLiteral("textColourGroup"));
    m_whiteTextRadio = radio(m_textColourGroup, "whiteTextRadio", QStringLiteral("Белый"));
    m_blackTextRadio = radio(m_textColourGroup, "blackTextRadio", QStringLiteral("Черный"));
    auto *colourLayout = new QHBoxLayout(m_textColourGroup);
    colourLayout->addWidget(m_whiteTextRadio);
    colourLayout->addWidget(m_blackTextRadio);

    m_volumeGroup = new QGroupBox(QStringLiteral("Громкость"), m_settingsArea);
    m_volumeGroup->setObjectName(QStringLiteral("volumeGroup"));
    m_announceVolumeSlider = volumeSlider(m_volumeGroup, "announceVolumeSlider");
    // The number is part of a plain text and does not follow the slider by itself: whoever changes
    // the volume has to set the caption too.
    m_announceVolumeLabel = new QLabel(QStringLiteral("Оповещение - 0"), m_volumeGroup);
    m_announceVolumeLabel->setObjectName(QStringLiteral("announceVolumeLabel"));
    m_musicVolumeSlider = volumeSlider(m_volumeGroup, "musicVolumeSlider");
    m_musicVolumeLabel = new QLabel(QStringLiteral("Музыка - 0"), m_volumeGroup);
    m_musicVolumeLabel->setObjectName(QStringLiteral("musicVolumeLabel"));
    auto *volumeLayout = new QFormLayout(m_volumeGroup);
    volumeLayout->addRow(m_announceVolumeLabel, m_announceVolumeSlider);
    volumeLayout->addRow(m_musicVolumeLabel, m_musicVolumeSlider);

    m_soundGroup = new QGroupBox(QStringLiteral("Звук"), m_settingsArea);
    m_soundGroup->setObjectName(QStringLiteral("soundGroup"));
    auto *soundLayout = new QGridLayout(m_soundGroup);
    // One entry per ring kind, in the order the rows appear on screen. The entries point at the
    // window's own SoundRow members, so the loop fills those directly. A new row needs a prefix of
    // its own, or its object names would repeat those of another row.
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
    int line = 0;
    for (const auto &r : rows) {
        // A reference, not a copy: the pointers stored below have to end up in m_beginRow,
        // m_breakRow or m_endRow.
        SoundRow &row = *r.row;
        // The prefix makes the names distinct per row: "begin" gives beginRandomRadio,
        // beginChosenRadio, beginFileCombo and beginListenButton.
        const QString prefix = QLatin1String(r.name);
        row.kind = r.kind;
        // Each row's two radio buttons form a group of their own.
        auto *group = new QButtonGroup(m_soundGroup);
        row.randomRadio = new QRadioButton(QStringLiteral("Случайное"), m_soundGroup);
        row.randomRadio->setObjectName(prefix + QStringLiteral("RandomRadio"));
        row.chosenRadio = new QRadioButton(QStringLiteral("Выбранное"), m_soundGroup);
        row.chosenRadio->setObjectName(prefix + QStringLiteral("ChosenRadio"));
        // All six radio buttons have m_soundGroup as parent, so without these groups checking one
        // would uncheck the other five. With them a choice in the break row leaves the begin and
        // end rows alone. The group object belongs to m_soundGroup and needs no member.
        group->addButton(row.randomRadio);
        group->addButton(row.chosenRadio);
        // A long file name is shortened with «…» and whole in the tool tip and the list.
        row.fileCombo = new ElidingComboBox(m_soundGroup);
        row.fileCombo->setObjectName(prefix + QStringLiteral("FileCombo"));
        // The other four columns cannot squeeze the file list below 140 pixels; beyond that the
        // grid is free to widen it.
        row.fileCombo->setMinimumWidth(140);
        row.listenButton = new QToolButton(m_soundGroup);
        row.listenButton->setObjectName(prefix + QStringLiteral("ListenButton"));
        row.listenButton->setText(QStringLiteral("▶"));
        row.listenButton->setToolTip(QStringLiteral("Прослушать"));
        // The caption is Cyrillic in a char literal and must be read as UTF-8. Read as Latin-1,
        // like the prefix above, each letter would turn into two wrong characters.
        soundLayout->addWidget(new QLabel(QString::fromUtf8(r.caption), m_soundGroup), line, 0);
        soundLayout->addWidget(row.randomRadio, line, 1);
        soundLayout->addWidget(row.chosenRadio, line, 2);
        soundLayout->addWidget(row.fileCombo, line, 3);
        soundLayout->addWidget(row.listenButton, line, 4);
        ++line;
    }

    auto *layout = new QGridLayout(m_settingsArea);
    layout->addWidget(m_announcementsCheck, 0, 0);
    layout->addWidget(m_announcementKindGroup, 0, 1);
    // The sound rows are the widest part and span both columns; the volume and text colour groups
    // share the row beneath.
    layout->addWidget(m_soundGroup, 1, 0, 1, 2);
    layout->addWidget(m_volumeGroup, 2, 0);
    layout->addWidget(m_textColourGroup, 2, 1);
    // Row 3 holds nothing and takes all the spare height, so rows 0 to 2 stay together at the top
    // when the area is made taller than it needs.
    layout->setRowStretch(3, 1);
}

// Builds two separate groups, the server's address and port and the switch between server and
// local schemes. Both are children of the window itself and neither is put into a layout here.
void SettingsWindow::buildServerArea()
{
    m_serverGroup = new QGroupBox(QStringLiteral("Сервер"), this);
    m_serverGroup->setObjectName(QStringLiteral("serverGroup"));
    m_serverAddressEdit = new QLineEdit(m_serverGroup);
    m_serverAddressEdit->setObjectName(QStringLiteral("serverAddressEdit"));
    // Starts without text, so nothing stands beside the field until a problem is written into it.
    // The port's label below works the same way, and each has its own row in column 2, so both can
    // show at once.
    m_serverAddressProblem = new QLabel(m_serverGroup);
    m_serverAddressProblem->setObjectName(QStringLiteral("serverAddressProblem"));
    m_serverPortEdit = new QLineEdit(m_serverGroup);
    m_serverPortEdit->setObjectName(QStringLiteral("serverPortEdit"));
    m_serverPortProblem = new QLabel(m_serverGroup);
    m_serverPortProblem->setObjectName(QStringLiteral("serverPortProblem"));
    for (QLabel *problem : {m_serverAddressProblem, m_serverPortProblem})
        problem->setStyleSheet(QStringLiteral("color: #c00000;"));
    auto *form = new QGridLayout(m_serverGroup);
    form->addWidget(new QLabel(QStringLiteral("Адрес (IP)"), m_serverGroup), 0, 0);
    form->addWidget(m_serverAddressEdit, 0, 1);
    form->addWidget(m_serverAddressProblem, 0, 2);
    form->addWidget(new QLabel(QStringLiteral("Порт"), m_serverGroup), 1, 0);
    form->addWidget(m_serverPortEdit, 1, 1);
    form->addWidget(m_serverPortProblem, 1, 2);

    m_sourceGroup = new QGroupBox(QStringLiteral("Загружать расписание"), this);
    m_sourceGroup->setObjectName(QStringLiteral("sourceGroup"));
    m_sourceSwitch = new QToolButton(m_sourceGroup);
    m_sourceSwitch->setObjectName(QStringLiteral("sourceSwitch"));
    // Checkable, so the button keeps its state between clicks and the choice can be read from
    // isChecked().
    m_sourceSwitch->setCheckable(true);
    m_sourceSwitch->setFixedWidth(48);
    // Made without a parent on purpose: a layout constructed with m_sourceGroup would become the
    // group's main layout, and sourceColumn could not be installed. addLayout() below passes the
    // ownership on.
    auto *sourceLayout = new QHBoxLayout;
    sourceLayout->addWidget(new QLabel(QStringLiteral("Сервер"), m_sourceGroup));
    sourceLayout->addWidget(m_sourceSwitch);
    sourceLayout->addWidget(new QLabel(QStringLiteral("Локально"), m_sourceGroup));
    sourceLayout->addStretch();
    // The knob's side alone is easy to misread: the choice is said in words too.
    auto *chosen = new QLabel(m_sourceGroup);
    // No member points to this label, so the object name is the way to reach it, by findChild() on
    // the group or the window. Renaming it breaks such a lookup without a compile error.
    chosen->setObjectName(QStringLiteral("sourceChosenLabel"));
    auto *sourceColumn = new QVBoxLayout(m_sourceGroup);
    sourceColumn->addLayout(sourceLayout);
    sourceColumn->addWidget(chosen);
}

// Gathers the options in a plain widget without frame or title. Only the placement and column
// width groups inside it draw a border.
void SettingsWindow::buildFurtherOptions()
{
    m_furtherOptions = new QWidget(this);
    m_furtherOptions->setObjectName(QStringLiteral("furtherOptions"));
    m_sidePanelCheck = check(m_furtherOptions, "sidePanelCheck", QStringLiteral("Отображать боковую панель"));
    m_stripShownCheck = check(m_furtherOptions, "stripShownCheck", QStringLiteral("Информация на панели задач"));
    m_breakMusicCheck = check(m_furtherOptions, "breakMusicCheck", QStringLiteral("Музыка на перемене"));
    m_musicFolderButton = new QPushButton(QStringLiteral("Папка..."), m_furtherOptions);
    m_musicFolderButton->setObjectName(QStringLiteral("musicFolderButton"));
    m_musicFolderButton->setToolTip(QStringLiteral("Скопируйте в эту папку файлы с музыкой"));
    m_lessonZeroCheck = check(m_furtherOptions, "lessonZeroCheck", QStringLiteral("Есть нулевой урок"));
    m_breakInsteadOfEndCheck =
        check(m_furtherOptions, "breakInsteadOfEndCheck", QStringLiteral("Перемена вместо окончания уроков"));
    m_autostartCheck = check(m_furtherOptions, "autostartCheck", QStringLiteral("Автозапуск"));
    // A school aligns its bells to its hallway clock: positive rings later.
    auto *ringOffset = new QWidget(m_furtherOptions);
    // The field and its caption sit in a small widget of their own, so that the outer grid handles
    // them as one cell, in line with the check boxes above.
    m_ringOffsetSpin = new QSpinBox(ringOffset);
    m_ringOffsetSpin->setObjectName(QStringLiteral("ringOffsetSpin"));
    // The range is symmetric, so the correction may go either way and 0, where a new spin box
    // stands, means none. The limit is taken from SettingValues, so the field and the setting
    // cannot drift apart.
    m_ringOffsetSpin->setRange(-SettingValues::kRingOffsetMaxSecs, SettingValues::kRingOffsetMaxSecs);
    auto *ringOffsetLabel = new QLabel(QStringLiteral("Поправка звонков, с"), ringOffset);
    // The buddy ties the caption to the field, which lets assistive tools announce the field by
    // it.
    ringOffsetLabel->setBuddy(m_ringOffsetSpin);
    auto *ringOffsetRow = new QHBoxLayout(ringOffset);
    // Without this the nested layout would add its own margins and the row would stand indented
    // against the check boxes.
    ringOffsetRow->setContentsMargins(0, 0, 0, 0);
    ringOffsetRow->addWidget(ringOffsetLabel);
    ringOffsetRow->addWidget(m_ringOffsetSpin);
    ringOffsetRow->addStretch(1);

    m_placementGroup = new QGroupBox(QStringLiteral("Расположение на панели задач"), m_furtherOptions);
    m_placementGroup->setObjectName(QStringLiteral("placementGroup"));
    m_topRadio = radio(m_placementGroup, "topRadio", QStringLiteral("сверху"));
    m_bottomRadio = radio(m_placementGroup, "bottomRadio", QStringLiteral("снизу"));
    m_leftRadio = radio(m_placementGroup, "leftRadio", QStringLiteral("слева"));
    m_centreRadio = radio(m_placementGroup, "centreRadio", QStringLiteral("по центру"));
    // The four buttons answer two independent questions, so each axis gets its own group: "сверху"
    // and "по центру" can be checked together. As mere siblings all four would exclude one
    // another.
    auto *vertical = new QButtonGroup(m_placementGroup);
    vertical->addButton(m_topRadio);
    vertical->addButton(m_bottomRadio);
    auto *horizontal = new QButtonGroup(m_placementGroup);
    horizontal->addButton(m_leftRadio);
    horizontal->addButton(m_centreRadio);
    // The columns follow the axes: vertical choices in column 0, horizontal ones in column 1.
    auto *placement = new QGridLayout(m_placementGroup);
    placement->addWidget(m_topRadio, 0, 0);
    placement->addWidget(m_bottomRadio, 1, 0);
    placement->addWidget(m_leftRadio, 0, 1);
    placement->addWidget(m_centreRadio, 1, 1);

    m_columnWidthGroup = new QGroupBox(QStringLiteral("Ширина колонок в расписании"), m_furtherOptions);
    m_columnWidthGroup->setObjectName(QStringLiteral("columnWidthGroup"));
    m_columnWidthSlider = new QSlider(Qt::Horizontal, m_columnWidthGroup);
    m_columnWidthSlider->setObjectName(QStringLiteral("columnWidthSlider"));
    // Keys and clicks on the groove move by 5, giving 55, 60 and so on to 100. Dragging does not
    // snap to the steps, so a value such as 73 is possible and readers must accept it.
    m_columnWidthSlider->setRange(55, 100);
    m_columnWidthSlider->setSingleStep(5);
    m_columnWidthSlider->setPageStep(5);
    m_columnWidthSlider->setValue(55);
    (new QVBoxLayout(m_columnWidthGroup))->addWidget(m_columnWidthSlider);

    // Two columns, so that the whole window fits a 1280 x 800 screen.
    auto *layout = new QGridLayout(m_furtherOptions);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stripShownCheck, 0, 0);
    // Spans rows 1 to 3, beside the music folder, lesson zero and break-instead-of-end controls.
    // In a single row the tall group would push the right-hand column apart.
    layout->addWidget(m_placementGroup, 1, 0, 3, 1);
    layout->addWidget(m_sidePanelCheck, 4, 0);
    layout->addWidget(m_columnWidthGroup, 5, 0, 2, 1);
    layout->addWidget(m_breakMusicCheck, 0, 1);
    // Aligned left, the button keeps its natural width instead of filling the column.
    layout->addWidget(m_musicFolderButton, 1, 1, Qt::AlignLeft);
    layout->addWidget(m_lessonZeroCheck, 2, 1);
    layout->addWidget(m_breakInsteadOfEndCheck, 3, 1);
    layout->addWidget(m_autostartCheck, 4, 1);
    layout->addWidget(ringOffset, 5, 1);
    // The column width group ends at row 6, so row 7 is the first free one and takes the spare
    // height. A control added below has to move this number too.
    layout->setRowStretch(7, 1);
}

// Puts the list, the name field and the today label in a narrow left column and leaves the
// remaining width to the editor. The calendar button is made here as well but is no part of the
// area.
void SettingsWindow::buildSchemeArea()
{
    m_schemeArea = new QGroupBox(QStringLiteral("Расписание звонков"), this);
    m_schemeArea->setObjectName(QStringLiteral("schemeArea"));
    m_playInOrderCheck = check(m_schemeArea, "playInOrderCheck", QStringLiteral("Проигрывать схемы по порядку"));
    auto *caption = new QLabel(QStringLiteral("Схемы звонков"), m_schemeArea);
    caption->setStyleSheet(QStringLiteral("background: #2a6cc4; color: white; padding: 2px;"));
    m_schemeList = new QListWidget(m_schemeArea);
    m_schemeList->setObjectName(QStringLiteral("schemeList"));
    // The list does not grow with the window; extra height in the left column goes to the stretch
    // under the today label.
    m_schemeList->setFixedSize(195, 338);
    // With this policy the list opens no menu itself, it only emits customContextMenuRequested.
    // The menu below appears when a handler of that signal pops it up.
    m_schemeList->setContextMenuPolicy(Qt::CustomContextMenu);
    m_schemeMenu = new QMenu(m_schemeList);
    m_schemeMenu->setObjectName(QStringLiteral("schemeMenu"));
    // addAction() creates the action as the menu's own, and the menu goes with the list. The
    // actions are kept in members so that they can be connected and enabled one by one.
    m_moveUpAction = m_schemeMenu->addAction(QStringLiteral("↑ выше"));
    m_moveUpAction->setObjectName(QStringLiteral("moveUpAction"));
    m_moveDownAction = m_schemeMenu->addAction(QStringLiteral("↓ ниже"));
    m_moveDownAction->setObjectName(QStringLiteral("moveDownAction"));
    m_deleteAction = m_schemeMenu->addAction(QStringLiteral("Удалить"));
    m_deleteAction->setObjectName(QStringLiteral("deleteAction"));
    m_schemeNameEdit = new QLineEdit(m_schemeArea);
    m_schemeNameEdit->setObjectName(QStringLiteral("schemeNameEdit"));
    // Leaves 30 of the list's 195 pixels for the spacing and the add button.
    m_schemeNameEdit->setFixedWidth(165);
    m_addSchemeButton = new QToolButton(m_schemeArea);
    m_addSchemeButton->setObjectName(QStringLiteral("addSchemeButton"));
    m_addSchemeButton->setText(QStringLiteral("+"));
    m_addSchemeButton->setToolTip(QStringLiteral("Добавить"));
    m_todayLabel = new QLabel(m_schemeArea);
    m_todayLabel->setObjectName(QStringLiteral("todayLabel"));
    m_editor = new SchemeEditor(m_schemeArea);
    // No scheme is shown yet, so there is nothing the editor's fields could belong to.
    m_editor->setEnabled(false);
    // A child of the window, not of m_schemeArea, so hiding or disabling the scheme area leaves
    // the button as it is.
    m_calendarButton = new QPushButton(QStringLiteral("Календарь звонков…"), this);
    m_calendarButton->setObjectName(QStringLiteral("calendarButton"));
    m_calendarButton->setToolTip(QStringLiteral("Праздники, каникулы, перенесённые и сокращённые дни"));
    m_calendarButton->hide();  // until a calendar is attached; the window's constructor places it

    auto *left = new QVBoxLayout;
    left->addWidget(m_playInOrderCheck);
    left->addWidget(caption);
    left->addWidget(m_schemeList);
    auto *add = new QHBoxLayout;
    add->addWidget(m_schemeNameEdit);
    add->addWidget(m_addSchemeButton);
    left->addLayout(add);
    left->addWidget(m_todayLabel);
    left->addStretch();
    auto *layout = new QHBoxLayout(m_schemeArea);
    layout->addLayout(left);
    // Only the editor has a stretch factor, so it receives the width the left column does not
    // need.
    layout->addWidget(m_editor, 1);
}

} // namespace kk
