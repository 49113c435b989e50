#include "windows/settings_window.h"

#include "bells/bell_clock.h"
#include "bells/sound_port.h"
#include "core/program_folder.h"
#include "core/server_address.h"
#include "core/settings.h"
#include "core/text_file.h"
#include "schemes/bell_table_html.h"
#include "schemes/scheme_list.h"
#include "windows/clipboard.h"
#include "windows/confirm_dialog.h"
#include "windows/scheme_editor.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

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

QSlider *volumeSlider(QWidget *parent, const char *name)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QLatin1String(name));
    slider->setRange(0, 100);
    slider->setSingleStep(1);
    return slider;
}

// Sets a control's state without it reporting a change: what the window shows is not a change
// the user made.
template <typename Widget, typename Setter>
void quietly(Widget *widget, Setter set)
{
    const QSignalBlocker blocker(widget);
    set(widget);
}

} // namespace

SettingsWindow::SettingsWindow(Settings &settings, SchemeList &schemes, SoundPort &sound, const ProgramFolder &folder,
                               QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
    , m_settings(settings)
    , m_schemes(schemes)
    , m_sound(sound)
    , m_folder(folder)
{
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(QStringLiteral("Колокорд 1.0.6 (60427)"));

    m_autostartPaths = {QCoreApplication::applicationFilePath(), m_folder.root(), userAutostartFolder()};

    buildSettingsArea();
    buildServerArea();
    buildFurtherOptions();
    buildSchemeArea();

    // The bell schemes and the server on the left, every other setting on the right: the whole
    // window fits a 1280 x 800 screen.
    auto *left = new QVBoxLayout;
    left->addWidget(m_schemeArea);
    auto *server = new QHBoxLayout;
    server->addWidget(m_serverGroup, 1);
    server->addWidget(m_sourceGroup);
    left->addLayout(server);
    left->addStretch();
    auto *right = new QVBoxLayout;
    right->addWidget(m_settingsArea);
    right->addWidget(m_furtherOptions);
    right->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(right, 1);

    m_confirm = new ConfirmDialog(this);
    m_confirm->setBlockedAreas({m_settingsArea, m_serverGroup, m_sourceGroup, m_furtherOptions, m_schemeArea});

    connectControls();
    showSettings();
    showSchemes();
    setToday(QDate(2000, 1, 3));  // a Monday, until the program says which day it is
}

void SettingsWindow::buildSettingsArea()
{
    m_settingsArea = new QGroupBox(QStringLiteral("Настройки"), this);
    m_settingsArea->setObjectName(QStringLiteral("settingsArea"));

    m_announcementsCheck = check(m_settingsArea, "announcementsCheck", QStringLiteral("Оповещение"));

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
        row.fileCombo = new QComboBox(m_soundGroup);
        row.fileCombo->setObjectName(prefix + QStringLiteral("FileCombo"));
        row.fileCombo->setMinimumWidth(140);
        row.listenButton = new QToolButton(m_soundGroup);
        row.listenButton->setObjectName(prefix + QStringLiteral("ListenButton"));
        row.listenButton->setText(QStringLiteral("▶"));
        row.listenButton->setToolTip(QStringLiteral("Прослушать"));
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
    layout->addWidget(m_soundGroup, 1, 0, 1, 2);
    layout->addWidget(m_volumeGroup, 2, 0);
    layout->addWidget(m_textColourGroup, 2, 1);
    layout->setRowStretch(3, 1);
}

void SettingsWindow::buildServerArea()
{
    m_serverGroup = new QGroupBox(QStringLiteral("Сервер"), this);
    m_serverGroup->setObjectName(QStringLiteral("serverGroup"));
    m_serverAddressEdit = new QLineEdit(m_serverGroup);
    m_serverAddressEdit->setObjectName(QStringLiteral("serverAddressEdit"));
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
    m_sourceSwitch->setCheckable(true);
    m_sourceSwitch->setFixedWidth(48);
    auto *sourceLayout = new QHBoxLayout(m_sourceGroup);
    sourceLayout->addWidget(new QLabel(QStringLiteral("Сервер"), m_sourceGroup));
    sourceLayout->addWidget(m_sourceSwitch);
    sourceLayout->addWidget(new QLabel(QStringLiteral("Локально"), m_sourceGroup));
    sourceLayout->addStretch();
}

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

    m_placementGroup = new QGroupBox(QStringLiteral("Расположение на панели задач"), m_furtherOptions);
    m_placementGroup->setObjectName(QStringLiteral("placementGroup"));
    m_topRadio = radio(m_placementGroup, "topRadio", QStringLiteral("сверху"));
    m_bottomRadio = radio(m_placementGroup, "bottomRadio", QStringLiteral("снизу"));
    m_leftRadio = radio(m_placementGroup, "leftRadio", QStringLiteral("слева"));
    m_centreRadio = radio(m_placementGroup, "centreRadio", QStringLiteral("по центру"));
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

    m_columnWidthGroup = new QGroupBox(QStringLiteral("Ширина колонок в расписании"), m_furtherOptions);
    m_columnWidthGroup->setObjectName(QStringLiteral("columnWidthGroup"));
    m_columnWidthSlider = new QSlider(Qt::Horizontal, m_columnWidthGroup);
    m_columnWidthSlider->setObjectName(QStringLiteral("columnWidthSlider"));
    m_columnWidthSlider->setRange(55, 100);
    m_columnWidthSlider->setSingleStep(5);
    m_columnWidthSlider->setPageStep(5);
    m_columnWidthSlider->setValue(55);
    (new QVBoxLayout(m_columnWidthGroup))->addWidget(m_columnWidthSlider);

    // Two columns, so that the whole window fits a 1280 x 800 screen.
    auto *layout = new QGridLayout(m_furtherOptions);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stripShownCheck, 0, 0);
    layout->addWidget(m_placementGroup, 1, 0, 3, 1);
    layout->addWidget(m_sidePanelCheck, 4, 0);
    layout->addWidget(m_columnWidthGroup, 5, 0, 2, 1);
    layout->addWidget(m_breakMusicCheck, 0, 1);
    layout->addWidget(m_musicFolderButton, 1, 1, Qt::AlignLeft);
    layout->addWidget(m_lessonZeroCheck, 2, 1);
    layout->addWidget(m_breakInsteadOfEndCheck, 3, 1);
    layout->addWidget(m_autostartCheck, 4, 1);
    layout->setRowStretch(7, 1);
}

