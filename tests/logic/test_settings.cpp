// The typed settings on a real settings file: what each stored text loads as, what each change
// stores, the grid-size reset, and a store that cannot be written.

#include "core/settings.h"
#include "core/server_address.h"
#include "core/settings_store.h"
#include "support/template_settings.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace kk;

// Checks both directions between stored text and typed values: a test puts text in a store cell
// and loads it through Settings, or calls a setter and reads the cell back. Loading is not
// read-only, since it may also write cells such as the grid size, its reset date and the ring
// offset, so several tests look at the store after a load. The store has to be prepared on a
// folder before use, and values are compared only after load has run with a fixed date. The last
// test checks the server address and port rules without a store. This printer makes failed QString
// comparisons readable.
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Fixed, so that the day counts in the grid reset rows hold whenever the tests run.
const QDate kToday(2026, 12, 15);

// GoogleTest builds a new fixture object for each test, so cells changed in one test are not seen
// by the next. Rows of a table inside one test do share this store.
class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test goes on without its
        // folder.
        ASSERT_TRUE(dir.isValid());
        kk::testing::prepareTemplateSettings(dir.path(), store);
    }

    // Declared before the store so that it outlives it: members are destroyed in reverse order,
    // and the folder is deleted after the store is gone.
    QTemporaryDir dir;
    SettingsStore store;
};

} // namespace

// A new installation loads exactly the values the code states as defaults (and remembers today as
// the last grid-size reset).
TEST_F(SettingsTest, TheTemplateLoadsAsTheDefaults)
{
    Settings settings(store);
    settings.load(kToday);
    SettingValues expected;
    // The reset date depends on the day of the load, so it cannot be a default and has to be
    // filled in before the two values are compared.
    expected.gridResetDate = kToday;
    EXPECT_TRUE(settings.values() == expected);
    EXPECT_EQ(store.read(cell::GridResetDate), QStringLiteral("15.12.2026"));
}

