// The icons of the menus, the buttons and the messages: the desktop theme's where it has them, the
// style's standard icon where it has none, and the text alone where no standard icon means the thing.

#include "support/program_fixture.h"
#include "windows/confirm_dialog.h"
#include "windows/message_window.h"
#include "windows/program.h"
#include "windows/settings_window.h"
#include "windows/tray_presence.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QtTest>

#include <functional>
#include <optional>

using namespace kk;

namespace {

// Every icon the windows ask the theme for.
const QStringList kThemeNames = {
    QStringLiteral("preferences-system"),   QStringLiteral("view-refresh"),      QStringLiteral("x-office-calendar"),
    QStringLiteral("document-open-recent"), QStringLiteral("help-about"),        QStringLiteral("application-exit"),
    QStringLiteral("go-up"),                QStringLiteral("go-down"),           QStringLiteral("edit-delete"),
    QStringLiteral("list-add"),             QStringLiteral("media-playback-start"), QStringLiteral("edit-copy"),
    QStringLiteral("document-save"),        QStringLiteral("dialog-information"), QStringLiteral("dialog-error"),
    QStringLiteral("dialog-question"),
};

// The test theme draws each icon as a square of a colour of its own.
QColor colourOf(const QString &name)
{
    // Spreads the hues evenly over the colour wheel by the name's place in the list. With 16
    // names, index 0 gives hue 0, index 1 gives 359 / 16 = 22 and index 15 gives 336, so no two
    // names share a colour. A name missing from the list has index -1 and hue -22, which is out of
    // range, so a name must be added to kThemeNames before it is used here.
    return QColor::fromHsv(static_cast<int>(kThemeNames.indexOf(name)) * 359 / static_cast<int>(kThemeNames.size()), 255,
                           220);
}

// An icon theme `theme` under `root` with the icons `names`, each a square of its colour at any size.
bool writeTheme(const QString &root, const QString &theme, const QStringList &names)
{
    const QString folder = root + u'/' + theme;
    if (!QDir().mkpath(folder + QStringLiteral("/scalable")))
        return false;
    // The destructor closes the file on return, so the index is complete on disk before a lookup
    // reads it.
    QFile index(folder + QStringLiteral("/index.theme"));
    if (!index.open(QIODevice::WriteOnly))
        return false;
    // One scalable directory from 8 to 512 pixels answers the 32-pixel request of imageOf,
    // although the pictures are drawn at 16.
    index.write("[Icon Theme]\nName=" + theme.toUtf8()
                + "\nDirectories=scalable\n\n[scalable]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n");
    // With no names the loop writes nothing and the theme is an index alone: it can be selected,
    // but supplies no icon.
    for (const QString &name : names) {
        QImage square(16, 16, QImage::Format_ARGB32);
        square.fill(colourOf(name));
        // A theme icon is looked up by its file name without the suffix, so the file carries the
        // exact name asked for. The suffix also selects the PNG format.
        if (!square.save(folder + QStringLiteral("/scalable/") + name + QStringLiteral(".png")))
            return false;
    }
    return true;
}

// Brings icons to one requested size and one pixel format, because QImage's comparison treats
// images of different formats as unequal.
QImage imageOf(const QIcon &icon)
{
    return icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Searches depth first, in menu order, and returns the first entry whose text matches exactly. An
// entry is compared before its own submenu is entered, and a submenu without a match does not end
// the search. Returns null when nothing matches.
QAction *menuEntry(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
        if (action->menu()) {
            if (QAction *inner = menuEntry(action->menu(), text))
                return inner;
        }
    }
    return nullptr;
}

// What shows an icon, and which: the freedesktop name it asks for and the style's standard icon
// behind it, if any.
struct Shown
{
    const char *where;
    // Takes the program as an argument because each run starts a new one, while the table of these
    // entries is built once.
    std::function<QIcon(Program &)> icon;
    // Must be one of kThemeNames, since the expected colour is derived from its place there.
    QString name;
    // Without a value, the icon has to be null under the bare theme.
    std::optional<QStyle::StandardPixmap> fallback;
};

// A missing entry gives a null icon, which the desktop theme's run reports as a failure under the
// entry's name.
QIcon trayEntry(Program &program, const char *text)
{
    QAction *action = menuEntry(program.tray().menu(), QString::fromUtf8(text));
    return action ? action->icon() : QIcon();
}

// Finds the child by object name, first among the buttons and then among the actions. Both lookups
// are needed because a QAction is not a widget. The search is recursive, so a menu's action is
// found without opening the menu.
QIcon settingsChild(Program &program, const char *name)
{
    program.openSettings(false);
    if (auto *button = program.settingsWindow().findChild<QAbstractButton *>(QLatin1String(name)))
        return button->icon();
    if (auto *action = program.settingsWindow().findChild<QAction *>(QLatin1String(name)))
        return action->icon();
    return QIcon();
}

// The window is shown first, so that its label holds the picture for this kind. A label without a
// picture gives a null icon, just as a missing menu icon does.
QIcon messageIcon(Program &program, MessageKind kind)
{
    MessageWindow &window = program.messageWindow();
    window.show(QStringLiteral("Данные сохранены"), kind);
    const QPixmap shown = window.findChild<QLabel *>(QStringLiteral("iconLabel"))->pixmap();
    // Hidden rather than closed: closing a fatal message ends the program.
    window.hide();
    return QIcon(shown);
}

// Asks a real question to make the dialog set its icon, then dismisses it. The callback ignores
// the answer, so nothing is deleted.
QIcon questionIcon(Program &program)
{
    program.openSettings(false);
    auto *confirm = program.settingsWindow().findChild<ConfirmDialog *>();
    confirm->ask(QStringLiteral("Вы действительно хотите удалить схему звонков\r\n«Основное»?"), [](bool) {});
    const QPixmap shown = confirm->findChild<QLabel *>(QStringLiteral("confirmIconLabel"))->pixmap();
    confirm->dismiss();
    return QIcon(shown);
}

const QList<Shown> &shownIcons()
{
    using SP = QStyle::StandardPixmap;
    // Built on the first call and shared by both runs. The lambdas capture nothing, so no entry
    // keeps hold of a program that has since been reset. Several entries may share a theme name,
    // as the three play buttons do.
    static const QList<Shown> shown = {
        {"tray «Настройка»", [](Program &p) { return trayEntry(p, "Настройка"); }, "preferences-system", std::nullopt},
        {"tray «Обновить»", [](Program &p) { return trayEntry(p, "Обновить"); }, "view-refresh", SP::SP_BrowserReload},
        {"tray «Расписание уроков»", [](Program &p) { return trayEntry(p, "Расписание уроков"); }, "x-office-calendar",
         std::nullopt},
        {"tray «Журнал звонков»", [](Program &p) { return trayEntry(p, "Журнал звонков"); }, "document-open-recent",
         std::nullopt},
        {"tray «О программе»", [](Program &p) { return trayEntry(p, "О программе"); }, "help-about",
         SP::SP_MessageBoxInformation},
        {"tray «Выход»", [](Program &p) { return trayEntry(p, "Выход"); }, "application-exit", SP::SP_DialogCloseButton},
        {"scheme menu «↑ выше»", [](Program &p) { return settingsChild(p, "moveUpAction"); }, "go-up", SP::SP_ArrowUp},
        {"scheme menu «↓ ниже»", [](Program &p) { return settingsChild(p, "moveDownAction"); }, "go-down", SP::SP_ArrowDown},
        {"scheme menu «Удалить»", [](Program &p) { return settingsChild(p, "deleteAction"); }, "edit-delete",
         SP::SP_TrashIcon},
        {"add scheme", [](Program &p) { return settingsChild(p, "addSchemeButton"); }, "list-add", std::nullopt},
        {"play the lesson's start", [](Program &p) { return settingsChild(p, "beginListenButton"); },
         "media-playback-start", std::nullopt},
        {"play the break", [](Program &p) { return settingsChild(p, "breakListenButton"); }, "media-playback-start",
         std::nullopt},
        {"play the end of lessons", [](Program &p) { return settingsChild(p, "endListenButton"); },
         "media-playback-start", std::nullopt},
        {"copy a day", [](Program &p) { return settingsChild(p, "copyDayButton"); }, "edit-copy", std::nullopt},
        {"copy the table", [](Program &p) { return settingsChild(p, "copyTableButton"); }, "edit-copy", std::nullopt},
        {"save the scheme", [](Program &p) { return settingsChild(p, "saveSchemeButton"); }, "document-save",
         SP::SP_DialogSaveButton},
        {"information message", [](Program &p) { return messageIcon(p, MessageKind::Info); }, "dialog-information",
         SP::SP_MessageBoxInformation},
        {"fatal message", [](Program &p) { return messageIcon(p, MessageKind::Fatal); }, "dialog-error",
         SP::SP_MessageBoxCritical},
        {"delete question", [](Program &p) { return questionIcon(p); }, "dialog-question", SP::SP_MessageBoxQuestion},
    };
    return shown;
}

} // namespace

class ThemeIconsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the data rows. Setting the search paths replaces the list, so the themes
    // installed on the computer do not decide the result.
    void initTestCase()
    {
        QVERIFY(m_themes.isValid());
        QVERIFY(writeTheme(m_themes.path(), QStringLiteral("desktop"), kThemeNames));
        // A desktop whose theme has no icon of these: the style's stand in.
        QVERIFY(writeTheme(m_themes.path(), QStringLiteral("bare"), {}));
        QIcon::setThemeSearchPaths({m_themes.path()});
    }

    // Runs after each data row, also after a failed one, so the next row builds its windows anew
    // under its own theme.
    void cleanup() { m_fixture.reset(); }

    void eachIconComesFromTheThemeOrTheStyle_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("desktop theme") << QStringLiteral("desktop");
        QTest::newRow("no such icons") << QStringLiteral("bare");
    }

    void eachIconComesFromTheThemeOrTheStyle()
    {
        QFETCH(QString, theme);
        // Set before the windows are made: they take their icons as they are built.
        QIcon::setThemeName(theme);
        QVERIFY(m_fixture.installTemplate());
        Program &program = m_fixture.start();
        QVERIFY(program.isFirstCopy());
        const bool themed = theme == QLatin1String("desktop");
        // A failed check leaves the test function at once, so the message names the first wrong
        // icon and the later ones are not examined.
        for (const Shown &s : shownIcons()) {
            const QIcon icon = s.icon(program);
            const QString where = QString::fromUtf8(s.where);
            if (themed) {
                // Checked before the pixel is read: a null icon has an empty image with no centre.
                QVERIFY2(!icon.isNull(), qPrintable(where));
                const QImage image = imageOf(icon);
                const QColor centre = image.pixelColor(image.rect().center());
                // Compared as RGBA values because colourOf returns an HSV colour and pixelColor an
                // RGB one, and QColor's own comparison tells the two apart even when they look the
                // same.
                QVERIFY2(centre.rgba() == colourOf(s.name).rgba(),
                         qPrintable(QStringLiteral("%1: %2, not the theme's %3").arg(where, centre.name(), s.name)));
            } else if (s.fallback) {
                // The style's icons are not flat squares, so the whole picture is compared, with
                // both sides passing through imageOf.
                QVERIFY2(imageOf(icon) == imageOf(QApplication::style()->standardIcon(*s.fallback)),
                         qPrintable(QStringLiteral("%1: not the style's standard icon").arg(where)));
            } else {
                // No icon at all, never an empty one in place of the text.
                QVERIFY2(icon.isNull(), qPrintable(where));
            }
        }
    }

private:
    // Declared before the fixture and so destroyed after it: the theme files outlast the program
    // that uses them.
    QTemporaryDir m_themes;
    testing::ProgramFixture m_fixture;
};

QTEST_MAIN(ThemeIconsTest)
#include "test_theme_icons.moc"
