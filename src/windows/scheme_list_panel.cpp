// The scheme list of the settings window: selecting, adding, moving and deleting bell schemes.
#include "windows/scheme_list_panel.h"

#include "core/settings.h"
#include "schemes/scheme_list.h"
#include "windows/confirm_dialog.h"
#include "windows/settings_controls.h"
#include "windows/theme_icon.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace kk {

bool schemesReadOnly(const Settings &settings, const SchemeList &schemes)
{
    return settings.values().source == SchemeSource::Server || !schemes.isEditable();
}

SchemeListPanel::SchemeListPanel(Settings &settings, SchemeList &schemes, ConfirmDialog &confirm, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_schemes(schemes)
    , m_confirm(confirm)
{
    setObjectName(QStringLiteral("schemeListPanel"));
    build();
    connectControls();
    showSettings();
}

void SchemeListPanel::build()
{
    m_playInOrderCheck = namedCheck(this, "playInOrderCheck", QStringLiteral("Проигрывать схемы по порядку"));
    auto *caption = new QLabel(QStringLiteral("Схемы звонков"), this);
    // A band in the desktop's colour of a selection (light or dark), as the question's title bar.
    caption->setBackgroundRole(QPalette::Highlight);
    caption->setForegroundRole(QPalette::HighlightedText);
    caption->setAutoFillBackground(true);
    caption->setMargin(style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, caption));
    m_schemeList = new QListWidget(this);
    m_schemeList->setObjectName(QStringLiteral("schemeList"));
    // A school has a few schemes: the list takes the height the editor beside it leaves.
    m_schemeList->setMinimumHeight(5 * m_schemeList->fontMetrics().lineSpacing());
    m_schemeList->setContextMenuPolicy(Qt::CustomContextMenu);
    m_schemeMenu = new QMenu(m_schemeList);
    m_schemeMenu->setObjectName(QStringLiteral("schemeMenu"));
    m_moveUpAction = m_schemeMenu->addAction(themeIcon(QStringLiteral("go-up"), QStyle::SP_ArrowUp), QStringLiteral("↑ выше"));
    m_moveUpAction->setObjectName(QStringLiteral("moveUpAction"));
    m_moveDownAction =
        m_schemeMenu->addAction(themeIcon(QStringLiteral("go-down"), QStyle::SP_ArrowDown), QStringLiteral("↓ ниже"));
    m_moveDownAction->setObjectName(QStringLiteral("moveDownAction"));
    m_deleteAction = m_schemeMenu->addAction(themeIcon(QStringLiteral("edit-delete"), QStyle::SP_TrashIcon), QStringLiteral("Удалить"));
    m_deleteAction->setObjectName(QStringLiteral("deleteAction"));
    m_schemeNameEdit = new QLineEdit(this);
    m_schemeNameEdit->setObjectName(QStringLiteral("schemeNameEdit"));
    m_addSchemeButton = new QToolButton(this);
    m_addSchemeButton->setObjectName(QStringLiteral("addSchemeButton"));
    // The theme's icon where there is one; the «+» says the same where there is none.
    m_addSchemeButton->setText(QStringLiteral("+"));
    m_addSchemeButton->setIcon(themeIcon(QStringLiteral("list-add")));
    m_addSchemeButton->setToolTip(QStringLiteral("Добавить"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_playInOrderCheck);
    layout->addWidget(caption);
    layout->addWidget(m_schemeList);
    auto *add = new QHBoxLayout;
    add->addWidget(m_schemeNameEdit);
    add->addWidget(m_addSchemeButton);
    layout->addLayout(add);
}

void SchemeListPanel::connectControls()
{
    connect(&m_settings, &Settings::changed, this, [this](SettingKey key) {
        showSettings();
        if (key == SettingKey::Source)
            updateEditing();
    });
    connect(m_playInOrderCheck, &QCheckBox::toggled, &m_settings, &Settings::setPlayInOrder);

    connect(&m_schemes, &SchemeList::listChanged, this, &SchemeListPanel::showSchemes);
    connect(&m_schemes, &SchemeList::activated, this, &SchemeListPanel::onSchemeActivated);
    connect(&m_schemes, &SchemeList::emptied, this, [this] {
        Q_EMIT schemeCleared();
        updateEditing();
    });

    // Whatever makes a scheme the current one (a left or right click, the keyboard, the panel
    // itself) has it shown, so that the menu and «Сохранить» act on what is shown.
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
        if (!readOnly() && m_schemeList->currentRow() >= 0)
            m_schemeMenu->popup(m_schemeList->viewport()->mapToGlobal(at));
    });
    connect(m_moveUpAction, &QAction::triggered, this, [this] { onMoveTriggered(-1); });
    connect(m_moveDownAction, &QAction::triggered, this, [this] { onMoveTriggered(+1); });
    connect(m_deleteAction, &QAction::triggered, this, &SchemeListPanel::onDeleteTriggered);
    connect(m_addSchemeButton, &QToolButton::clicked, this, &SchemeListPanel::onAddClicked);
    connect(m_schemeNameEdit, &QLineEdit::returnPressed, this, &SchemeListPanel::onAddClicked);
}

