// The ring journal window's widgets and their wiring.
#include "windows/journal_window.h"

#include "bells/bell_clock.h"
#include "windows/clipboard.h"
#include "windows/plain_text.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kk {

namespace {

const QColor kMissBackground(0xfd, 0xe2, 0xe2);

} // namespace

JournalWindow::JournalWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("journalWindow"));
    setWindowTitle(QStringLiteral("Журнал звонков"));

    m_date = new QDateEdit(this);
    m_date->setObjectName(QStringLiteral("journalDate"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    auto *copyButton = new QPushButton(QStringLiteral("Копировать"), this);
    copyButton->setObjectName(QStringLiteral("journalCopy"));
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("День:"), this));
    top->addWidget(m_date);
    top->addStretch(1);
    top->addWidget(copyButton);

    m_table = new QTableWidget(0, 4, this);
    m_table->setObjectName(QStringLiteral("journalTable"));
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("Время"), QStringLiteral("Что"), QStringLiteral("Итог"), QStringLiteral("Файл")});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setWordWrap(false);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_empty = new QLabel(QStringLiteral("За этот день записей нет"), this);
    m_empty->setObjectName(QStringLiteral("journalEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_empty, 1);
    m_empty->hide();
    resize(860, 420);

    connect(m_date, &QDateEdit::dateChanged, this, &JournalWindow::dayWanted);
    connect(copyButton, &QPushButton::clicked, this, &JournalWindow::copy);
}

void JournalWindow::showDay(QDate date, const QList<JournalEntry> &entries)
{
    {
        const QSignalBlocker quiet(m_date);
        m_date->setDate(date);
    }
    m_entries = entries;
    m_table->setRowCount(0);
    m_table->setRowCount(static_cast<int>(entries.size()));
    for (int row = 0; row < entries.size(); ++row) {
        const JournalEntry &e = entries[row];
        // The outcome before the file: a long file name may be cut at the window's edge, a reason not.
        const QString texts[] = {clockText(e.secs), describeDue(e), describeOutcome(e), e.file};
        for (int column = 0; column < 4; ++column) {
            auto *item = new QTableWidgetItem(texts[column]);
            // A long file name or reason is cut in the column; both are read from the journal file.
            item->setToolTip(plainToolTip(texts[column]));
            if (isMiss(e)) {
                item->setBackground(kMissBackground);
                item->setForeground(Qt::black);
                item->setData(Qt::UserRole, true);
            }
            m_table->setItem(row, column, item);
        }
    }
    m_table->resizeColumnsToContents();
    m_table->setVisible(!entries.isEmpty());
    m_empty->setVisible(entries.isEmpty());
}

QDate JournalWindow::date() const
{
    return m_date->date();
}

int JournalWindow::rows() const
{
    return m_table->rowCount();
}

QString JournalWindow::cellText(int row, int column) const
{
    const QTableWidgetItem *item = m_table->item(row, column);
    return item ? item->text() : QString();
}

bool JournalWindow::rowMarkedAsMiss(int row) const
{
    const QTableWidgetItem *item = m_table->item(row, 0);
    return item && item->data(Qt::UserRole).toBool();
}

void JournalWindow::copy()
{
    QString error;
    if (!copyHtmlToClipboard(journalTableHtml(date(), m_entries), &error))
        Q_EMIT userMessage(error, MessageKind::Info);
}

} // namespace kk
