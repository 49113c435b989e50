// The autostart entry: its text, and when it is written, copied and removed.
#include "core/settings.h"
#include "core/settings_store.h"
#include "core/text_file.h"
#include "desktop/autostart.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kk {
namespace {

// A file that cannot be opened reads as "<missing>", so a missing entry cannot pass for an empty
// one in a comparison.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Compares one plain entry in full, then checks only the escaped lines of a path full of special
// characters.
TEST(Autostart, EntryTextQuotesWhatTheExecLineWouldSplit)
{
    EXPECT_EQ(autostartEntryText(QStringLiteral("kolokord"), QStringLiteral("/opt/kk/kolokord"), QStringLiteral("/srv/school")),
              QStringLiteral("[Desktop Entry]\nType=Application\nName=kolokord\nExec=\"/opt/kk/kolokord\"\n"
                             "Path=/srv/school\nTerminal=false\nX-GNOME-Autostart-enabled=true\n"));
    // Exec is escaped twice: the argument's quoting puts a backslash before $ and ", then the
    // desktop file's string rule doubles that backslash, so $HOME becomes \\$HOME. Path has just
    // the string rule, so /a\b becomes /a\\b.
    const QString text = autostartEntryText(QStringLiteral("k"), QStringLiteral("/my dir/$HOME \"x\"/k"), QStringLiteral("/a\\b"));
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"/my dir/\\\\$HOME \\\\\"x\\\\\"/k\"\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Path=/a\\\\b\n"))) << text.toStdString();
}

// Walks one pair of files through both moments in order; each block starts from what the one
// before left on disk.
TEST(Autostart, TickedWritesBothUntickedRemovesWhatTheMomentSays)
{
    QTemporaryDir dir;
    const AutostartPaths paths{dir.path() + QStringLiteral("/program/kolokord"), dir.path() + QStringLiteral("/program"),
                               dir.path() + QStringLiteral("/config/autostart")};
    QDir().mkpath(paths.programFolder);
    EXPECT_EQ(paths.programFolderEntry(), paths.programFolder + QStringLiteral("/kolokord.desktop"));
    EXPECT_EQ(paths.autostartEntry(), paths.autostartFolder + QStringLiteral("/kolokord.desktop"));

    applyAutostart(true, AutostartMoment::Toggle, paths);
    const QByteArray entry = bytesOf(paths.programFolderEntry());
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
    EXPECT_EQ(bytesOf(paths.autostartEntry()), entry);

    // An entry of that name already in the session's folder is left alone; the own one is rewritten.
    writeFileAtomic(paths.autostartEntry(), "the user's own");
    writeFileAtomic(paths.programFolderEntry(), "stale");
    // Load rewrites the program folder's entry, so "stale" becomes the text written by the toggle,
    // but it does not overwrite an entry in the session's folder.
    applyAutostart(true, AutostartMoment::Load, paths);
    EXPECT_EQ(bytesOf(paths.autostartEntry()), QByteArray("the user's own"));
    EXPECT_EQ(bytesOf(paths.programFolderEntry()), entry);

    // Unticked at load removes the session's entry, here even the text the user put there, and
    // keeps the program folder's copy. Only the toggle below removes that one too.
    applyAutostart(false, AutostartMoment::Load, paths);
    EXPECT_FALSE(QFile::exists(paths.autostartEntry()));
    EXPECT_TRUE(QFile::exists(paths.programFolderEntry()));
    applyAutostart(false, AutostartMoment::Toggle, paths);
    EXPECT_FALSE(QFile::exists(paths.programFolderEntry()));
    // Nothing there to remove is no error.
    applyAutostart(false, AutostartMoment::Toggle, paths);
}

// The owner follows the setting: the load's value once, then each change the user makes, with
// the moment's own removal rules.
TEST(Autostart, TheOwnerFollowsTheSetting)
{
    QTemporaryDir dir;
    const AutostartPaths paths{dir.path() + QStringLiteral("/program/kolokord"), dir.path() + QStringLiteral("/program"),
                               dir.path() + QStringLiteral("/config/autostart")};
    QDir().mkpath(paths.programFolder);
    SettingsStore store;
    store.useMemory();
    Settings settings(store);
    settings.load(QDate(2026, 12, 14));
    // Set before the owner exists, so no change reaches it: the entry expected after the steps
    // table can come only from applyLoaded().
    settings.setAutostart(true);
    Autostart autostart(settings, paths);
    autostart.applyLoaded();
    const struct
    {
        const char *what;
        bool on;
        bool inProgramFolder, inAutostartFolder;
    } steps[] = {
        {"unticked", false, false, false},
        {"ticked again", true, true, true},
    };
    EXPECT_TRUE(QFile::exists(paths.autostartEntry()));
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        // Nothing but the setter is called here, so the files change only if the owner listens to
        // the setting. Both steps expect the toggle's rules: unticking removes both files, ticking
        // writes both.
        settings.setAutostart(step.on);
        EXPECT_EQ(QFile::exists(paths.programFolderEntry()), step.inProgramFolder);
        EXPECT_EQ(QFile::exists(paths.autostartEntry()), step.inAutostartFolder);
    }
}

} // namespace
} // namespace kk