void SettingsWindow::buildSchemeArea()
{
    m_schemeArea = new QGroupBox(QStringLiteral("Расписание звонков"), this);
    m_schemeArea->setObjectName(QStringLiteral("schemeArea"));
    m_playInOrderCheck = check(m_schemeArea, "playInOrderCheck", QStringLiteral("Проигрывать схемы по порядку"));
    auto *caption = new QLabel(QStringLiteral("Схемы звонков"), m_schemeArea);
    caption->setStyleSheet(QStringLiteral("background: #2a6cc4; color: white; padding: 2px;"));
    m_schemeList = new QListWidget(m_schemeArea);
    m_schemeList->setObjectName(QStringLiteral("schemeList"));
    m_schemeList->setFixedSize(195, 338);
    m_schemeList->setContextMenuPolicy(Qt::CustomContextMenu);
    m_schemeMenu = new QMenu(m_schemeList);
    m_schemeMenu->setObjectName(QStringLiteral("schemeMenu"));
    m_moveUpAction = m_schemeMenu->addAction(QStringLiteral("↑ выше"));
    m_moveUpAction->setObjectName(QStringLiteral("moveUpAction"));
    m_moveDownAction = m_schemeMenu->addAction(QStringLiteral("↓ ниже"));
    m_moveDownAction->setObjectName(QStringLiteral("moveDownAction"));
    m_deleteAction = m_schemeMenu->addAction(QStringLiteral("Удалить"));
    m_deleteAction->setObjectName(QStringLiteral("deleteAction"));
    m_schemeNameEdit = new QLineEdit(m_schemeArea);
    m_schemeNameEdit->setObjectName(QStringLiteral("schemeNameEdit"));
    m_schemeNameEdit->setFixedWidth(165);
    m_addSchemeButton = new QToolButton(m_schemeArea);
    m_addSchemeButton->setObjectName(QStringLiteral("addSchemeButton"));
    m_addSchemeButton->setText(QStringLiteral("+"));
    m_addSchemeButton->setToolTip(QStringLiteral("Добавить"));
    m_todayLabel = new QLabel(m_schemeArea);
    m_todayLabel->setObjectName(QStringLiteral("todayLabel"));
    m_editor = new SchemeEditor(m_schemeArea);
    m_editor->setEnabled(false);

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
    layout->addWidget(m_editor, 1);
}

