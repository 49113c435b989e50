#include "windows/side_panel.h"

namespace kk {

SidePanel::SidePanel(QWidget *parent) : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
{
    setObjectName(QStringLiteral("sidePanel"));
    setWindowTitle(QStringLiteral("Информационная панель"));
    resize(105, 300);
}

} // namespace kk
