// The desktop theme's icons with the style's standard ones behind them.
#include "windows/theme_icon.h"

#include <QApplication>

namespace kk {

QIcon themeIcon(const QString &name, QStyle::StandardPixmap fallback)
{
    if (QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    return QApplication::style()->standardIcon(fallback);
}

QIcon themeIcon(const QString &name)
{
    // Asked first: fromTheme() hands back an icon that is not null even for a name the theme lacks,
    // and a tool button would then draw nothing in place of its text.
    return QIcon::hasThemeIcon(name) ? QIcon::fromTheme(name) : QIcon();
}

} // namespace kk
