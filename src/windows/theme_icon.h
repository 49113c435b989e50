#pragma once
// The icons the windows show on menu entries, buttons and messages, asked for one way everywhere:
// the desktop's own icon theme first, as the desktop's other programs show them.

#include <QIcon>
#include <QStyle>

namespace kk {

// The desktop theme's icon of the freedesktop name `name`; where the theme has none (a plain X
// server, no icon theme installed), the style's standard icon `fallback`.
QIcon themeIcon(const QString &name, QStyle::StandardPixmap fallback);

// The same for a thing no standard icon means (the timetable, the ring journal): where the theme
// has none, a null icon, and the entry or tool button shows its text alone.
QIcon themeIcon(const QString &name);

} // namespace kk
