#pragma once
// The free rooms window; its list of rooms comes with the timetable.

#include <QWidget>

namespace kk {

class FreeRoomsWindow : public QWidget
{
    Q_OBJECT
public:
    explicit FreeRoomsWindow(QWidget *parent = nullptr);
};

} // namespace kk
