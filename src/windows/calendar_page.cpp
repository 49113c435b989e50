// The calendar page's widgets and their wiring to the SchoolCalendar.
#include "windows/calendar_page.h"

#include "bells/bell_clock.h"
#include "schemes/day_planner.h"
#include "schemes/school_calendar.h"
#include "windows/eliding_combo_box.h"
#include "windows/plain_text.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kk {

namespace {

QString dateText(QDate date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

// One line a lesson, from its bell to the next: ten lessons fit where twenty bells would not.
QStringList lessonLines(const QList<DayBoundary> &bells)
{
    QStringList lines;
    for (qsizetype i = 0; i < bells.size(); ++i) {
        if (bells[i].ring != RingKind::Begin)
            continue;
        const QString end = i + 1 < bells.size() ? clockText(bells[i + 1].secs) : QString();
        lines << QStringLiteral("%1 урок: %2 – %3").arg(bells[i].lesson).arg(clockText(bells[i].secs), end);
    }
    return lines;
}

QDateEdit *dateField(const QString &name, QWidget *parent)
{
    auto *edit = new QDateEdit(parent);
    edit->setObjectName(name);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return edit;
}

enum Column { DatesColumn, WhatColumn };

} // namespace

QString calendarEntryDates(const CalendarEntry &e)
{
    QString text = dateText(e.first);
    if (e.last != e.first)
        text += QStringLiteral(" – ") + dateText(e.last);
    return text;
}

QString calendarEntryWhat(const CalendarEntry &e)
{
    QString text;
    switch (e.kind) {
    case CalendarKind::NoBells:
        text = QStringLiteral("нет звонков");
        if (!e.note.isEmpty())
            text += QStringLiteral(" (") + e.note + u')';
        break;
    case CalendarKind::AsWeekday:
        text = QStringLiteral("как ") + calendarWeekdayName(e.weekday);
        break;
    case CalendarKind::Scheme:
        text = QStringLiteral("по схеме «") + e.scheme + QStringLiteral("»");
        break;
    }
    if (e.district)
        text += QStringLiteral(" — с сервера");
    return text;
}

QString calendarEntryText(const CalendarEntry &e)
{
    return calendarEntryDates(e) + QStringLiteral(": ") + calendarEntryWhat(e);
}

CalendarPage::CalendarPage(SchoolCalendar &calendar, const DayPlanner &planner, TableOf tableOf, QWidget *parent)
    : QWidget(parent), m_calendar(calendar), m_planner(planner), m_tableOf(std::move(tableOf))
{
    setObjectName(QStringLiteral("calendarPage"));

    m_table = new QTableWidget(0, 2, this);
    m_table->setObjectName(QStringLiteral("calendarEntries"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Дата"), QStringLiteral("Что")});
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One line a row: a long note is shortened with «…» (whole in its tool tip), never wrapped
    // into a row too low for it.
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    // The dates take what they need, «Что» the rest: however long a note or a scheme's name, the
    // date column stays where it is.
    QHeaderView *header = m_table->horizontalHeader();
    header->setSectionResizeMode(DatesColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(WhatColumn, QHeaderView::Stretch);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Room for a range and the district's holiday with a short note side by side at the page's
    // least size: each cell's text, its margins either side, the scroll bar and the frame.
    const int cellMargins = 2 * (m_table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_table) + 1);
    m_table->setMinimumWidth(m_table->fontMetrics().horizontalAdvance(QStringLiteral("28.12.2026 – 11.01.2027")) + cellMargins
                             + m_table->fontMetrics().horizontalAdvance(QStringLiteral("нет звонков (Зимние каникулы) — с сервера"))
                             + cellMargins + m_table->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_table)
                             + 2 * m_table->frameWidth());
    m_remove = new QPushButton(QIcon::fromTheme(QStringLiteral("list-remove"), style()->standardIcon(QStyle::SP_TrashIcon)),
                               QStringLiteral("Удалить"), this);
    m_remove->setObjectName(QStringLiteral("calendarRemove"));
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Дни, когда звонки идут не как обычно:"), this));
    left->addWidget(m_table, 1);
    left->addWidget(m_remove, 0, Qt::AlignLeft);

    auto *form = new QGroupBox(QStringLiteral("Новая запись"), this);
    m_first = dateField(QStringLiteral("calendarFirst"), form);
    m_last = dateField(QStringLiteral("calendarLast"), form);
    m_kind = new QComboBox(form);
    m_kind->setObjectName(QStringLiteral("calendarKind"));
    m_kind->addItems({QStringLiteral("Нет звонков"), QStringLiteral("Как другой день недели"), QStringLiteral("По схеме")});
    m_weekday = new QComboBox(form);
    m_weekday->setObjectName(QStringLiteral("calendarWeekday"));
    for (int day = 1; day <= 7; ++day)
        m_weekday->addItem(weekdayName(day), day);
    // A long scheme name is shortened in the field, not widening the form over the entries.
    m_scheme = new ElidingComboBox(form);
    m_scheme->setObjectName(QStringLiteral("calendarScheme"));
    m_note = new QLineEdit(form);
    m_note->setObjectName(QStringLiteral("calendarNote"));
    m_note->setPlaceholderText(QStringLiteral("Например: Каникулы"));
    m_note->setMaxLength(100);
    auto *add = new QPushButton(QIcon::fromTheme(QStringLiteral("list-add"), style()->standardIcon(QStyle::SP_DialogApplyButton)),
                                QStringLiteral("Добавить"), form);
    add->setObjectName(QStringLiteral("calendarAdd"));
    auto *fields = new QFormLayout(form);
    fields->addRow(QStringLiteral("С"), m_first);
    fields->addRow(QStringLiteral("По"), m_last);
    fields->addRow(QStringLiteral("Что"), m_kind);
    fields->addRow(QStringLiteral("День недели"), m_weekday);
    fields->addRow(QStringLiteral("Схема"), m_scheme);
    fields->addRow(QStringLiteral("Заметка"), m_note);
    fields->addRow(add);

    auto *preview = new QGroupBox(QStringLiteral("Звонки на день"), this);
    m_previewDate = dateField(QStringLiteral("calendarPreviewDate"), preview);
    m_why = new QLabel(preview);
    m_why->setObjectName(QStringLiteral("calendarPreviewWhy"));
    m_why->setWordWrap(true);
    // The why quotes a calendar note or a scheme name, both read from a file.
    m_why->setTextFormat(Qt::PlainText);
    // A wrapped label's height is no part of the window's least size: room for the date and its
    // reason on two lines is kept, so that they never take the bells' room.
    m_why->setMinimumHeight(2 * m_why->fontMetrics().lineSpacing());
    // A line a lesson, never wrapped: the label's least size holds the whole day.
    m_bells = new QLabel(preview);
    m_bells->setObjectName(QStringLiteral("calendarPreviewBells"));
    m_bells->setTextFormat(Qt::PlainText);
    m_bells->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *previewLayout = new QVBoxLayout(preview);
    previewLayout->addWidget(m_previewDate, 0, Qt::AlignLeft);
    previewLayout->addWidget(m_why);
    previewLayout->addWidget(m_bells, 1);

    auto *right = new QVBoxLayout;
    right->addWidget(form);
    right->addWidget(preview, 1);
    auto *layout = new QHBoxLayout(this);
    // The entries get the larger share: a range with its note is the longest text of the page.
    layout->addLayout(left, 3);
    layout->addLayout(right, 2);

    connect(&m_calendar, &SchoolCalendar::changed, this, [this] {
        showEntries();
        showPreview();
    });
    connect(m_table, &QTableWidget::currentCellChanged, this, [this](int row) {
        const qsizetype entry = entryAt(row);
        m_remove->setEnabled(entry >= 0 && !m_calendar.entries()[entry].district);
    });
    connect(m_kind, &QComboBox::currentIndexChanged, this, &CalendarPage::showKindFields);
    connect(m_first, &QDateEdit::dateChanged, this, [this](QDate date) {
        if (m_last->date() < date)
            m_last->setDate(date);
    });
    connect(add, &QPushButton::clicked, this, &CalendarPage::addEntry);
    connect(m_remove, &QPushButton::clicked, this, &CalendarPage::removeEntry);
    connect(m_previewDate, &QDateEdit::dateChanged, this, &CalendarPage::showPreview);

    showKindFields();
    showEntries();
}

void CalendarPage::setSchemes(const QStringList &names, const QString &active, bool lessonZero)
{
    m_schemes = names;
    m_active = active;
    m_lessonZero = lessonZero;
    m_scheme->clear();
    m_scheme->addItems(names);
    showPreview();
}

void CalendarPage::setPreviewDate(QDate date)
{
    m_previewDate->setDate(date);
    m_first->setDate(date);
    m_last->setDate(date);
    showPreview();
}

qsizetype CalendarPage::entryAt(int row) const
{
    if (row < 0 || row >= m_shownOrder.size())
        return -1;
    return m_shownOrder[row];
}

void CalendarPage::showEntries()
{
    const QList<CalendarEntry> &entries = m_calendar.entries();
    m_shownOrder = inDateOrder(entries);
    m_table->clearContents();
    m_table->setRowCount(static_cast<int>(m_shownOrder.size()));
    for (int row = 0; row < m_shownOrder.size(); ++row) {
        const CalendarEntry &e = entries[m_shownOrder[row]];
        // A note or a scheme name from kalendar.ini: the whole entry in the tool tip, as text.
        const QString whole = plainToolTip(calendarEntryText(e));
        const std::pair<Column, QString> cells[] = {{DatesColumn, calendarEntryDates(e)}, {WhatColumn, calendarEntryWhat(e)}};
        for (const auto &[column, text] : cells) {
            auto *item = new QTableWidgetItem(text);
            item->setToolTip(whole);
            if (e.district) {
                // Italic, not greyed: the district's entries are read-only but must stay readable.
                QFont font = m_table->font();
                font.setItalic(true);
                item->setFont(font);
            }
            m_table->setItem(row, column, item);
        }
    }
    m_table->setCurrentCell(-1, -1);
    m_remove->setEnabled(false);
}

void CalendarPage::showKindFields()
{
    const auto kind = static_cast<CalendarKind>(m_kind->currentIndex());
    auto *fields = static_cast<QFormLayout *>(m_weekday->parentWidget()->layout());
    fields->setRowVisible(m_weekday, kind == CalendarKind::AsWeekday);
    fields->setRowVisible(m_scheme, kind == CalendarKind::Scheme);
    fields->setRowVisible(m_note, kind == CalendarKind::NoBells);
}

void CalendarPage::showPreview()
{
    const PlannedDay day = m_planner.plan(m_previewDate->date(), m_active);
    const DayPlan &plan = day.plan;
    m_why->setText(describeDay(plan));
    QStringList bells;
    if (plan.rings() && !plan.scheme.isEmpty()) {
        const std::optional<ClockTable> table = day.table ? day.table : m_tableOf ? m_tableOf(plan.scheme) : std::nullopt;
        if (table)
            bells = lessonLines(dayBoundaries(*table, plan.weekday, m_lessonZero));
    }
    m_bells->setText(plan.rings() && bells.isEmpty() ? QStringLiteral("В этот день уроков нет") : bells.join(u'\n'));
}

void CalendarPage::addEntry()
{
    CalendarEntry entry;
    entry.first = m_first->date();
    entry.last = m_last->date();
    entry.kind = static_cast<CalendarKind>(m_kind->currentIndex());
    entry.weekday = m_weekday->currentData().toInt();
    entry.scheme = m_scheme->currentText();
    entry.note = m_note->text().trimmed();
    QString error;
    if (!m_calendar.add(entry, &error))
        Q_EMIT userMessage(error, MessageKind::Info);
    else
        m_note->clear();
}

void CalendarPage::removeEntry()
{
    const qsizetype entry = entryAt(m_table->currentRow());
    QString error;
    if (entry >= 0 && !m_calendar.remove(static_cast<int>(entry), &error) && !error.isEmpty())
        Q_EMIT userMessage(error, MessageKind::Info);
}

void CalendarPage::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the page's window as its close box does.
    if (isWindow() && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

QStringList CalendarPage::entryTexts() const
{
    QStringList out;
    for (int row = 0; row < m_table->rowCount(); ++row)
        out << m_table->item(row, DatesColumn)->text() + QStringLiteral(": ") + m_table->item(row, WhatColumn)->text();
    return out;
}

QString CalendarPage::previewWhy() const
{
    return m_why->text();
}

QString CalendarPage::previewBells() const
{
    return m_bells->text();
}

} // namespace kk