SettingsWindow::SoundRow &SettingsWindow::soundRow(RingKind kind)
{
    return kind == RingKind::Begin ? m_beginRow : kind == RingKind::Break ? m_breakRow : m_endRow;
}

void SettingsWindow::connectControls()
{
    Settings &s = m_settings;
    connect(&s, &Settings::changed, this, [this](SettingKey key) {
        showControls();
        if (key == SettingKey::ServerAddress || key == SettingKey::ServerPort)
            showServerFields();
        if (key == SettingKey::Source)
            updateEditing();
    });
    connect(&m_schemes, &SchemeList::listChanged, this, &SettingsWindow::showSchemes);
    connect(&m_schemes, &SchemeList::activated, this, &SettingsWindow::onSchemeActivated);
    connect(&m_schemes, &SchemeList::emptied, this, [this] {
        clearShownScheme();
        updateEditing();
    });

    // Whatever makes a scheme the current one (a left or right click, the keyboard, the window
    // itself) shows it in the editor, so that the menu and «Сохранить» act on what is shown.
    connect(m_schemeList, &QListWidget::currentRowChanged, this, [this](int row) {
        m_rowJustChanged = row >= 0;
        onSchemeSelected();
    });
    // A click on the scheme already shown reads its file again, dropping unsaved edits.
    connect(m_schemeList, &QListWidget::itemClicked, this, [this] {
        if (!std::exchange(m_rowJustChanged, false))
            onSchemeSelected();
    });
    connect(m_schemeList, &QListWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        m_rowJustChanged = false;
        if (!serverMode() && m_schemeList->currentRow() >= 0)
            m_schemeMenu->popup(m_schemeList->viewport()->mapToGlobal(at));
    });
    connect(m_moveUpAction, &QAction::triggered, this, [this] { onMoveTriggered(-1); });
    connect(m_moveDownAction, &QAction::triggered, this, [this] { onMoveTriggered(+1); });
    connect(m_deleteAction, &QAction::triggered, this, &SettingsWindow::onDeleteTriggered);
    connect(m_addSchemeButton, &QToolButton::clicked, this, &SettingsWindow::onAddClicked);
    connect(m_schemeNameEdit, &QLineEdit::returnPressed, this, &SettingsWindow::onAddClicked);
    connect(m_editor, &SchemeEditor::saveClicked, this, &SettingsWindow::onSaveClicked);
    connect(m_editor, &SchemeEditor::copyTableClicked, this, &SettingsWindow::onCopyTableClicked);

    connect(m_serverAddressEdit, &QLineEdit::textEdited, this, &SettingsWindow::checkServerFields);
    connect(m_serverPortEdit, &QLineEdit::textEdited, this, &SettingsWindow::checkServerFields);
    connect(m_sourceSwitch, &QToolButton::clicked, &s, [&s](bool local) {
        s.setSource(local ? SchemeSource::Local : SchemeSource::Server);
    });
    connect(m_columnWidthSlider, &QSlider::valueChanged, &s, &Settings::setColumnWidth);

    connect(m_announcementsCheck, &QCheckBox::toggled, &s, &Settings::setAnnouncementsOn);
    connect(m_voiceRadio, &QRadioButton::clicked, &s, [&s] { s.setVoiceMode(true); });
    connect(m_bellRadio, &QRadioButton::clicked, &s, [&s] { s.setVoiceMode(false); });
    connect(m_whiteTextRadio, &QRadioButton::clicked, &s, [&s] { s.setTextColour(TextColour::White); });
    connect(m_blackTextRadio, &QRadioButton::clicked, &s, [&s] { s.setTextColour(TextColour::Black); });
    connect(m_announceVolumeSlider, &QSlider::valueChanged, &s, &Settings::setAnnouncementVolume);
    connect(m_musicVolumeSlider, &QSlider::valueChanged, &s, &Settings::setMusicVolume);

    for (RingKind kind : {RingKind::Begin, RingKind::Break, RingKind::End}) {
        SoundRow &row = soundRow(kind);
        connect(row.randomRadio, &QRadioButton::clicked, &s, [&s, kind] { s.setSoundRandom(kind, true); });
        connect(row.chosenRadio, &QRadioButton::clicked, &s, [&s, kind] { s.setSoundRandom(kind, false); });
        connect(row.fileCombo, &QComboBox::currentIndexChanged, &s, [&s, kind](int index) {
            s.setSoundChosenIndex(kind, index);
        });
        connect(row.listenButton, &QToolButton::clicked, this, [this, kind] { previewSound(soundRow(kind)); });
    }

    connect(m_sidePanelCheck, &QCheckBox::toggled, &s, &Settings::setSidePanelShown);
    connect(m_stripShownCheck, &QCheckBox::toggled, &s, &Settings::setStripShown);
    connect(m_breakMusicCheck, &QCheckBox::toggled, &s, &Settings::setBreakMusicOn);
    connect(m_lessonZeroCheck, &QCheckBox::toggled, &s, &Settings::setLessonZero);
    connect(m_breakInsteadOfEndCheck, &QCheckBox::toggled, &s, &Settings::setBreakInsteadOfEnd);
    connect(m_autostartCheck, &QCheckBox::toggled, this, &SettingsWindow::onAutostartToggled);
    connect(m_playInOrderCheck, &QCheckBox::toggled, &s, &Settings::setPlayInOrder);
    connect(m_musicFolderButton, &QPushButton::clicked, this, [this] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(m_folder.musicFolder() + QLatin1Char('/')));
    });

    // A placement button stores its own choice with the other group's current one.
    auto placeAt = [this](bool top, bool left) { m_settings.setPlacement({top, left}); };
    connect(m_topRadio, &QRadioButton::clicked, this, [this, placeAt] { placeAt(true, m_leftRadio->isChecked()); });
    connect(m_bottomRadio, &QRadioButton::clicked, this, [this, placeAt] { placeAt(false, m_leftRadio->isChecked()); });
    connect(m_leftRadio, &QRadioButton::clicked, this, [this, placeAt] { placeAt(m_topRadio->isChecked(), true); });
    connect(m_centreRadio, &QRadioButton::clicked, this, [this, placeAt] { placeAt(m_topRadio->isChecked(), false); });
}

