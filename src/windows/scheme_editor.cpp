// The scheme editor: a weekday of the selected scheme as a grid of boxes under their headings, the
// day buttons, the copy of a day and the save, all laid out by layouts.
#include "windows/scheme_editor.h"

#include "windows/theme_icon.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace kk {

namespace {

// Both name tables are read at day - 1 for days 1 to 7, so they need seven entries each, Monday
// first. They hold UTF-8 bytes and go through QString::fromUtf8 before display.
const char *const kDayShortNames[] = {"пн", "вт", "ср", "чт", "пт", "сб", "вс"};
const char *const kDayMenuNames[] = {"понедельник", "вторник", "среда", "четверг", "пятница", "суббота", "воскресенье"};

// The grid's columns: the lesson number, then the six boxes of a lesson.
constexpr int kNumberColumn = 0;
// Counting from ColStartHour keeps column 0 free for the lesson number: ColStartHour lands in grid
// column 1 and the field after it in column 2.
int gridColumn(int field)
{
    return field - ColStartHour + 1;
}

// Bottom alignment puts a heading that spans both heading rows level with the lower row, right
// above its boxes.
QLabel *heading(QWidget *parent, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    return label;
}

} // namespace

SchemeEditor::SchemeEditor(QWidget *parent) : QGroupBox(QStringLiteral("Время"), parent)
{
    setObjectName(QStringLiteral("editorArea"));
    setAlignment(Qt::AlignHCenter);
    m_fields.fill(kBlankItem);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buildGrid());
    layout->addLayout(buildDays());
    buildButtons(layout);
    layout->addStretch(1);
    // Comes last because it reaches into the boxes and day buttons built above. It also indexes by
    // m_day, which must already be 1 to 7 here.
    showPage(blankPage());
}

// Grid rows 0 and 1 hold the headings, so lesson n sits in grid row n + 1. The layout is returned
// without a parent and the constructor's addLayout takes it over; the widgets belong to the editor
// from the start.
QGridLayout *SchemeEditor::buildGrid()
{
    auto *grid = new QGridLayout;
    // One table, so half the style's spacing between its boxes: at the full spacing its twelve rows
    // would push the settings window past a 768-pixel screen.
    // (A style that spaces by pairs of controls says -1 here; it keeps its own.)
    if (const int across = style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, this); across > 0)
        grid->setHorizontalSpacing(across / 2);
    if (const int down = style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, this); down > 0)
        grid->setVerticalSpacing(down / 2);
    // Above the lesson numbers, where the headings leave room.
    m_copyTableButton = new QToolButton(this);
    m_copyTableButton->setObjectName(QStringLiteral("copyTableButton"));
    // A tool button shows only its icon by default, so this text appears just when the icon is
    // null.
    m_copyTableButton->setText(QStringLiteral("▤"));
    m_copyTableButton->setIcon(themeIcon(QStringLiteral("edit-copy")));
    m_copyTableButton->setToolTip(QStringLiteral("Копировать в буфер обмена"));
    connect(m_copyTableButton, &QToolButton::clicked, this, &SchemeEditor::copyTableClicked);
    grid->addWidget(m_copyTableButton, 0, kNumberColumn, 2, 1, Qt::AlignLeft | Qt::AlignTop);

    // Start and end each cover an hour and a minute column, with a second heading row beneath.
    // Length and break have one column each, so their headings span both rows instead.
    grid->addWidget(heading(this, QStringLiteral("Начало")), 0, gridColumn(ColStartHour), 1, 2);
    grid->addWidget(heading(this, QStringLiteral("Окончание")), 0, gridColumn(ColEndHour), 1, 2);
    grid->addWidget(heading(this, QStringLiteral("Длит.")), 0, gridColumn(ColLength), 2, 1);
    grid->addWidget(heading(this, QStringLiteral("Перемена")), 0, gridColumn(ColBreak), 2, 1);
    for (int column : {ColStartHour, ColEndHour}) {
        grid->addWidget(heading(this, QStringLiteral("час.")), 1, gridColumn(column));
        // column + 1 relies on each minute field following its hour field directly.
        grid->addWidget(heading(this, QStringLiteral("мин.")), 1, gridColumn(column + 1));
    }

    for (int row = 1; row <= kLessonRows; ++row) {
        auto *number = new QLabel(QString::number(row), this);
        number->setObjectName(QStringLiteral("lessonNumberLabel%1").arg(row));
        number->setAlignment(Qt::AlignCenter);
        grid->addWidget(number, row + 1, kNumberColumn);
        m_numberLabels[static_cast<size_t>(row - 1)] = number;
        for (int column = ColStartHour; column <= ColBreak; ++column) {
            auto *combo = new QComboBox(this);
            combo->setObjectName(QStringLiteral("schemeBox%1_%2").arg(row).arg(column));
            // Filled before the signal is connected: the first item added to an empty combo box
            // moves its index to 0 and emits currentIndexChanged, which would run onBoxChanged
            // while later boxes do not exist yet.
            combo->addItems(gridItems(column));
            grid->addWidget(combo, row + 1, gridColumn(column));
            // Row and column both count from 1, so row 1, column 1 is stored at index 0.
            m_boxes[static_cast<size_t>((row - 1) * kFieldsPerDay + column - 1)] = combo;
            // Only the user's changes arrive here: the editor's own are made with signals blocked.
            connect(combo, &QComboBox::currentIndexChanged, this, &SchemeEditor::onBoxChanged);
        }
    }
    return grid;
}

