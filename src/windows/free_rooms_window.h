#pragma once
// The free rooms window: for each lesson of the shown day, the rooms no class uses.

#include <QStringList>
#include <QWidget>

class QTableWidget;

namespace kk {

class FreeRoomsWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kLessonColumnWidth = 35;

    explicit FreeRoomsWindow(QWidget *parent = nullptr);

    // One row per lesson, numbered from 1, with its free rooms; the rooms column and the window
    // are made as wide as the longest list needs.
    void setFreeRooms(const QStringList &perLesson);

    int lessonRows() const;
    QString lessonText(int row) const;
    QString roomsText(int row) const;
    int roomsColumnWidth() const;

Q_SIGNALS:
    // The user closed the window; the timetable comes back.
    void closedByUser();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The window's least size keeps the table's columns inside it.
    void keepColumnsInside();

    QTableWidget *m_table = nullptr;
};

} // namespace kk