void SettingsWindow::setLibrary(const SoundLibrary &library)
{
    m_library = library;
    for (RingKind kind : {RingKind::Begin, RingKind::Break, RingKind::End}) {
        QComboBox *combo = soundRow(kind).fileCombo;
        quietly(combo, [&library, kind](QComboBox *c) {
            c->clear();
            for (const SoundFile &file : library.voices(kind))
                c->addItem(file.displayName);
        });
    }
    showSettings();
}

void SettingsWindow::showSettings()
{
    showControls();
    showServerFields();
}

void SettingsWindow::showServerFields()
{
    const SettingValues &v = m_settings.values();
    m_serverAddressEdit->setText(v.serverAddress);
    m_serverPortEdit->setText(v.serverPort);
    checkServerFields();
}

bool SettingsWindow::checkServerFields()
{
    const QString address = m_serverAddressEdit->text();
    const QString port = m_serverPortEdit->text();
    // Empty fields are allowed: no server is set up yet.
    const bool addressOk = address.isEmpty() || isServerAddress(address);
    const bool portOk = port.isEmpty() || isUsablePort(port);
    m_serverAddressProblem->setText(addressOk ? QString() : QStringLiteral("Нужен адрес вида 192.168.1.10"));
    m_serverPortProblem->setText(portOk ? QString() : QStringLiteral("Нужно число от 1 до 65535"));
    return addressOk && portOk;
}

