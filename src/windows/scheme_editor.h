#pragma once
// The scheme editor: one weekday of the selected bell scheme as a grid of 10 lessons x 6 boxes,
// the seven day buttons, the copy of another day, the save button and the table copy. The user
// sets the first start, the lengths and the breaks; the editor derives every other time at once.
// It holds the scheme being edited; the settings window reads it back to save it.

#include "schemes/scheme_editing.h"

#include <QGroupBox>

#include <array>

class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QToolButton;
class QVBoxLayout;

namespace kk {

class SchemeEditor : public QGroupBox
{
    Q_OBJECT
public:
    explicit SchemeEditor(QWidget *parent = nullptr);

    // Shows the displayed weekday of `fields`; the changes on the grid and on other days are
    // dropped.
    void showScheme(const SchemeFields &fields);
    // No scheme: every box blank, every field empty.
    void clearScheme();
    // The scheme with the grid's changes stored into the displayed weekday.
    SchemeFields editedScheme() const;
    // What the grid shows now, saved or not.
    DayPage shownPage() const;

    int displayedDay() const { return m_day; }
    // Switches the weekday shown without storing the grid first: opening the window starts on
    // today's page.
    void showDay(int day);

    // The lesson numbers beside the rows: 1 to 10, or 0 to 9 with a lesson zero.
    void renumber(bool lessonZero);
    // In local mode with a scheme selected the user edits the first start, the lengths and the
    // breaks; in server mode nothing is edited, saved or copied from another day.
    void setEditable(bool editable, bool serverMode);
    // The window opened for the bell schemes only hides the save and copy-day buttons.
    void setReducedButtons(bool reduced);

Q_SIGNALS:
    void saveClicked();
    void copyTableClicked();

private:
    QComboBox *box(int row, int column) const { return m_boxes[static_cast<size_t>((row - 1) * kFieldsPerDay + column - 1)]; }
    QGridLayout *buildGrid();
    QHBoxLayout *buildDays();
    void buildButtons(QVBoxLayout *layout);
    void showPage(const DayPage &page);
    void onBoxChanged();
    void onDayClicked(int day);
    void copyFromDay(int day);

    std::array<QComboBox *, kLessonRows * kFieldsPerDay> m_boxes{};
    std::array<QLabel *, kLessonRows> m_numberLabels{};
    std::array<QRadioButton *, 7> m_dayButtons{};
    QToolButton *m_copyDayButton = nullptr;
    QMenu *m_copyDayMenu = nullptr;
    QPushButton *m_saveButton = nullptr;
    QToolButton *m_copyTableButton = nullptr;
    SchemeFields m_fields;
    int m_day = 1;
    bool m_serverMode = false;
    bool m_reducedButtons = false;
};

} // namespace kk