// What a stored text loads as. Flags are on only for exactly "1"; an empty two-way choice takes
// its second option; a number the program cannot read is the default, never silence.
TEST_F(SettingsTest, WhatEachStoredTextLoadsAs)
{
    struct Case
    {
        const char *what;
        SettingCell cell;
        QString text;
        // A predicate instead of an expected value, because the rows look at fields of different
        // types.
        std::function<bool(const SettingValues &)> holds;
    };
    // A number that can be read but lies outside the range is moved to the nearest limit, while an
    // unreadable one gives the default: music volume "250" loads as 100, but "99999999999" does
    // not fit an int and loads as 50. In a placement the first digit is 2 for top and the second
    // is 2 for left, so "21" is top and centre; "011" is read as the number 11, bottom and centre.
    const std::vector<Case> cases = {
        {"flag 1", cell::LessonZero, "1", [](const SettingValues &v) { return v.lessonZero; }},
        {"flag yes", cell::AnnouncementsOn, "yes", [](const SettingValues &v) { return !v.announcementsOn; }},
        {"flag space 1", cell::StripShown, " 1", [](const SettingValues &v) { return !v.stripShown; }},
        {"flag empty", cell::AnnouncementsOn, "", [](const SettingValues &v) { return !v.announcementsOn; }},
        {"voice empty is the bell", cell::VoiceMode, "", [](const SettingValues &v) { return !v.voiceMode; }},
        {"source empty is the server", cell::SchemeSource, "", [](const SettingValues &v) { return v.source == SchemeSource::Server; }},
        {"colour 0 is black", cell::WhiteText, "0", [](const SettingValues &v) { return v.textColour == TextColour::Black; }},
        {"colour junk is black", cell::WhiteText, "x", [](const SettingValues &v) { return v.textColour == TextColour::Black; }},
        {"random empty is the chosen file", cell::BreakRandom, "", [](const SettingValues &v) { return !v.breakSound.random; }},
        {"volume 07", cell::AnnouncementVolume, "07", [](const SettingValues &v) { return v.announcementVolume == 7; }},
        {"volume 0 stays 0", cell::AnnouncementVolume, "0", [](const SettingValues &v) { return v.announcementVolume == 0; }},
        {"volume empty", cell::AnnouncementVolume, "", [](const SettingValues &v) { return v.announcementVolume == 100; }},
        {"volume 50.5", cell::AnnouncementVolume, "50.5", [](const SettingValues &v) { return v.announcementVolume == 100; }},
        {"volume too large to read", cell::MusicVolume, "99999999999", [](const SettingValues &v) { return v.musicVolume == 50; }},
        {"volume above the range", cell::MusicVolume, "250", [](const SettingValues &v) { return v.musicVolume == 100; }},
        {"volume below the range", cell::MusicVolume, "-3", [](const SettingValues &v) { return v.musicVolume == 0; }},
        {"column width below the range", cell::ColumnWidth, "20", [](const SettingValues &v) { return v.columnWidth == 55; }},
        {"column width", cell::ColumnWidth, "80", [](const SettingValues &v) { return v.columnWidth == 80; }},
        {"chosen file", cell::EndChosen, "2", [](const SettingValues &v) { return v.endSound.chosenIndex == 2; }},
        {"chosen file unreadable", cell::EndChosen, "abc", [](const SettingValues &v) { return v.endSound.chosenIndex == 0; }},
        {"placement empty", cell::Placement, "", [](const SettingValues &v) { return v.placement == StripPlacement{false, false}; }},
        {"placement 0", cell::Placement, "0", [](const SettingValues &v) { return v.placement == StripPlacement{false, false}; }},
        {"placement 21: top, centre", cell::Placement, "21", [](const SettingValues &v) { return v.placement == StripPlacement{true, false}; }},
        {"placement 12: bottom, left", cell::Placement, "12", [](const SettingValues &v) { return v.placement == StripPlacement{false, true}; }},
        {"placement 22: top, left", cell::Placement, "22", [](const SettingValues &v) { return v.placement == StripPlacement{true, true}; }},
        {"placement 011 reads as 11", cell::Placement, "011", [](const SettingValues &v) { return v.placement == StripPlacement{false, false}; }},
        {"server address as stored", cell::ServerAddress, "10.0.0.5", [](const SettingValues &v) { return v.serverAddress == "10.0.0.5"; }},
        {"grid classes", cell::GridClasses, "20", [](const SettingValues &v) { return v.gridClasses == 20; }},
        {"grid classes unreadable", cell::GridClasses, "x", [](const SettingValues &v) { return v.gridClasses == 17; }},
        {"ring offset later", cell::RingOffset, "45", [](const SettingValues &v) { return v.ringOffsetSecs == 45; }},
        {"ring offset earlier", cell::RingOffset, "-30", [](const SettingValues &v) { return v.ringOffsetSecs == -30; }},
        {"ring offset beyond the range", cell::RingOffset, "600", [](const SettingValues &v) { return v.ringOffsetSecs == 120; }},
        {"ring offset below the range", cell::RingOffset, "-600", [](const SettingValues &v) { return v.ringOffsetSecs == -120; }},
        {"ring offset unreadable", cell::RingOffset, "x", [](const SettingValues &v) { return v.ringOffsetSecs == 0; }},
    };
    for (const Case &c : cases) {
        // The check below is a bare true or false, so without this label a failure would not say
        // which row it came from.
        SCOPED_TRACE(c.what);
        QTemporaryDir fresh;
        // Each row gets its own folder and store, so neither its text nor anything load writes
        // reaches the next row. The template must be there before prepare is called on the folder.
        ASSERT_TRUE(writeSettingsTemplate(fresh.filePath(QStringLiteral("data.000")), nullptr));
        SettingsStore s;
        s.prepare(fresh.path());
        // Written before load, because the values are taken from the store at that point.
        s.write(c.cell, c.text);
        Settings settings(s);
        settings.load(kToday);
        EXPECT_TRUE(c.holds(settings.values()));
    }
}

// A settings file from before the offset has no value for it: the default is written once, and a
// value the school set is never overwritten by the load.
TEST_F(SettingsTest, TheRingOffsetOfAnOlderFileIsWrittenOnce)
{
    // An empty cell stands in for a file that has no offset yet.
    store.write(cell::RingOffset, QString());
    Settings settings(store);
    settings.load(kToday);
    EXPECT_EQ(settings.values().ringOffsetSecs, 0);
    EXPECT_EQ(store.read(cell::RingOffset), QStringLiteral("0"));
    store.write(cell::RingOffset, QStringLiteral("20"));
    // The same object loads a second time, so load must replace the 0 it already holds with the
    // stored 20 and leave the cell as it is.
    settings.load(kToday);
    EXPECT_EQ(store.read(cell::RingOffset), QStringLiteral("20"));
    EXPECT_EQ(settings.values().ringOffsetSecs, 20);
}

