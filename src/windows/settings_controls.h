#pragma once
// The small helpers the settings window's panels make and show their controls with.

#include <QCheckBox>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QString>

namespace kk {

// Sets a control's state without it reporting a change: what a panel shows is not a change the
// user made.
template <typename Widget, typename Setter>
void quietly(Widget *widget, Setter set)
{
    const QSignalBlocker blocker(widget);
    set(widget);
}

inline QRadioButton *namedRadio(QWidget *parent, const char *name, const QString &text)
{
    auto *button = new QRadioButton(text, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

inline QCheckBox *namedCheck(QWidget *parent, const char *name, const QString &text)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

} // namespace kk