void SchemeListPanel::showSettings()
{
    quietly(m_playInOrderCheck, [this](QCheckBox *c) { c->setChecked(m_settings.values().playInOrder); });
}

void SchemeListPanel::setReduced(bool reduced)
{
    for (QWidget *w : {static_cast<QWidget *>(m_schemeNameEdit), static_cast<QWidget *>(m_addSchemeButton),
                       static_cast<QWidget *>(m_playInOrderCheck)})
        w->setVisible(!reduced);
    // Laid out again at once: while the window is hidden a layout request waits until it shows,
    // and the window would take its size from what the panel measured before.
    layout()->activate();
}

bool SchemeListPanel::readOnly() const
{
    return schemesReadOnly(m_settings, m_schemes);
}

void SchemeListPanel::showLoadedList()
{
    showSchemes();
    // Made after the schemes were loaded: the scheme the load made active is the one selected.
    if (m_schemes.loadedPosition() >= 1 && m_schemes.loadedPosition() <= m_schemes.count()) {
        m_selectActiveNext = false;
        select(m_schemes.loadedPosition() - 1);
    }
}

void SchemeListPanel::showSchemes()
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
        select(qMin(row, m_schemes.count() - 1));
    else
        Q_EMIT schemeCleared();
    updateEditing();
}

void SchemeListPanel::onSchemeActivated()
{
    // The arrows and "play in order" change the active scheme, never the selection here.
    if (!m_selectActiveNext)
        return;
    m_selectActiveNext = false;
    if (m_schemes.activePosition() >= 1)
        select(m_schemes.activePosition() - 1);
}

void SchemeListPanel::select(int row)
{
    {
        const QSignalBlocker blocker(m_schemeList);
        m_schemeList->setCurrentRow(row);
    }
    onSchemeSelected();
}

void SchemeListPanel::onSchemeSelected()
{
    const int row = m_schemeList->currentRow();
    if (row < 0)
        return;
    // The move is never offered past either end.
    m_moveUpAction->setEnabled(row > 0);
    m_moveDownAction->setEnabled(row < m_schemeList->count() - 1);
    Q_EMIT schemeSelected(m_schemeList->item(row)->text());
}

void SchemeListPanel::updateEditing()
{
    const bool server = readOnly();
    const bool hasSchemes = m_schemes.count() > 0;
    Q_EMIT editingUpdated(hasSchemes && m_schemeList->currentRow() >= 0, server);
    for (QWidget *control : {static_cast<QWidget *>(m_schemeNameEdit), static_cast<QWidget *>(m_addSchemeButton)})
        control->setEnabled(!server);
    m_deleteAction->setEnabled(!server);
    if (server) {
        m_moveUpAction->setEnabled(false);
        m_moveDownAction->setEnabled(false);
    }
}

void SchemeListPanel::onAddClicked()
{
    if (readOnly())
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

void SchemeListPanel::onDeleteTriggered()
{
    const int row = m_schemeList->currentRow();
    if (row < 0 || readOnly())
        return;
    const QString name = m_schemeList->item(row)->text();
    // The name in quotes: a name is any text, and unquoted it ran on into the question.
    m_confirm.ask(QStringLiteral("Вы действительно хотите удалить схему звонков\r\n«") + name + QStringLiteral("»?"),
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

void SchemeListPanel::onMoveTriggered(int step)
{
    const int row = m_schemeList->currentRow();
    const int target = row + step;
    if (row < 0 || target < 0 || target >= m_schemes.count() || readOnly())
        return;
    m_pendingRow = target;
    const SchemeList::Outcome outcome = m_schemes.move(row, step);
    m_pendingRow = -1;
    if (outcome.change == SchemeList::Change::Failed)
        Q_EMIT userMessage(outcome.message, MessageKind::Info);
    updateEditing();
}

} // namespace kk
