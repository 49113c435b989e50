#include "windows/scheme_editor.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>

namespace kk {

namespace {

constexpr int kHeaderHeight = 42;
constexpr int kBoxWidth = 50;
constexpr int kBoxHeight = 22;
constexpr int kRowGap = 5;

int rowTop(int row)
{
    return kHeaderHeight + 20 + (row - 1) * (kBoxHeight + kRowGap);
}

QLabel *caption(QWidget *parent, const QString &text, int x, int y)
{
    auto *label = new QLabel(text, parent);
    label->move(x, y);
    return label;
}

const char *const kDayShortNames[] = {"пн", "вт", "ср", "чт", "пт", "сб", "вс"};
const char *const kDayMenuNames[] = {"понедельник", "вторник", "среда", "четверг", "пятница", "суббота", "воскресенье"};

} // namespace

SchemeEditor::SchemeEditor(QWidget *parent) : QGroupBox(QStringLiteral("Время"), parent)
{
    setObjectName(QStringLiteral("editorArea"));
    setFixedSize(409, 418);
    // The table copy button sits in the top-left corner, where a title would be.
    setAlignment(Qt::AlignHCenter);
    m_fields.fill(kBlankItem);
    buildGrid();
    buildButtons();
    showPage(blankPage());
}

void SchemeEditor::buildGrid()
{
    caption(this, QStringLiteral("Начало"), 64, 5 + 12);
    caption(this, QStringLiteral("Окончание"), 176, 5 + 12);
    caption(this, QStringLiteral("Длит."), 280, 5 + 12);
    caption(this, QStringLiteral("Перемена"), 328, 5 + 12);
    for (int x : {47, 167})
        caption(this, QStringLiteral("час."), x, 20 + 12);
    for (int x : {103, 223})
        caption(this, QStringLiteral("мин."), x, 20 + 12);

    for (int row = 1; row <= kLessonRows; ++row) {
        auto *number = new QLabel(QString::number(row), this);
        number->setObjectName(QStringLiteral("lessonNumberLabel%1").arg(row));
        number->setGeometry(8, rowTop(row) + 5, 20, kBoxHeight - 5);
        number->setAlignment(Qt::AlignCenter);
        m_numberLabels[static_cast<size_t>(row - 1)] = number;
        for (int column = ColStartHour; column <= ColBreak; ++column) {
            auto *combo = new QComboBox(this);
            combo->setObjectName(QStringLiteral("schemeBox%1_%2").arg(row).arg(column));
            combo->setGeometry(60 * column - 30, rowTop(row), kBoxWidth, kBoxHeight);
            combo->addItems(gridItems(column));
            m_boxes[static_cast<size_t>((row - 1) * kFieldsPerDay + column - 1)] = combo;
            // Only the user's changes arrive here: the editor's own are made with signals blocked.
            connect(combo, &QComboBox::currentIndexChanged, this, &SchemeEditor::onBoxChanged);
        }
    }

    const int dayTop = rowTop(kLessonRows) + 5 + 30;
    for (int day = 1; day <= 7; ++day) {
        const int x = 60 * ColStartHour - 30 + (day - 1) * 50;
        auto *button = new QRadioButton(this);
        button->setObjectName(QStringLiteral("dayButton%1").arg(day));
        button->setGeometry(x, dayTop, 20, 20);
        auto *label = new QLabel(QString::fromUtf8(kDayShortNames[day - 1]), this);
        label->move(x, dayTop + 17);
        m_dayButtons[static_cast<size_t>(day - 1)] = button;
        connect(button, &QRadioButton::clicked, this, [this, day] { onDayClicked(day); });
    }
}

void SchemeEditor::buildButtons()
{
    m_copyDayMenu = new QMenu(this);
    m_copyDayMenu->setObjectName(QStringLiteral("copyDayMenu"));
    for (int day = 1; day <= 7; ++day) {
        QAction *action = m_copyDayMenu->addAction(QString::fromUtf8(kDayMenuNames[day - 1]));
        action->setObjectName(QStringLiteral("copyFromDay%1").arg(day));
        connect(action, &QAction::triggered, this, [this, day] { copyFromDay(day); });
    }
    m_copyDayButton = new QToolButton(this);
    m_copyDayButton->setObjectName(QStringLiteral("copyDayButton"));
    m_copyDayButton->setGeometry(354, 344, 47, 26);
    m_copyDayButton->setText(QStringLiteral("Копия"));
    m_copyDayButton->setToolTip(QStringLiteral("Копировать расписание за ..."));
    connect(m_copyDayButton, &QToolButton::clicked, this, [this] {
        m_copyDayMenu->popup(m_copyDayButton->mapToGlobal(QPoint(10, -140)));
    });

    m_saveButton = new QPushButton(QStringLiteral("Сохранить"), this);
    m_saveButton->setObjectName(QStringLiteral("saveSchemeButton"));
    m_saveButton->setGeometry(136, 386, 105, 23);
    m_saveButton->setStyleSheet(QStringLiteral("QPushButton { background: #2e9e44; color: white; border-radius: 5px; }"
                                               "QPushButton:disabled { background: #9cc9a5; }"));
    connect(m_saveButton, &QPushButton::clicked, this, &SchemeEditor::saveClicked);

    m_copyTableButton = new QToolButton(this);
    m_copyTableButton->setObjectName(QStringLiteral("copyTableButton"));
    m_copyTableButton->setGeometry(8, 8, 22, 22);
    m_copyTableButton->setText(QStringLiteral("▤"));
    m_copyTableButton->setToolTip(QStringLiteral("Копировать в буфер обмена"));
    connect(m_copyTableButton, &QToolButton::clicked, this, &SchemeEditor::copyTableClicked);
}

DayPage SchemeEditor::shownPage() const
{
    DayPage page;
    for (int row = 1; row <= kLessonRows; ++row)
        for (int column = ColStartHour; column <= ColBreak; ++column)
            page(row, column) = box(row, column)->currentText();
    return page;
}

void SchemeEditor::showPage(const DayPage &page)
{
    for (int row = 1; row <= kLessonRows; ++row) {
        for (int column = ColStartHour; column <= ColBreak; ++column) {
            QComboBox *combo = box(row, column);
            const int index = combo->findText(page(row, column));
            if (index >= 0) {
                const QSignalBlocker blocker(combo);
                combo->setCurrentIndex(index);
            }
        }
    }
    const QSignalBlocker blocker(m_dayButtons[static_cast<size_t>(m_day - 1)]);
    m_dayButtons[static_cast<size_t>(m_day - 1)]->setChecked(true);
}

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

SchemeFields SchemeEditor::editedScheme() const
{
    SchemeFields fields = m_fields;
    storePage(fields, m_day, shownPage());
    return fields;
}

void SchemeEditor::showDay(int day)
{
    if (day < 1 || day > 7)
        return;
    m_day = day;
    showPage(pageOfDay(m_fields, m_day, blankPage()));
}

void SchemeEditor::onDayClicked(int day)
{
    // The grid's changes stay with their day until the save writes them all.
    storePage(m_fields, m_day, shownPage());
    showDay(day);
}

void SchemeEditor::copyFromDay(int day)
{
    copyDay(m_fields, day, m_day);
    // The copied page is worked out again from its first start, lengths and breaks.
    DayPage page = pageOfDay(m_fields, m_day, blankPage());
    recomputePage(page);
    showPage(page);
}

void SchemeEditor::onBoxChanged()
{
    DayPage page = shownPage();
    recomputePage(page);
    showPage(page);
}

void SchemeEditor::renumber(bool lessonZero)
{
    for (int row = 1; row <= kLessonRows; ++row)
        m_numberLabels[static_cast<size_t>(row - 1)]->setText(lessonNumberText(row, lessonZero));
}

void SchemeEditor::setEditable(bool editable, bool serverMode)
{
    for (int row = 1; row <= kLessonRows; ++row) {
        for (int column = ColStartHour; column <= ColBreak; ++column) {
            const bool derived = column == ColEndHour || column == ColEndMinute
                || (row > 1 && (column == ColStartHour || column == ColStartMinute));
            box(row, column)->setEnabled(editable && !serverMode && !derived);
        }
    }
    m_serverMode = serverMode;
    m_saveButton->setEnabled(!serverMode);
    m_copyDayButton->setEnabled(!serverMode);
    m_copyDayButton->setVisible(!serverMode && !m_reducedButtons);
}

void SchemeEditor::setReducedButtons(bool reduced)
{
    m_reducedButtons = reduced;
    m_saveButton->setVisible(!reduced);
    m_copyDayButton->setVisible(!reduced && !m_serverMode);
}

} // namespace kk
