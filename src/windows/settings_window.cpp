// The settings window: its panels laid out, the selected scheme in the editor, and the close.
#include "windows/settings_window.h"

#include "bells/bell_clock.h"
#include "core/settings.h"
#include "schemes/bell_table_html.h"
#include "schemes/scheme_list.h"
#include "windows/calendar_page.h"
#include "windows/clipboard.h"
#include "windows/confirm_dialog.h"
#include "windows/further_options_panel.h"
#include "windows/scheme_editor.h"
#include "windows/scheme_list_panel.h"
#include "windows/sound_settings_panel.h"
#include "windows/source_settings_panel.h"
#include "windows/text_colour_panel.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace kk {

SettingsWindow::SettingsWindow(Settings &settings, SchemeList &schemes, SoundPort &sound, const ProgramFolder &folder,
                               QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
    , m_settings(settings)
    , m_schemes(schemes)
{
    setObjectName(QStringLiteral("settingsWindow"));
    // Ends in the program's name, so that the desktop adds it no second time.
    setWindowTitle(QStringLiteral("Настройки (версия 1.0.6) — Колокорд"));

    // Made first, as the scheme list asks through it; it raises itself over the panels to ask.
    m_confirm = new ConfirmDialog(this);
    // The panels are made in the order Tab walks them.
    m_soundPanel = new SoundSettingsPanel(settings, sound, folder, this);
    m_soundPanel->placeBelowVolumes(new TextColourPanel(settings, m_soundPanel));
    m_sourcePanel = new SourceSettingsPanel(settings, this);
    m_furtherOptions = new FurtherOptionsPanel(settings, folder, this);
    buildSchemeArea();
    m_calendarButton = new QPushButton(QStringLiteral("Календарь звонков…"), this);
    m_calendarButton->setObjectName(QStringLiteral("calendarButton"));
    m_calendarButton->setToolTip(QStringLiteral("Праздники, каникулы, перенесенные и сокращенные дни"));
    m_calendarButton->hide();  // until a calendar is attached
    // After the options, in their last column's room to spare; hidden with them.
    m_furtherOptions->placeAfterOptions(m_calendarButton);

    // Read column by column as before: the bell schemes and the server on the left, the sounds on
    // the right, the further options in a band under both. The whole window fits a 1024 x 768
    // screen; what it gains beyond its least size goes to the scheme list.
    auto *left = new QVBoxLayout;
    left->addWidget(m_schemeArea, 1);
    left->addWidget(m_sourcePanel);
    auto *right = new QVBoxLayout;
    right->addWidget(m_soundPanel);
    right->addStretch();
    auto *columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right);
    auto *layout = new QVBoxLayout(this);
    // Right over the bell schemes it speaks of, shown in server mode only: one line across the
    // window, where a 1024 x 768 screen has room to spare in width but none in height.
    layout->addWidget(m_serverSchemesLabel);
    layout->addLayout(columns, 1);
    layout->addWidget(m_furtherOptions);

    m_confirm->setBlockedAreas({m_soundPanel, m_sourcePanel, m_furtherOptions, m_schemeArea});

    connect(m_schemeListPanel, &SchemeListPanel::schemeSelected, this, &SettingsWindow::showScheme);
    connect(m_schemeListPanel, &SchemeListPanel::schemeCleared, this, &SettingsWindow::clearShownScheme);
    connect(m_schemeListPanel, &SchemeListPanel::editingUpdated, this, &SettingsWindow::updateEditing);
    connect(m_schemeListPanel, &SchemeListPanel::userMessage, this, &SettingsWindow::userMessage);
    connect(m_schemeListPanel, &SchemeListPanel::bellDayRestartWanted, this, &SettingsWindow::bellDayRestartWanted);
    connect(m_editor, &SchemeEditor::saveClicked, this, &SettingsWindow::onSaveClicked);
    connect(m_editor, &SchemeEditor::copyTableClicked, this, &SettingsWindow::onCopyTableClicked);

    connect(&m_settings, &Settings::changed, this, [this](SettingKey key) {
        if (key == SettingKey::Source || key == SettingKey::ServerAddress || key == SettingKey::ServerPort)
            showSchemeSource();
    });
    // A source applied reads the list again.
    connect(&m_schemes, &SchemeList::listChanged, this, &SettingsWindow::showSchemeSource);

    m_schemeListPanel->showLoadedList();
    showSchemeSource();
    setToday(QDate(2000, 1, 3));  // a Monday, until the program says which day it is
}

void SettingsWindow::buildSchemeArea()
{
    m_schemeArea = new QGroupBox(QStringLiteral("Расписание звонков"), this);
    m_schemeArea->setObjectName(QStringLiteral("schemeArea"));
    m_schemeListPanel = new SchemeListPanel(m_settings, m_schemes, *m_confirm, m_schemeArea);
    m_serverSchemesLabel = new QLabel(this);
    m_serverSchemesLabel->setObjectName(QStringLiteral("serverSchemesLabel"));
    // Lines of their own, not wrapped: a wrapped label's height is no part of the window's least
    // size, and the window would cut it. The reduced window is narrower: two lines there.
    m_serverSchemesLabel->setTextFormat(Qt::PlainText);
    m_todayLabel = new QLabel(m_schemeArea);
    m_todayLabel->setObjectName(QStringLiteral("todayLabel"));
    m_editor = new SchemeEditor(m_schemeArea);
    m_editor->setEnabled(false);

    auto *left = new QVBoxLayout;
    left->addWidget(m_schemeListPanel, 1);
    left->addWidget(m_todayLabel);
    auto *layout = new QHBoxLayout(m_schemeArea);
    layout->addLayout(left, 1);
    layout->addWidget(m_editor);
}