TEST_F(SettingsTest, GridSizeResetAfterSixtyDays)
{
    struct Case
    {
        const char *what;
        QString stored;     // the reset date as stored
        bool reset;         // the grid size goes back to 17 x 6
        QString storedAfter;
    };
    const std::vector<Case> cases = {
        {"60 days ago", "16.10.2026", false, "16.10.2026"},
        {"61 days ago", "15.10.2026", true, "15.12.2026"},
        {"in the future", "01.01.2027", false, "01.01.2027"},
        {"empty", "", false, "15.12.2026"},
        {"not a date", "yesterday", false, "15.12.2026"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // 25 and 9 differ from the defaults 17 and 6, so a reset is visible. All three cells are
        // written for every row because the rows share one store and the previous load may have
        // changed them.
        store.write(cell::GridClasses, QStringLiteral("25"));
        store.write(cell::GridLessons, QStringLiteral("9"));
        store.write(cell::GridResetDate, c.stored);
        Settings settings(store);
        settings.load(kToday);
        EXPECT_EQ(settings.values().gridClasses, c.reset ? 17 : 25);
        EXPECT_EQ(settings.values().gridLessons, c.reset ? 6 : 9);
        // Checked in the store as well as in the values: a reset held only in memory would be lost
        // at the next start.
        EXPECT_EQ(store.read(cell::GridClasses), c.reset ? QStringLiteral("17") : QStringLiteral("25"));
        EXPECT_EQ(store.read(cell::GridResetDate), c.storedAfter);
    }
    // An empty grid size is stored as its default.
    store.write(cell::GridClasses, QString());
    // The last row left today's date in the store, so no reset is due here and the 17 comes from
    // the empty cell alone.
    Settings settings(store);
    settings.load(kToday);
    EXPECT_EQ(settings.values().gridClasses, 17);
    EXPECT_EQ(store.read(cell::GridClasses), QStringLiteral("17"));
}

// Every change is stored in its cell at once, in the text the next start reads back.
TEST_F(SettingsTest, EachChangeIsStoredAtOnceAndReadsBack)
{
    struct Case
    {
        const char *what;
        std::function<void(Settings &)> change;
        // One cell per row, even where a setter takes two values: the grid row names only the
        // classes and the server row only the port. Reading everything back into a second Settings
        // covers the other one.
        SettingCell cell;
        QString stored;
        // The key that the changed signal must carry for this setter.
        SettingKey key;
    };
    // Each row has to set something other than what was loaded, because setting an equal value
    // sends no changed signal and the key check would fail. A new row therefore needs a value that
    // differs from the template's.
    const std::vector<Case> cases = {
        {"announcements", [](Settings &s) { s.setAnnouncementsOn(false); }, cell::AnnouncementsOn, "0", SettingKey::AnnouncementsOn},
        {"bell mode", [](Settings &s) { s.setVoiceMode(false); }, cell::VoiceMode, "0", SettingKey::VoiceMode},
        {"server source", [](Settings &s) { s.setSource(SchemeSource::Server); }, cell::SchemeSource, "0", SettingKey::Source},
        {"black text", [](Settings &s) { s.setTextColour(TextColour::Black); }, cell::WhiteText, "0", SettingKey::TextColour},
        {"side panel", [](Settings &s) { s.setSidePanelShown(true); }, cell::SidePanelShown, "1", SettingKey::SidePanelShown},
        {"announcement volume", [](Settings &s) { s.setAnnouncementVolume(35); }, cell::AnnouncementVolume, "35", SettingKey::AnnouncementVolume},
        {"music volume", [](Settings &s) { s.setMusicVolume(75); }, cell::MusicVolume, "75", SettingKey::MusicVolume},
        {"begin chosen", [](Settings &s) { s.setSoundRandom(RingKind::Begin, false); }, cell::BeginRandom, "0", SettingKey::BeginSound},
        {"break file", [](Settings &s) { s.setSoundChosenIndex(RingKind::Break, 2); }, cell::BreakChosen, "2", SettingKey::BreakSound},
        {"end chosen", [](Settings &s) { s.setSoundRandom(RingKind::End, false); }, cell::EndRandom, "0", SettingKey::EndSound},
        {"strip hidden", [](Settings &s) { s.setStripShown(false); }, cell::StripShown, "0", SettingKey::StripShown},
        {"break music", [](Settings &s) { s.setBreakMusicOn(true); }, cell::BreakMusicOn, "1", SettingKey::BreakMusicOn},
        {"lesson zero", [](Settings &s) { s.setLessonZero(true); }, cell::LessonZero, "1", SettingKey::LessonZero},
        {"break instead of end", [](Settings &s) { s.setBreakInsteadOfEnd(true); }, cell::BreakInsteadOfEnd, "1", SettingKey::BreakInsteadOfEnd},
        {"autostart", [](Settings &s) { s.setAutostart(true); }, cell::Autostart, "1", SettingKey::Autostart},
        {"play in order", [](Settings &s) { s.setPlayInOrder(true); }, cell::PlayInOrder, "1", SettingKey::PlayInOrder},
        {"column width", [](Settings &s) { s.setColumnWidth(70); }, cell::ColumnWidth, "70", SettingKey::ColumnWidth},
        {"placement top left", [](Settings &s) { s.setPlacement({true, true}); }, cell::Placement, "22", SettingKey::Placement},
        {"placement top centre", [](Settings &s) { s.setPlacement({true, false}); }, cell::Placement, "21", SettingKey::Placement},
        {"placement bottom left", [](Settings &s) { s.setPlacement({false, true}); }, cell::Placement, "12", SettingKey::Placement},
        {"grid size", [](Settings &s) { s.setGridSize(20, 8); }, cell::GridClasses, "20", SettingKey::GridSize},
        {"server", [](Settings &s) { s.setServer("192.168.1.10", "4000"); }, cell::ServerPort, "4000", SettingKey::ServerPort},
        {"ring offset", [](Settings &s) { s.setRingOffset(-15); }, cell::RingOffset, "-15", SettingKey::RingOffset},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Settings settings(store);
        settings.load(kToday);
        QList<SettingKey> keys;
        // Connected after load, so the list holds only what the change itself sends.
        QObject::connect(&settings, &Settings::changed, [&keys](SettingKey k) { keys << k; });
        c.change(settings);
        EXPECT_EQ(store.read(c.cell), c.stored);
        // Asks only that the row's key is among those sent, so a setter that reports more than one
        // key also passes.
        EXPECT_TRUE(keys.contains(c.key));

        // A second object on the same store plays the part of the next start. Comparing its values
        // with the first object's shows a setter that changed memory but stored nothing, or stored
        // text that loads differently.
        Settings again(store);
        again.load(kToday);
        EXPECT_TRUE(again.values() == settings.values());
        // Puts the row's cell back to its template text, looked up by column name and row id, so
        // that later rows start from it. Only the named cell is restored: after setGridSize(20, 8)
        // the lesson count stays at 8 for the rows that follow.
        store.write(c.cell, templateCells().at({QString::fromLatin1(c.cell.column), c.cell.id}));
    }
}

// The same value again is still stored (the cell may have been changed behind the program's back)
// but tells nobody of a change.
TEST_F(SettingsTest, TheSameValueIsStoredWithoutAChange)
{
    Settings settings(store);
    settings.load(kToday);
    // Written after load, so the object still holds false while the cell says something else.
    // Setting false again must therefore write "0" over the junk, although the value in memory
    // does not change.
    store.write(cell::LessonZero, QStringLiteral("junk"));
    QSignalSpy changed(&settings, &Settings::changed);
    settings.setLessonZero(false);
    EXPECT_EQ(store.read(cell::LessonZero), QStringLiteral("0"));
    EXPECT_EQ(changed.size(), 0);
}

// A failed write must not undo the user's choice: the setter reports it through userMessage and
// the new value stays in memory.
TEST_F(SettingsTest, AChangeThatCannotBeStoredIsReportedAndKeptForThisRun)
{
    SettingsStore unwritable;
    QTemporaryDir empty;
    unwritable.prepare(empty.path());  // neither data.bcs nor a template there
    Settings settings(unwritable);
    settings.load(kToday);
    // Attached after load, so the count below covers the setter's message alone.
    QSignalSpy failed(&settings, &Settings::userMessage);
    settings.setBreakInsteadOfEnd(true);
    // Fatal on purpose: the next line takes the first entry of the list, which must not be empty.
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed.first().first().toString().startsWith(QStringLiteral("Не удалось сохранить настройку")));
    EXPECT_TRUE(settings.values().breakInsteadOfEnd);
}