QHBoxLayout *SchemeEditor::buildDays()
{
    auto *days = new QHBoxLayout;
    for (int day = 1; day <= 7; ++day) {
        // Radio buttons with the same parent exclude one another, so checking one day clears the
        // day before it without further code.
        auto *button = new QRadioButton(this);
        button->setObjectName(QStringLiteral("dayButton%1").arg(day));
        auto *label = new QLabel(QString::fromUtf8(kDayShortNames[day - 1]), this);
        label->setBuddy(button);
        auto *pair = new QVBoxLayout;
        pair->setSpacing(0);
        pair->addWidget(button, 0, Qt::AlignHCenter);
        pair->addWidget(label, 0, Qt::AlignHCenter);
        days->addLayout(pair);
        m_dayButtons[static_cast<size_t>(day - 1)] = button;
        // clicked comes from the user and not from setChecked, so showPage can check a button
        // without starting a day change.
        connect(button, &QRadioButton::clicked, this, [this, day] { onDayClicked(day); });
    }

    m_copyDayMenu = new QMenu(this);
    m_copyDayMenu->setObjectName(QStringLiteral("copyDayMenu"));
    for (int day = 1; day <= 7; ++day) {
        QAction *action = m_copyDayMenu->addAction(QString::fromUtf8(kDayMenuNames[day - 1]));
        action->setObjectName(QStringLiteral("copyFromDay%1").arg(day));
        connect(action, &QAction::triggered, this, [this, day] { copyFromDay(day); });
    }
    m_copyDayButton = new QToolButton(this);
    m_copyDayButton->setObjectName(QStringLiteral("copyDayButton"));
    m_copyDayButton->setText(QStringLiteral("Копия"));
    m_copyDayButton->setIcon(themeIcon(QStringLiteral("edit-copy")));
    m_copyDayButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_copyDayButton->setToolTip(QStringLiteral("Копировать звонки другого дня недели"));
    // The menu opens above the button, over the grid it changes.
    connect(m_copyDayButton, &QToolButton::clicked, this, [this] {
        // The menu's top left corner goes its own height above the button: a menu 180 pixels high
        // opens at y = -180, its lower edge on the button's top.
        m_copyDayMenu->popup(m_copyDayButton->mapToGlobal(QPoint(0, -m_copyDayMenu->sizeHint().height())));
    });
    days->addWidget(m_copyDayButton, 0, Qt::AlignVCenter);
    return days;
}

void SchemeEditor::buildButtons(QVBoxLayout *layout)
{
    m_saveButton = new QPushButton(QStringLiteral("Сохранить"), this);
    m_saveButton->setObjectName(QStringLiteral("saveSchemeButton"));
    m_saveButton->setIcon(themeIcon(QStringLiteral("document-save"), QStyle::SP_DialogSaveButton));
    connect(m_saveButton, &QPushButton::clicked, this, &SchemeEditor::saveClicked);
    layout->addWidget(m_saveButton, 0, Qt::AlignHCenter);
}

DayPage SchemeEditor::shownPage() const
{
    DayPage page;
    for (int row = 1; row <= kLessonRows; ++row)
        for (int column = ColStartHour; column <= ColBreak; ++column)
            page(row, column) = box(row, column)->currentText();
    return page;
}