void SettingsWindow::showSchemeSource()
{
    const SettingValues &v = m_settings.values();
    const bool wanted = v.source == SchemeSource::Server;
    // The list shown stays the server's until the window closes and the source chosen is applied.
    const bool shown = !m_schemes.isEditable();
    if (!wanted && !shown) {
        m_serverSchemesLabel->hide();
        return;
    }
    QString where = v.serverAddress;
    if (!where.isEmpty() && !v.serverPort.isEmpty())
        where += u':' + v.serverPort;
    QString how;
    if (m_reduced)  // no source choice to point to
        how = QStringLiteral("\nИзменить их можно на сервере.");
    else if (wanted)
        how = QStringLiteral(" Изменить их можно на сервере; чтобы править здесь, выберите «Локально».");
    else
        how = QStringLiteral(" Локальные схемы можно будет править после закрытия окна настроек.");
    m_serverSchemesLabel->setText((where.isEmpty() ? QStringLiteral("Схемы звонков загружены с сервера.")
                                                   : QStringLiteral("Схемы звонков загружены с сервера %1.").arg(where))
                                  + how);
    // Shown after its text is set: showing lays the window out at once, at the text it has.
    m_serverSchemesLabel->show();
}

void SettingsWindow::setLibrary(const SoundLibrary &library)
{
    m_soundPanel->setLibrary(library);
}

void SettingsWindow::showScheme(const QString &name)
{
    m_shownScheme = name;
    // The file as saved: the grid's unsaved changes are dropped, also on the scheme shown.
    // A scheme without a readable file shows blank, never the times of the scheme shown before.
    SchemeFields fields;
    fields.fill(kBlankItem);
    // A file that cannot be read is told by the list, once for all its readers.
    m_schemes.readFields(m_shownScheme, fields);
    m_editor->showScheme(fields);
}

void SettingsWindow::clearShownScheme()
{
    m_shownScheme.clear();
    m_editor->clearScheme();
}

void SettingsWindow::updateEditing(bool schemeSelected, bool readOnly)
{
    m_editor->setEnabled(m_schemes.count() > 0);
    m_editor->setEditable(schemeSelected, readOnly);
}

void SettingsWindow::onSaveClicked()
{
    // The times on screen belong to the scheme shown, whatever the list's selection says.
    const QString name = m_shownScheme;
    const int row = static_cast<int>(m_schemes.names().indexOf(name));
    if (name.isEmpty() || row < 0 || schemesReadOnly(m_settings, m_schemes))
        return;
    const SchemeList::Outcome saved = m_schemes.saveFields(name, m_editor->editedScheme());
    if (saved.change == SchemeList::Change::Failed) {
        // The old file is whole; the edits stay on screen for another try.
        Q_EMIT userMessage(saved.message, MessageKind::Info);
        return;
    }
    if (saved.change != SchemeList::Change::Done)
        return;
    m_schemeListPanel->select(row);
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
    // Inside a sentence the weekday is written small.
    m_todayLabel->setText(QStringLiteral("сегодня ") + weekdayName(day).toLower());
    m_editor->showDay(day);
}

void SettingsWindow::setReduced(bool reduced)
{
    m_reduced = reduced;
    for (QWidget *w : {static_cast<QWidget *>(m_soundPanel), static_cast<QWidget *>(m_sourcePanel),
                       static_cast<QWidget *>(m_furtherOptions)})
        w->setVisible(!reduced);
    m_schemeListPanel->setReduced(reduced);
    m_editor->setReducedButtons(reduced);
    m_calendarButton->setVisible(!reduced && m_calendarPage);
    showSchemeSource();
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
    // A server field the next start would drop keeps the window open; the panel says why.
    if (!m_reduced && !m_sourcePanel->storeServerFields()) {
        event->ignore();
        return;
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

QMargins SettingsWindow::frameOf(const QWidget *window)
{
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                   outer.bottom() - inner.bottom());
    // The frame the window manager draws is known once the window has been shown; until then,
    // room for a title bar is kept.
    if (frame.isNull())
        frame.setTop(2 * window->fontMetrics().height());
    return frame;
}

void SettingsWindow::fitToScreen()
{
    const QScreen *screen = this->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = frameOf(this);
    // As large as the layout wants within the free area; at least the least size, which fits a
    // 1024 x 768 screen.
    resize(sizeHint().boundedTo(area.size().shrunkBy(frame)).expandedTo(minimumSize()));
    const QSize outer = size().grownBy(frame);
    QPoint at = m_placed ? pos() : area.center() - QPoint(outer.width() / 2, outer.height() / 2);
    // Wholly on the free area, its top left corner first where it cannot be whole.
    at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - outer.width())));
    at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - outer.height())));
    move(at);
    m_placed = true;
}

void SettingsWindow::showEvent(QShowEvent *event)
{
    if (!event->spontaneous())
        fitToScreen();
    QWidget::showEvent(event);
    Q_EMIT visibilityChanged(true);
}

void SettingsWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    Q_EMIT visibilityChanged(false);
}

} // namespace kk