void SettingsWindow::showControls()
{
    const SettingValues &v = m_settings.values();
    quietly(m_announcementsCheck, [&v](QCheckBox *c) { c->setChecked(v.announcementsOn); });
    m_announcementKindGroup->setVisible(v.announcementsOn);
    m_soundGroup->setVisible(v.announcementsOn);
    (v.voiceMode ? m_voiceRadio : m_bellRadio)->setChecked(true);
    (v.textColour == TextColour::White ? m_whiteTextRadio : m_blackTextRadio)->setChecked(true);
    quietly(m_announceVolumeSlider, [&v](QSlider *s) { s->setValue(v.announcementVolume); });
    m_announceVolumeLabel->setText(QStringLiteral("Оповещение - %1").arg(v.announcementVolume));
    quietly(m_musicVolumeSlider, [&v](QSlider *s) { s->setValue(v.musicVolume); });
    m_musicVolumeLabel->setText(QStringLiteral("Музыка - %1").arg(v.musicVolume));

    for (RingKind kind : {RingKind::Begin, RingKind::Break, RingKind::End}) {
        SoundRow &row = soundRow(kind);
        const SoundChoice &choice = v.sound(kind);
        const int count = row.fileCombo->count();
        if (choice.random) {
            row.randomRadio->setChecked(true);
            row.fileCombo->setEnabled(false);
            row.listenButton->setEnabled(false);
        } else {
            row.chosenRadio->setChecked(true);
            const int index = choice.chosenIndex >= 0 && choice.chosenIndex < count ? choice.chosenIndex : (count > 0 ? 0 : -1);
            quietly(row.fileCombo, [index](QComboBox *c) { c->setCurrentIndex(index); });
            row.fileCombo->setEnabled(count > 0);
            row.listenButton->setEnabled(count > 0);
        }
    }

    quietly(m_sidePanelCheck, [&v](QCheckBox *c) { c->setChecked(v.sidePanelShown); });
    quietly(m_stripShownCheck, [&v](QCheckBox *c) { c->setChecked(v.stripShown); });
    m_placementGroup->setVisible(v.stripShown);
    quietly(m_breakMusicCheck, [&v](QCheckBox *c) { c->setChecked(v.breakMusicOn); });
    m_musicFolderButton->setVisible(v.breakMusicOn);
    quietly(m_lessonZeroCheck, [&v](QCheckBox *c) { c->setChecked(v.lessonZero); });
    quietly(m_breakInsteadOfEndCheck, [&v](QCheckBox *c) { c->setChecked(v.breakInsteadOfEnd); });
    quietly(m_autostartCheck, [&v](QCheckBox *c) { c->setChecked(v.autostart); });
    quietly(m_playInOrderCheck, [&v](QCheckBox *c) { c->setChecked(v.playInOrder); });
    (v.placement.top ? m_topRadio : m_bottomRadio)->setChecked(true);
    (v.placement.left ? m_leftRadio : m_centreRadio)->setChecked(true);
    quietly(m_columnWidthSlider, [&v](QSlider *s) { s->setValue(v.columnWidth); });
    const bool local = v.source == SchemeSource::Local;
    quietly(m_sourceSwitch, [local](QToolButton *b) { b->setChecked(local); });
    m_sourceSwitch->setText(local ? QStringLiteral("▶") : QStringLiteral("◀"));
}

bool SettingsWindow::serverMode() const
{
    return m_settings.values().source == SchemeSource::Server || !m_schemes.isEditable();
}

void SettingsWindow::showSchemes()
{
    int row = m_pendingRow;
    m_pendingRow = -1;
    // A load from elsewhere: the scheme it makes active becomes the selected one.
    m_selectActiveNext = row < 0;
    if (row < 0)
        row = 0;
    {
        const QSignalBlocker blocker(m_schemeList);
        m_schemeList->clear();
        m_schemeList->addItems(m_schemes.names());
    }
    if (m_schemes.count() > 0)
        selectScheme(qMin(row, m_schemes.count() - 1));
    else
        clearShownScheme();
    updateEditing();
}

