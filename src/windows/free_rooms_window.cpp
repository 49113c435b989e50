// The free rooms window with its blue header and bold lesson numbers.
#include "windows/free_rooms_window.h"

#include "timetable/free_rooms.h"
#include "windows/plain_text.h"
#include "windows/screen_room.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kk {

namespace {

class BlueHeader : public QHeaderView
{
public:
    BlueHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    void paintSection(QPainter *painter, const QRect &rect, int section) const override
    {
        painter->save();
        painter->fillRect(rect, QColor::fromRgba(0xFF0061B0));
        painter->setPen(QPen(Qt::white, 1));
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        painter->drawLine(rect.topRight(), rect.bottomRight());
        QFont f = font();
        f.setPixelSize(12);
        painter->setFont(f);
        painter->drawText(rect.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          model()->headerData(section, Qt::Horizontal).toString());
        painter->restore();
    }
};

class LessonNumberDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QRect r = option.rect.adjusted(1, 0, 0, -1).adjusted(1, 2, -1, -2);
        painter->save();
        painter->fillRect(r, Qt::white);
        QFont f(QStringLiteral("Times New Roman"));
        f.setBold(true);
        f.setPixelSize(12);
        painter->setFont(f);
        painter->setPen(Qt::black);
        painter->setClipRect(r);  // a number too wide is cut off, never wrapped
        painter->drawText(r, Qt::AlignCenter | Qt::TextSingleLine, index.data().toString());
        painter->restore();
    }
};

} // namespace

FreeRoomsWindow::FreeRoomsWindow(QWidget *parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("freeRoomsWindow"));
    setWindowTitle(QStringLiteral("Свободные кабинеты"));
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(846, 245);

    m_table = new QTableWidget(0, 2, this);
    m_table->setObjectName(QStringLiteral("freeRoomsTable"));
    m_table->setHorizontalHeader(new BlueHeader(m_table));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Урок"), QStringLiteral("Кабинеты")});
    m_table->verticalHeader()->hide();
    m_table->setShowGrid(true);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setItemDelegateForColumn(0, new LessonNumberDelegate(m_table));
    m_table->setColumnWidth(0, kLessonColumnWidth);
    m_table->setColumnWidth(1, 781);
    m_table->setWordWrap(false);
    // The table fills the window to its edges.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);
    keepColumnsInside();
}

void FreeRoomsWindow::setFreeRooms(const QStringList &perLesson)
{
    m_table->setRowCount(int(perLesson.size()));
    for (int row = 0; row < perLesson.size(); ++row) {
        auto *number = new QTableWidgetItem(QString::number(row + 1));
        number->setTextAlignment(Qt::AlignCenter);
        m_table->setItem(row, 0, number);
        auto *rooms = new QTableWidgetItem(perLesson[row]);
        rooms->setToolTip(plainToolTip(perLesson[row]));  // the rooms' names come from the server
        m_table->setItem(row, 1, rooms);
    }
    // At least the planned five pixels a character; wider where the font's letters need it, with
    // the cell's text margins on both sides.
    const QFontMetrics metrics(m_table->font());
    const int textMargin = m_table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_table) + 1;
    int widest = 0;
    for (const QString &text : perLesson)
        widest = std::max(widest, metrics.horizontalAdvance(text));
    const int roomsWidth = std::max(freeRoomsColumnWidth(perLesson), widest + 2 * textMargin + 2);
    m_table->setColumnWidth(0, kLessonColumnWidth);
    m_table->setColumnWidth(1, roomsWidth);
    keepColumnsInside();
    layout()->activate();
    resize(QSize(kLessonColumnWidth + roomsWidth + 53, height()).boundedTo(screenRoom(this)).expandedTo(minimumSize()));
}

void FreeRoomsWindow::keepColumnsInside()
{
    // Both columns and the scroll bar beside them at the window's least size, and the header
    // with a lesson under it; a list wider than the screen scrolls sideways instead.
    const int bar = m_table->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_table);
    const int frame = 2 * m_table->frameWidth();
    const QSize columns(m_table->horizontalHeader()->length() + frame + bar,
                        m_table->horizontalHeader()->sizeHint().height() + m_table->verticalHeader()->defaultSectionSize()
                            + frame + bar);
    m_table->setMinimumSize(columns.boundedTo(screenRoom(this)));
}

int FreeRoomsWindow::lessonRows() const
{
    return m_table->rowCount();
}

QString FreeRoomsWindow::lessonText(int row) const
{
    return m_table->item(row, 0) ? m_table->item(row, 0)->text() : QString();
}

QString FreeRoomsWindow::roomsText(int row) const
{
    return m_table->item(row, 1) ? m_table->item(row, 1)->text() : QString();
}

int FreeRoomsWindow::roomsColumnWidth() const
{
    return m_table->columnWidth(1);
}

void FreeRoomsWindow::closeEvent(QCloseEvent *event)
{
    // The timetable window only ever hides this one, so a close comes from the user.
    Q_EMIT closedByUser();
    QWidget::closeEvent(event);
}

} // namespace kk
