/*
 * Sets up an empty window that stays on top, 420 by 520 pixels.
 */
#include "windows/tform7.h"

namespace kk {

TForm7::TForm7(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form7"));
    setWindowTitle(QStringLiteral("Свободные кабинеты"));
    resize(420, 520);
}

} // namespace kk
