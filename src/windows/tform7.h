#pragma once
// Free rooms window; its list of rooms comes with the timetable.

#include <QWidget>

namespace kk {

class TForm7 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm7(QWidget *parent = nullptr);
};

} // namespace kk