void SettingsWindow::onSchemeActivated()
{
    // The arrows and "play in order" change the active scheme, never the selection here.
    if (!m_selectActiveNext)
        return;
    m_selectActiveNext = false;
    if (m_schemes.activePosition() >= 1)
        selectScheme(m_schemes.activePosition() - 1);
}

void SettingsWindow::selectScheme(int row)
{
    {
        const QSignalBlocker blocker(m_schemeList);
        m_schemeList->setCurrentRow(row);
    }
    onSchemeSelected();
}

void SettingsWindow::clearShownScheme()
{
    m_shownScheme.clear();
    m_editor->clearScheme();
}

void SettingsWindow::onSchemeSelected()
{
    const int row = m_schemeList->currentRow();
    if (row < 0)
        return;
    m_shownScheme = m_schemeList->item(row)->text();
    // The move is never offered past either end.
    m_moveUpAction->setEnabled(row > 0);
    m_moveDownAction->setEnabled(row < m_schemeList->count() - 1);
    // The file as saved: the grid's unsaved changes are dropped, also on the scheme shown.
    // A scheme without a readable file shows blank, never the times of the scheme shown before.
    SchemeFields fields;
    fields.fill(kBlankItem);
    // A file that cannot be read is told by the list, once for all its readers.
    m_schemes.readFields(m_shownScheme, fields);
    m_editor->showScheme(fields);
}

void SettingsWindow::updateEditing()
{
    const bool server = serverMode();
    const bool hasSchemes = m_schemes.count() > 0;
    m_editor->setEnabled(hasSchemes);
    m_editor->setEditable(hasSchemes && m_schemeList->currentRow() >= 0, server);
    for (QWidget *control : {static_cast<QWidget *>(m_schemeNameEdit), static_cast<QWidget *>(m_addSchemeButton)})
        control->setEnabled(!server);
    m_deleteAction->setEnabled(!server);
    if (server) {
        m_moveUpAction->setEnabled(false);
        m_moveDownAction->setEnabled(false);
    }
}

void SettingsWindow::onAddClicked()
{
    if (serverMode())
        return;
    // The new scheme is last; it becomes the selected one.
    m_pendingRow = m_schemes.count();
    const SchemeList::Outcome outcome = m_schemes.add(m_schemeNameEdit->text());
    m_pendingRow = -1;
    if (outcome.change == SchemeList::Change::Done) {
        m_schemeNameEdit->clear();
        m_schemeNameEdit->setFocus();
        updateEditing();
    } else if (!outcome.message.isEmpty()) {
        Q_EMIT messageRequested(outcome.message);
    }
}

void SettingsWindow::onDeleteTriggered()
{
    const int row = m_schemeList->currentRow();
    if (row < 0 || serverMode())
        return;
    const QString name = m_schemeList->item(row)->text();
    m_confirm->ask(QStringLiteral("Вы действительно хотите удалить расписание звонков\r\n") + name + u'?',
                   [this, row, name](bool yes) {
                       // The list may have been reloaded while the question waited.
                       if (!yes || m_schemes.names().value(row) != name)
                           return;
                       m_pendingRow = 0;
                       const SchemeList::Outcome outcome = m_schemes.remove(row);
                       m_pendingRow = -1;
                       if (outcome.change == SchemeList::Change::Failed)
                           Q_EMIT messageRequested(outcome.message);
                       else if (m_schemes.count() > 0)
                           Q_EMIT bellDayRestartWanted();
                   });
}

void SettingsWindow::onMoveTriggered(int step)
{
    const int row = m_schemeList->currentRow();
    const int target = row + step;
    if (row < 0 || target < 0 || target >= m_schemes.count() || serverMode())
        return;
    m_pendingRow = target;
    const SchemeList::Outcome outcome = m_schemes.move(row, step);
    m_pendingRow = -1;
    if (outcome.change == SchemeList::Change::Failed)
        Q_EMIT messageRequested(outcome.message);
    updateEditing();
}