namespace kk {
namespace {

TEST(ServerFields, AddressAndPortChecks)
{
    const struct {
        const char *address;
        bool ok;
    } addresses[] = {
        {"192.168.1.10", true}, {"010.0.0.1", true}, {"0.0.0.0", true},     {"255.255.255.255", true},
        {"192.168.1.300", false}, {"10.0.0", false}, {"1.2.3.4.5", false}, {"1.2.3.", false},
        {"1..3.4", false},      {"school.local", false}, {" 1.2.3.4", false}, {"1.2.3.+4", false},
        {"", false},
    };
    for (const auto &a : addresses)
        EXPECT_EQ(isServerAddress(QString::fromLatin1(a.address)), a.ok) << a.address;

    // The two port checks differ on purpose. Any whole number counts as stored, even "-5" or
    // "65536", but only 1 to 65535 is usable; "40a" and empty text fail both.
    const struct {
        const char *port;
        bool stored;
        bool usable;
    } ports[] = {
        {"4000", true, true}, {"1", true, true}, {"65535", true, true}, {"65536", true, false},
        {"0", true, false},   {"-5", true, false}, {"40a", false, false}, {"", false, false},
    };
    for (const auto &p : ports) {
        EXPECT_EQ(isStoredPort(QString::fromLatin1(p.port)), p.stored) << p.port;
        EXPECT_EQ(isUsablePort(QString::fromLatin1(p.port)), p.usable) << p.port;
    }
}

} // namespace
} // namespace kk
