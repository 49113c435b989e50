#include "windows/free_rooms_window.h"

namespace kk {

FreeRoomsWindow::FreeRoomsWindow(QWidget *parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("freeRoomsWindow"));
    setWindowTitle(QStringLiteral("Свободные кабинеты"));
    resize(846, 245);
}

} // namespace kk
