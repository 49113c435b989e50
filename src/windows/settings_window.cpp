#include "windows/settings_window.h"

#include "bells/bell_clock.h"
#include "bells/sound_port.h"
#include "core/program_folder.h"
#include "core/server_address.h"
#include "core/settings.h"
#include "core/text_file.h"
#include "schemes/bell_table_html.h"
#include "schemes/scheme_list.h"
#include "windows/calendar_page.h"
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
#include <QSpinBox>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace kk {

namespace {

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
    // Below the options, where the column has room to spare: the window keeps its size.
    right->addWidget(m_calendarButton, 0, Qt::AlignLeft);
    right->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(right, 1);

    m_confirm = new ConfirmDialog(this);
    m_confirm->setBlockedAreas({m_settingsArea, m_serverGroup, m_sourceGroup, m_furtherOptions, m_schemeArea});

    connectControls();
    showSettings();
    showSchemes();
    // Made after the schemes were loaded: the scheme the load made active is the one selected.
    if (m_schemes.loadedPosition() >= 1 && m_schemes.loadedPosition() <= m_schemes.count()) {
        m_selectActiveNext = false;
        selectScheme(m_schemes.loadedPosition() - 1);
    }
    setToday(QDate(2000, 1, 3));  // a Monday, until the program says which day it is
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
    connect(m_ringOffsetSpin, &QSpinBox::valueChanged, &s, &Settings::setRingOffset);
    connect(m_breakInsteadOfEndCheck, &QCheckBox::toggled, &s, &Settings::setBreakInsteadOfEnd);
    connect(m_autostartCheck, &QCheckBox::toggled, &s, &Settings::setAutostart);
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
    quietly(m_ringOffsetSpin, [&v](QSpinBox *b) { b->setValue(v.ringOffsetSecs); });
    quietly(m_breakInsteadOfEndCheck, [&v](QCheckBox *c) { c->setChecked(v.breakInsteadOfEnd); });
    quietly(m_autostartCheck, [&v](QCheckBox *c) { c->setChecked(v.autostart); });
    quietly(m_playInOrderCheck, [&v](QCheckBox *c) { c->setChecked(v.playInOrder); });
    (v.placement.top ? m_topRadio : m_bottomRadio)->setChecked(true);
    (v.placement.left ? m_leftRadio : m_centreRadio)->setChecked(true);
    quietly(m_columnWidthSlider, [&v](QSlider *s) { s->setValue(v.columnWidth); });
    const bool local = v.source == SchemeSource::Local;
    quietly(m_sourceSwitch, [local](QToolButton *b) { b->setChecked(local); });
    m_sourceSwitch->setText(local ? QStringLiteral("▶") : QStringLiteral("◀"));
    if (auto *chosen = m_sourceGroup->findChild<QLabel *>(QStringLiteral("sourceChosenLabel")))
        chosen->setText(local ? QStringLiteral("Выбрано: локально") : QStringLiteral("Выбрано: с сервера"));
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
        Q_EMIT userMessage(outcome.message, MessageKind::Info);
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
                           Q_EMIT userMessage(outcome.message, MessageKind::Info);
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
        Q_EMIT userMessage(outcome.message, MessageKind::Info);
    updateEditing();
}

void SettingsWindow::onSaveClicked()
{
    // The times on screen belong to the scheme shown, whatever the list's selection says.
    const QString name = m_shownScheme;
    const int row = static_cast<int>(m_schemes.names().indexOf(name));
    if (name.isEmpty() || row < 0 || serverMode())
        return;
    const SchemeList::Outcome saved = m_schemes.saveFields(name, m_editor->editedScheme());
    if (saved.change == SchemeList::Change::Failed) {
        // The old file is whole; the edits stay on screen for another try.
        Q_EMIT userMessage(saved.message, MessageKind::Info);
        return;
    }
    if (saved.change != SchemeList::Change::Done)
        return;
    selectScheme(row);
    m_schemes.activate(1);
    Q_EMIT bellDayRestartWanted();
    Q_EMIT userMessage(QStringLiteral("Данные сохранены"), MessageKind::Info);
}

void SettingsWindow::onCopyTableClicked()
{
    QString error;
    if (!copyHtmlToClipboard(bellTableHtml(m_editor->shownPage()), &error))
        Q_EMIT userMessage(error, MessageKind::Info);
}

void SettingsWindow::applyStartupSettings()
{
    m_editor->renumber(m_settings.values().lessonZero);
}

void SettingsWindow::setToday(const QDate &today)
{
    m_today = today;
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
    m_calendarButton->setVisible(!reduced && m_calendarPage);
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
    const SettingValues &v = m_settings.values();
    const QString address = m_serverAddressEdit->text();
    const QString port = m_serverPortEdit->text();
    if (!m_reduced && (address != v.serverAddress || port != v.serverPort)) {
        // A value the next start would drop is not stored: the window stays open and says why.
        if (!checkServerFields()) {
            event->ignore();
            (m_serverAddressProblem->text().isEmpty() ? m_serverPortEdit : m_serverAddressEdit)->setFocus();
            return;
        }
        m_settings.setServer(address, port);
    }
    event->accept();
    // The calendar's page closes with the window, not at every hide: a message on screen makes the
    // window step back, which re-creates it and hides it for a moment.
    if (m_calendarPage)
        m_calendarPage->hide();
    if (m_reduced)
        return;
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
