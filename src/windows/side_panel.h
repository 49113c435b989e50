#pragma once
// The side panel at the left screen edge; its buttons come with the desktop presence.

#include <QWidget>

namespace kk {

class SidePanel : public QWidget
{
    Q_OBJECT
public:
    explicit SidePanel(QWidget *parent = nullptr);
};

} // namespace kk
