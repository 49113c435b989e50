/*
 * Puts the program's icon and its menu in the system tray and turns picks there into signals,
 * doing none of the chosen work itself. The constructor builds the menu and wires it to the icon
 * but does not show the icon. That is left to poll(), which has to be called repeatedly: it shows
 * the icon once a tray exists, and otherwise counts towards a single noTray signal.
 */
#include "windows/tray_presence.h"

#include "core/trace.h"
#include "windows/theme_icon.h"

#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace kk {

namespace {
const QString kToolTip = QStringLiteral("Колокорд \"Каленур\"");
}

TrayPresence::TrayPresence(const QString &iconPath, QObject *parent)
    : QObject(parent)
    , m_menu(std::make_unique<QMenu>())
    , m_icon(std::make_unique<QSystemTrayIcon>())
{
    m_menu->setObjectName(QStringLiteral("trayMenu"));
    QIcon logo;
    if (QFileInfo(iconPath).isFile())
        logo = QIcon(iconPath);
    // A file that exists may still hold no usable picture, and QIcon can then be non-null yet
    // offer no sizes, so both are checked before the drawn bell stands in.
    if (logo.isNull() || logo.availableSizes().isEmpty())
        logo = drawnIcon();

    // Each entry with the desktop theme's icon of what it does, as the desktop's other programs
    // show theirs; the bells are the program's own.
    QMenu *bells = m_menu->addMenu(logo, QStringLiteral("Звонки"));
    bells->setObjectName(QStringLiteral("bellsMenu"));
    connect(bells->addAction(themeIcon(QStringLiteral("preferences-system")), QStringLiteral("Настройка")),
            &QAction::triggered, this, &TrayPresence::settingsWanted);
    connect(bells->addAction(themeIcon(QStringLiteral("view-refresh"), QStyle::SP_BrowserReload), QStringLiteral("Обновить")),
            &QAction::triggered, this, &TrayPresence::reloadWanted);
    m_timetableAction = m_menu->addAction(themeIcon(QStringLiteral("x-office-calendar")), QStringLiteral("Расписание уроков"));
    connect(m_timetableAction, &QAction::triggered, this, &TrayPresence::timetableWanted);
    m_menuAction = m_menu->addAction(QStringLiteral("Меню"));
    connect(m_menuAction, &QAction::triggered, this, &TrayPresence::menuWanted);
    connect(m_menu->addAction(themeIcon(QStringLiteral("document-open-recent")), QStringLiteral("Журнал звонков")),
            &QAction::triggered, this, &TrayPresence::journalWanted);
    // Last before the exit, so that the keys that reach the other items stay as they were; the
    // exit stands apart, where nobody picks it by a slip.
    connect(m_menu->addAction(themeIcon(QStringLiteral("help-about"), QStyle::SP_MessageBoxInformation),
                              QStringLiteral("О программе")),
            &QAction::triggered, this, &TrayPresence::aboutWanted);
    m_menu->addSeparator();
    connect(m_menu->addAction(themeIcon(QStringLiteral("application-exit"), QStyle::SP_DialogCloseButton),
                              QStringLiteral("Выход")),
            &QAction::triggered, this, &TrayPresence::exitWanted);
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] { Q_EMIT menuOpenChanged(true); });
    connect(m_menu.get(), &QMenu::aboutToHide, this, [this] { Q_EMIT menuOpenChanged(false); });
    // Must follow the creation of both actions, which it dereferences; the two entries start
    // disabled.
    setServerMode(false);
    bool set = false;
    // Unset or non-numeric text gives 0 with `set` false, so only a positive number replaces the
    // default grace.
    const int grace = qEnvironmentVariableIntValue("KOLOKORD_NO_TRAY_GRACE_SECONDS", &set);
    if (set && grace > 0)
        m_graceSeconds = grace;

    m_icon->setIcon(logo);
    m_icon->setToolTip(kToolTip);
    // The icon does not take ownership of the menu; m_menu has to keep it alive while the icon
    // uses it.
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            Q_EMIT settingsWanted();
    });
}

TrayPresence::~TrayPresence() = default;

bool TrayPresence::iconShown() const
{
    return m_icon->isVisible();
}

void TrayPresence::setServerMode(bool on)
{
    m_timetableAction->setEnabled(on);
    m_menuAction->setEnabled(on);
}

void TrayPresence::poll()
{
    if (m_icon->isVisible())
        return;
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_icon->show();
        trace(QStringLiteral("tray icon shown"));
        return;
    }
    // Counts calls, so it equals seconds only when poll() runs once a second.
    ++m_secondsWithoutTray;
    trace(QStringLiteral("no tray for %1 s").arg(m_secondsWithoutTray));
    // With a grace of 3 the third call without a tray emits noTray, and the flag silences the
    // fourth. Later calls still show the icon if a tray appears.
    if (!m_toldNoTray && m_secondsWithoutTray >= m_graceSeconds) {
        m_toldNoTray = true;
        Q_EMIT noTray();
    }
}

void TrayPresence::setClockSyncText(const QString &text)
{
    // Empty text brings back the name alone; other text goes on a second line under it.
    m_icon->setToolTip(text.isEmpty() ? kToolTip : kToolTip + u'\n' + text);
}

QIcon TrayPresence::drawnIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x6b, 0x3e, 0x08), 2));
    p.setBrush(QColor(0xe0, 0x9b, 0x2d));
    QPainterPath bell;
    bell.moveTo(5, 24);
    // The two curves mirror each other about x = 16 (control points 9 and 23, 7 and 25), meeting
    // at the top.
    bell.cubicTo(9, 18, 7, 4, 16, 4);
    bell.cubicTo(25, 4, 23, 18, 27, 24);
    bell.closeSubpath();
    p.drawPath(bell);
    p.drawEllipse(QPointF(16, 27), 3, 3);
    // Ends painting before the pixmap is handed to the icon; the painter would otherwise still be
    // active on it.
    p.end();
    return QIcon(pixmap);
}

} // namespace kk