void SettingsWindow::onSaveClicked()
{
    // The times on screen belong to the scheme shown, whatever the list's selection says.
    const QString name = m_shownScheme;
    const int row = static_cast<int>(m_schemes.names().indexOf(name));
    if (name.isEmpty() || row < 0 || serverMode())
        return;
    SchemeFields fields = m_editor->editedScheme();
    normaliseForSave(fields);
    try {
        writeSchemeFile(schemeFilePath(m_schemes.folder(), name), fields);
    } catch (const FileError &e) {
        // The old file is whole; the edits stay on screen for another try.
        Q_EMIT messageRequested(QStringLiteral("Расписание не сохранено. ") + QString::fromUtf8(e.what()));
        return;
    }
    selectScheme(row);
    m_schemes.activate(1);
    Q_EMIT bellDayRestartWanted();
    Q_EMIT messageRequested(QStringLiteral("Данные сохранены"));
}

void SettingsWindow::onCopyTableClicked()
{
    QString error;
    if (!copyHtmlToClipboard(bellTableHtml(m_editor->shownPage()), &error))
        Q_EMIT messageRequested(error);
}

void SettingsWindow::onAutostartToggled(bool on)
{
    applyAutostart(on, AutostartMoment::Toggle, m_autostartPaths);
    m_settings.setAutostart(on);
}

void SettingsWindow::applyStartupSettings()
{
    m_editor->renumber(m_settings.values().lessonZero);
    applyAutostart(m_settings.values().autostart, AutostartMoment::Load, m_autostartPaths);
}

void SettingsWindow::setToday(const QDate &today)
{
    const int day = today.dayOfWeek();
    m_todayLabel->setText(QStringLiteral("сегодня ") + weekdayName(day));
    m_editor->showDay(day);
}

void SettingsWindow::setReduced(bool reduced)
{
    m_reduced = reduced;
    for (QWidget *w : {static_cast<QWidget *>(m_settingsArea), static_cast<QWidget *>(m_serverGroup),
                       static_cast<QWidget *>(m_sourceGroup), static_cast<QWidget *>(m_furtherOptions),
                       static_cast<QWidget *>(m_schemeNameEdit), static_cast<QWidget *>(m_addSchemeButton),
                       static_cast<QWidget *>(m_playInOrderCheck)})
        w->setVisible(!reduced);
    m_editor->setReducedButtons(reduced);
}

void SettingsWindow::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the window as its close box does, also where no window manager draws one.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsWindow::closeEvent(QCloseEvent *event)
{
    // A question left open is answered "Нет": nothing is deleted behind the user's back later.
    m_confirm->dismiss();
    if (m_reduced) {
        event->accept();
        return;
    }
    const SettingValues &v = m_settings.values();
    const QString address = m_serverAddressEdit->text();
    const QString port = m_serverPortEdit->text();
    if (address != v.serverAddress || port != v.serverPort) {
        // A value the next start would drop is not stored: the window stays open and says why.
        if (!checkServerFields()) {
            event->ignore();
            (m_serverAddressProblem->text().isEmpty() ? m_serverPortEdit : m_serverAddressEdit)->setFocus();
            return;
        }
        m_settings.setServer(address, port);
    }
    event->accept();
    m_editor->renumber(m_settings.values().lessonZero);
    Q_EMIT fullyClosed();
}

void SettingsWindow::previewSound(const SoundRow &row)
{
    const int index = row.fileCombo->currentIndex();
    const QList<SoundFile> &files = m_library.voices(row.kind);
    if (index < 0 || index >= files.size())
        return;
    // The file of that name directly in the kind's voice folder, as the ring would look for it.
    const QByteArray path = QFile::encodeName(m_folder.voiceFolder(row.kind)) + '/' + files.at(index).fileName;
    m_sound.preview(path, m_settings.values().announcementVolume);
}

void SettingsWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    Q_EMIT visibilityChanged(true);
}

void SettingsWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    Q_EMIT visibilityChanged(false);
}

} // namespace kk
