#pragma once
// The timetable grid in a scroll area whose heading row and lesson-number column stay in place:
// the lessons scroll under the class names and beside the lesson numbers.

#include <QScrollArea>

namespace kk {

class TimetableGrid;

class TimetableGridView : public QScrollArea
{
    Q_OBJECT
public:
    explicit TimetableGridView(QWidget *parent = nullptr);

    TimetableGrid *grid() const { return m_grid; }

    // The whole grid, unscrolled; at least one whole lesson with its heading and number, and the
    // scroll bars that then show the rest.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool viewportEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The grid's needs changed: the scroll area and the window's layout learn them now.
    void relay();
    void placePinned();

    TimetableGrid *m_grid = nullptr;
    QWidget *m_numbers = nullptr;
    QWidget *m_heading = nullptr;
};

} // namespace kk
