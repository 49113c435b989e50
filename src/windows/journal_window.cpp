// The ring journal window's widgets and their wiring.
#include "windows/journal_window.h"

#include "bells/bell_clock.h"
#include "desktop/html_clipboard.h"
#include "windows/clipboard.h"
#include "windows/plain_text.h"
#include "windows/screen_room.h"

#include <QClipboard>
#include <QDateEdit>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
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
    // The time, what was due and the outcome are never cut; a long file name may be, at the
    // window's edge, with its tool tip whole.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    m_table->setTextElideMode(Qt::ElideMiddle);
    m_empty = new QLabel(QStringLiteral("За этот день записей нет"), this);
    m_empty->setObjectName(QStringLiteral("journalEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_empty, 1);
    m_empty->hide();

    connect(m_date, &QDateEdit::dateChanged, this, &JournalWindow::dayWanted);
    connect(copyButton, &QPushButton::clicked, this, &JournalWindow::copy);
}

void JournalWindow::showDay(QDate date, const QList<JournalEntry> &entries, qint64 offsetSecs)
{
    {
        const QSignalBlocker quiet(m_date);
        m_date->setDate(date);
    }
    // In the order things happened, not the order they were settled and written.
    m_entries = inTimeOrder(entries, offsetSecs);
    m_table->setRowCount(0);
    m_table->setRowCount(static_cast<int>(m_entries.size()));
    for (int row = 0; row < m_entries.size(); ++row) {
        const JournalEntry &e = m_entries[row];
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
    m_table->setVisible(!m_entries.isEmpty());
    m_empty->setVisible(m_entries.isEmpty());
    keepColumnsInside();
    if (!isVisible())
        fitToColumns();
}

int JournalWindow::wholeColumnsWidth() const
{
    // As the header sizes them to their contents.
    const QAbstractItemView *view = m_table;
    int whole = 0;
    for (int column = 0; column < 3; ++column)
        whole += std::max(m_table->horizontalHeader()->sectionSizeHint(column), view->sizeHintForColumn(column));
    return whole;
}

void JournalWindow::keepColumnsInside()
{
    // At the window's least size the time, what was due and the outcome are whole and the file
    // column keeps its header, beside the scroll bar, with the header and one row to read;
    // a screen too narrow for that gets a table that scrolls sideways.
    const int bar = m_table->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_table);
    const int frame = 2 * m_table->frameWidth();
    const QSize row(wholeColumnsWidth() + m_table->horizontalHeader()->sectionSizeHint(3) + frame + bar,
                    m_table->horizontalHeader()->sizeHint().height() + m_table->verticalHeader()->defaultSectionSize()
                        + frame + bar);
    const QMargins margins = layout()->contentsMargins();
    m_table->setMinimumSize(row.boundedTo(screenRoom(this).shrunkBy(margins)));
}

void JournalWindow::fitToColumns()
{
    // The time, what was due and the outcome are sized to their texts and never cut; the file
    // column, which takes the rest, wants its longest name and may be cut to its header.
    m_table->resizeColumnsToContents();
    const int whole = wholeColumnsWidth();
    const QFontMetrics metrics(m_table->font());
    const int fileHeader = m_table->horizontalHeader()->sectionSizeHint(3);
    const int padding = 4 * (m_table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    int file = fileHeader;
    for (const JournalEntry &e : std::as_const(m_entries))
        file = std::max(file, metrics.horizontalAdvance(e.file) + padding);
    const QMargins margins = layout()->contentsMargins();
    const int around = 2 * m_table->frameWidth() + m_table->verticalScrollBar()->sizeHint().width() + margins.left()
                       + margins.right();
    const int rowsHeight = m_table->horizontalHeader()->sizeHint().height()
                           + m_table->verticalHeader()->defaultSectionSize() * std::max(10, std::min(m_table->rowCount(), 20));
    QSize wanted(whole + file + around, rowsHeight + 2 * m_table->frameWidth() + m_date->sizeHint().height()
                                            + layout()->spacing() + margins.top() + margins.bottom());
    // A window frame around it, and never past the screen it opens on; a long file name is cut
    // first, and on a screen too narrow for the whole texts the table scrolls sideways.
    layout()->activate();
    resize(wanted.boundedTo(screenRoom(this)).expandedTo(minimumSize()));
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
    // Office programs and browsers paste the table with its grid; a chat or a text editor takes
    // the plain text, one line a row with tabs between the columns.
    const QString html = journalTableHtml(date(), m_entries);
    const QByteArray record = htmlClipboardBlock(html);
    if (record.isEmpty()) {
        Q_EMIT userMessage(QStringLiteral("Таблица слишком велика для буфера обмена"), MessageKind::Info);
        return;
    }
    auto *copied = new QMimeData;
    copied->setData(QString::fromLatin1(kHtmlRecordMimeType), record);
    copied->setData(QStringLiteral("text/html"), html.toUtf8());
    copied->setText(journalTableText(date(), m_entries));
    QGuiApplication::clipboard()->setMimeData(copied);
}

} // namespace kk