// Fills the boxes and checks the button of m_day, leaving m_fields alone. A text that its box does
// not list leaves that box as it was, so callers give pages whose gaps are already blank.
void SchemeEditor::showPage(const DayPage &page)
{
    for (int row = 1; row <= kLessonRows; ++row) {
        for (int column = ColStartHour; column <= ColBreak; ++column) {
            QComboBox *combo = box(row, column);
            const int index = combo->findText(page(row, column));
            if (index >= 0) {
                // onBoxChanged itself calls showPage; without the blocker each box set here would
                // start another recompute from a half-filled grid.
                const QSignalBlocker blocker(combo);
                combo->setCurrentIndex(index);
            }
        }
    }
    const QSignalBlocker blocker(m_dayButtons[static_cast<size_t>(m_day - 1)]);
    m_dayButtons[static_cast<size_t>(m_day - 1)]->setChecked(true);
}

// Replaces all seven days, so edits not yet taken through editedScheme are gone. The selected day
// stays.
void SchemeEditor::showScheme(const SchemeFields &fields)
{
    m_fields = fields;
    // A field no box item matches shows blank: never a time left over from the page shown before.
    showPage(pageOfDay(m_fields, m_day, blankPage()));
}

void SchemeEditor::clearScheme()
{
    m_fields.fill(QString());
    showPage(blankPage());
}

// m_fields lacks the latest edits of the day on screen, which live only in the boxes until another
// day is clicked. They are merged into a copy here, so asking for the scheme changes nothing in
// the editor.
SchemeFields SchemeEditor::editedScheme() const
{
    SchemeFields fields = m_fields;
    storePage(fields, m_day, shownPage());
    return fields;
}

// Does not keep what is in the boxes: a caller that wants the old day's edits must store them
// first, as onDayClicked does. The range check protects the m_day - 1 index in showPage.
void SchemeEditor::showDay(int day)
{
    if (day < 1 || day > 7)
        return;
    m_day = day;
    showPage(pageOfDay(m_fields, m_day, blankPage()));
}

// The store must come first, while m_day still names the old day and the boxes still hold its
// page; showDay changes both.
void SchemeEditor::onDayClicked(int day)
{
    // The grid's changes stay with their day until the save writes them all.
    storePage(m_fields, m_day, shownPage());
    showDay(day);
}

// Overwrites the shown day with the chosen one: with m_day at 3, choosing Monday copies day 1 over
// day 3, and edits still in the boxes are dropped. The recomputed page goes to the boxes only and
// reaches m_fields at the next day click.
void SchemeEditor::copyFromDay(int day)
{
    copyDay(m_fields, day, m_day);
    // The copied page is worked out again from its first start, lengths and breaks.
    DayPage page = pageOfDay(m_fields, m_day, blankPage());
    recomputePage(page);
    showPage(page);
}

// One change can move the times of other lessons, so the whole page is read, recomputed and shown
// again. m_fields is not touched.
void SchemeEditor::onBoxChanged()
{
    DayPage page = shownPage();
    recomputePage(page);
    showPage(page);
}

// Only the labels change; rows and stored fields go on counting from 1.
void SchemeEditor::renumber(bool lessonZero)
{
    for (int row = 1; row <= kLessonRows; ++row)
        m_numberLabels[static_cast<size_t>(row - 1)]->setText(lessonNumberText(row, lessonZero));
}

void SchemeEditor::setEditable(bool editable, bool serverMode)
{
    for (int row = 1; row <= kLessonRows; ++row) {
        for (int column = ColStartHour; column <= ColBreak; ++column) {
            // Ends, and starts after the first lesson, are results of recomputePage and stay
            // locked. When editing is allowed, row 1 has its start hour, start minute, length and
            // break open, and later rows only length and break.
            const bool derived = column == ColEndHour || column == ColEndMinute
                || (row > 1 && (column == ColStartHour || column == ColStartMinute));
            box(row, column)->setEnabled(editable && !serverMode && !derived);
        }
    }
    // Kept because setReducedButtons needs it: both methods apply the same visibility rule to the
    // copy button, so they may be called in either order.
    m_serverMode = serverMode;
    m_saveButton->setEnabled(!serverMode);
    m_copyDayButton->setEnabled(!serverMode);
    m_copyDayButton->setVisible(!serverMode && !m_reducedButtons);
}

// Hides the buttons without touching whether they are enabled. In server mode with full buttons,
// the save button is visible but disabled, while the copy button is hidden.
void SchemeEditor::setReducedButtons(bool reduced)
{
    m_reducedButtons = reduced;
    m_saveButton->setVisible(!reduced);
    m_copyDayButton->setVisible(!reduced && !m_serverMode);
}

} // namespace kk
