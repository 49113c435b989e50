// Bell sounds and break music: folder listing, the ring choice, and the two players driven
// through real MP3 files of the installation (played through GStreamer, silently when the
// machine has no sound card).

#include "bells/sound.h"
#include "core/shared_state.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <vector>

using namespace kk;

// Readable failure messages for Qt strings and lists of them.
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Runs the event loop until done() holds or timeoutMs passes.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 15000)
{
    // The condition is checked before the time, so one that already holds returns at once without
    // running any events.
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        // The players report through signals and timers, which need a running event loop. Each
        // pass runs one for about 5 ms and then looks at the condition again.
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// The condition never holds, so this runs events for the whole time. It is for checks that
// something does not happen.
void runEventsFor(int ms)
{
    waitUntil([] { return false; }, ms);
}

QString templateFile(const QString &suffix)
{
    return QStringLiteral(KK_PROGRAM_TEMPLATE) + QLatin1Char('/') + suffix;
}

// Creates the parent folders as needed. The file is closed on return, so the data is on hand for
// whoever opens it next.
void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

QByteArray garbage(int size)
{
    // Fixed bytes that no demuxer takes for audio.
    QByteArray b(size, '\0');
    // A fixed seed gives the same bytes on every run. The unsigned arithmetic wraps at 32 bits,
    // and the top byte is used because the low bits of such a generator repeat after a short
    // cycle.
    quint32 x = 12345;
    for (char &c : b) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return b;
}

// The short generated announcements: a test that plays them through waits only a second or two.
const QString kShortA = QStringLiteral("sound/1/peremena/peremena.mp3");
const QString kShortB = QStringLiteral("sound/1/end/uroki_okoncheny.mp3");
// For tests that must act while a ring is still playing; it has to last well beyond 1.5 seconds.
const QString kLong = QStringLiteral("sound/2/end.mp3");

} // namespace

// ---------------------------------------------------------------- GetAllFiles

class GetAllFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
        // Covers nested folders, a hidden file and a file that is not MP3, all of which the
        // listing must include. The folder made below has no files and must add nothing.
        for (const char *f : {"a.mp3", "sub/b.mp3", "sub/deeper/c.mp3", "sub/d.wav", ".hidden.mp3",
                              "z/e.mp3"})
            writeFile(root + QLatin1Char('/') + QLatin1String(f), "x");
        QDir(root).mkpath(QStringLiteral("empty"));
    }

    // The order the file system gives, walked independently: a subfolder's files stand
    // where the subfolder is listed.
    static void expectedOrder(const std::filesystem::path &folder, QStringList &out)
    {
        // The iterator's order is unspecified but is the order of the folder itself, and it lists
        // dot files too. A subfolder is walked at the point where it appears, which is the order
        // asked of GetAllFiles.
        for (const auto &e : std::filesystem::directory_iterator(folder)) {
            if (e.is_directory())
                expectedOrder(e.path(), out);
            if (e.is_regular_file())
                out.append(QString::fromStdString(e.path().string()));
        }
    }

    QTemporaryDir dir;
    QString root;
};

TEST_F(GetAllFilesTest, ListsEveryFileBelowInFileSystemOrder)
{
    const QStringList files = GetAllFiles(root);

    QStringList expected;
    expectedOrder(root.toStdString(), expected);
    EXPECT_EQ(files, expected);

    // The comparison above fixes the order. This one names the six files outright, so a fault
    // shared by both walks would still show.
    QStringList sorted = files;
    sorted.sort();
    const QStringList all = {root + "/.hidden.mp3", root + "/a.mp3", root + "/sub/b.mp3",
                             root + "/sub/d.wav", root + "/sub/deeper/c.mp3", root + "/z/e.mp3"};
    EXPECT_EQ(sorted, all);
}

// None of these is an error: a missing path, a plain file and an empty path each give an empty
// list.
TEST_F(GetAllFilesTest, MissingFolderOrAFileGivesNothing)
{
    EXPECT_TRUE(GetAllFiles(root + "/nowhere").isEmpty());
    EXPECT_TRUE(GetAllFiles(root + "/a.mp3").isEmpty());
    EXPECT_TRUE(GetAllFiles(QString()).isEmpty());
}

TEST_F(GetAllFilesTest, LinksLoopingBackAreNotFollowedForEver)
{
    // The second argument is the link to create, so sub/back_to_root points up at the root and
    // would make a naive walk go round in circles.
    ASSERT_TRUE(QFile::link(root, root + "/sub/back_to_root"));
    ASSERT_TRUE(QFile::link(root + "/sub/b.mp3", root + "/link_to_b.mp3"));
    ASSERT_TRUE(QFile::link(root + "/gone.mp3", root + "/broken.mp3"));

    const QStringList files = GetAllFiles(root);

    EXPECT_TRUE(files.contains(root + "/link_to_b.mp3"));
    EXPECT_FALSE(files.contains(root + "/broken.mp3"));
    EXPECT_EQ(files.count(root + "/a.mp3"), 1);
    // The six files from SetUp plus the link to b.mp3. Following the loop would add the same files
    // again under longer paths, which the count catches.
    EXPECT_EQ(files.size(), 7);
}

TEST_F(GetAllFilesTest, KeepsTheEventLoopRunningWhileListing)
{
    bool handled = false;
    // A queued call runs only when events are processed, and nothing but GetAllFiles can do that
    // before the check. It follows that other handlers may run in the middle of a listing, so
    // callers must expect their state to change meanwhile.
    QMetaObject::invokeMethod(qApp, [&] { handled = true; }, Qt::QueuedConnection);
    GetAllFiles(root);
    EXPECT_TRUE(handled);
}

// A path without a slash is returned whole, and one ending in a slash gives an empty name.
TEST(SoundName, IsTheTextAfterTheLastSlash)
{
    struct Case { QString path; QString name; };
    const std::vector<Case> cases = {
        {"/opt/kk/sound/1/begin/urok.mp3", "urok.mp3"},
        {"/opt/kk/sound/1/begin/sub/urok.mp3", "urok.mp3"},
        {"urok.mp3", "urok.mp3"},
        {"/opt/kk/sound/", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(soundName(c.path), c.name) << c.path.toStdString();
}

// ---------------------------------------------------------------- chooseRingFile

namespace {

const QString kAdr = QStringLiteral("/opt/kk");

// Leaves fullPaths empty, so a chosen file can only come from the combo text.
VoiceChoice selected(const QString &text)
{
    VoiceChoice c;
    c.selected = true;
    c.comboText = text;
    return c;
}

// Leaves comboText empty, so a chosen file can only come from the list.
VoiceChoice randomOf(const QStringList &paths)
{
    VoiceChoice c;
    c.random = true;
    c.fullPaths = paths;
    return c;
}

// The starting point of the cases: announcements on, voice mode, and scheme 1 of 3. Scheme 1 is
// not the last, so breakInsteadOfEnd takes effect as soon as a case turns it on.
RingSettings voice(VoiceChoice begin, VoiceChoice peremena, VoiceChoice end)
{
    RingSettings s;
    s.announce = true;
    s.voiceMode = true;
    s.schemeCount = 3;
    s.shemNum = 1;
    s.begin = std::move(begin);
    s.peremena = std::move(peremena);
    s.end = std::move(end);
    return s;
}

// The voice choices stay filled in, so a result from the bell folder shows that they are ignored
// in this mode.
RingSettings bell()
{
    RingSettings s = voice(selected("b.mp3"), selected("p.mp3"), selected("e.mp3"));
    s.voiceMode = false;
    return s;
}

// Works on a copy, so the shared settings that the cases start from stay as they are.
RingSettings with(RingSettings s, const std::function<void(RingSettings &)> &change)
{
    change(s);
    return s;
}

// The name becomes part of the test's name, so it may hold only letters and digits and must not
// repeat.
struct RingCase
{
    const char *name;
    RingKind kind;
    RingSettings settings;
    int pick;         // what the random source returns
    QString expected;
    int expectedN;    // the list size the random source is asked about; 0: not asked
};

class ChooseRingFileTest : public ::testing::TestWithParam<RingCase>
{
};

const QStringList kPeremenaList = {"/opt/kk/sound/1/peremena/p1.mp3",
                                   "/opt/kk/sound/1/peremena/p2.mp3"};
// The third file lies in a subfolder, so the chosen path has to be taken whole from the list and
// not rebuilt from a file name.
const QStringList kBeginList = {"/opt/kk/sound/1/begin/a.mp3", "/opt/kk/sound/1/begin/b.mp3",
                                "/opt/kk/sound/1/begin/old/deep.mp3"};
const QStringList kEndList = {"/opt/kk/sound/1/end/e1.mp3"};

// Globals in one file are initialised from top to bottom. The lists must stay above these
// settings, and these above the cases built from them.
const RingSettings kSelectedAll = voice(selected("b.mp3"), selected("p.mp3"), selected("e.mp3"));
const RingSettings kRandomAll = voice(randomOf(kBeginList), randomOf(kPeremenaList), randomOf(kEndList));

// clang-format off
const std::vector<RingCase> kRingCases = {
    {"AnnounceOffVoice", RingKind::Begin, with(kSelectedAll, [](RingSettings &s) { s.announce = false; }), 0, "", 0},
    {"AnnounceOffBell", RingKind::End, with(bell(), [](RingSettings &s) { s.announce = false; }), 0, "", 0},
    {"NothingToRing", RingKind::None, kSelectedAll, 0, "", 0},

    {"SelectedBegin", RingKind::Begin, kSelectedAll, 0, "/opt/kk/sound/1/begin/b.mp3", 0},
    {"SelectedPeremena", RingKind::Peremena, kSelectedAll, 0, "/opt/kk/sound/1/peremena/p.mp3", 0},
    {"SelectedEnd", RingKind::End, kSelectedAll, 0, "/opt/kk/sound/1/end/e.mp3", 0},
    {"SelectedEmptyCombo", RingKind::Begin, voice(selected(""), {}, {}), 0, "", 0},
    {"NeitherRadioButton", RingKind::Begin, voice(VoiceChoice{false, false, "b.mp3", kBeginList}, {}, {}), 0, "", 0},

    {"RandomBegin", RingKind::Begin, kRandomAll, 1, "/opt/kk/sound/1/begin/b.mp3", 3},
    {"RandomFromASubfolder", RingKind::Begin, kRandomAll, 2, "/opt/kk/sound/1/begin/old/deep.mp3", 3},
    {"RandomPeremena", RingKind::Peremena, kRandomAll, 0, "/opt/kk/sound/1/peremena/p1.mp3", 2},
    {"RandomEnd", RingKind::End, kRandomAll, 0, "/opt/kk/sound/1/end/e1.mp3", 1},
    {"RandomEmptyList", RingKind::Begin, voice(randomOf({}), {}, {}), 0, "", 0},

    {"BreakInsteadOfEndNotLastSelected", RingKind::End,
     with(kSelectedAll, [](RingSettings &s) { s.breakInsteadOfEnd = true; }), 0, "/opt/kk/sound/1/peremena/p.mp3", 0},
    {"BreakInsteadOfEndNotLastRandom", RingKind::End,
     with(kRandomAll, [](RingSettings &s) { s.breakInsteadOfEnd = true; s.shemNum = 2; }), 1, "/opt/kk/sound/1/peremena/p2.mp3", 2},
    {"BreakInsteadOfEndUsesTheBreakChoice", RingKind::End,
     with(voice({}, randomOf(kPeremenaList), selected("e.mp3")), [](RingSettings &s) { s.breakInsteadOfEnd = true; }),
     0, "/opt/kk/sound/1/peremena/p1.mp3", 2},
    {"BreakInsteadOfEndEmptyBreakChoice", RingKind::End,
     with(voice({}, selected(""), selected("e.mp3")), [](RingSettings &s) { s.breakInsteadOfEnd = true; }), 0, "", 0},
    {"BreakInsteadOfEndLastScheme", RingKind::End,
     with(kSelectedAll, [](RingSettings &s) { s.breakInsteadOfEnd = true; s.shemNum = 3; }), 0, "/opt/kk/sound/1/end/e.mp3", 0},
    {"BreakInsteadOfEndOff", RingKind::End, kSelectedAll, 0, "/opt/kk/sound/1/end/e.mp3", 0},
    {"BreakInsteadOfEndLeavesLessonStart", RingKind::Begin,
     with(kSelectedAll, [](RingSettings &s) { s.breakInsteadOfEnd = true; }), 0, "/opt/kk/sound/1/begin/b.mp3", 0},

    {"BellBegin", RingKind::Begin, bell(), 0, "/opt/kk/sound/2/begin.mp3", 0},
    {"BellPeremena", RingKind::Peremena, bell(), 0, "/opt/kk/sound/2/peremena.mp3", 0},
    {"BellEnd", RingKind::End, bell(), 0, "/opt/kk/sound/2/end.mp3", 0},
    {"BellEndIgnoresBreakInsteadOfEnd", RingKind::End,
     with(bell(), [](RingSettings &s) { s.breakInsteadOfEnd = true; }), 0, "/opt/kk/sound/2/end.mp3", 0},
    {"BellWithEmptyVoiceLists", RingKind::Begin,
     with(voice(randomOf({}), randomOf({}), randomOf({})), [](RingSettings &s) { s.voiceMode = false; }), 0, "/opt/kk/sound/2/begin.mp3", 0},
};
// clang-format on

} // namespace

// For example, BreakInsteadOfEndNotLastRandom asks for the end ring in scheme 2 of 3. The break
// list is used instead, the source is asked for an index below 2 and returns 1, and the result is
// p2.mp3.
TEST_P(ChooseRingFileTest, PicksTheFileTheSettingsAskFor)
{
    const RingCase &c = GetParam();
    int askedN = 0;
    // Stands in for the random source and notes the range it is given. askedN stays 0 if it is not
    // called, which an empty list requires: there is no index to draw.
    const QString f = chooseRingFile(c.kind, c.settings, kAdr, [&](int n) {
        askedN = n;
        return c.pick;
    });
    EXPECT_EQ(f, c.expected);
    EXPECT_EQ(askedN, c.expectedN);
}

INSTANTIATE_TEST_SUITE_P(Rings, ChooseRingFileTest, ::testing::ValuesIn(kRingCases),
                         [](const ::testing::TestParamInfo<RingCase> &p) { return std::string(p.param.name); });

// With 300 draws from three values, the chance that a fair source misses one of them is
// practically nil.
TEST(UniformRandomIndex, StaysInRangeAndReachesEveryIndex)
{
    std::vector<int> hits(3, 0);
    for (int i = 0; i < 300; ++i) {
        const int k = uniformRandomIndex(3);
        // Fatal, because k is used as an index right after.
        ASSERT_GE(k, 0);
        ASSERT_LT(k, 3);
        ++hits[static_cast<size_t>(k)];
    }
    for (int h : hits)
        EXPECT_GT(h, 0);
}

// ---------------------------------------------------------------- RingPlayer

namespace {

// The counters serve the waits, and the events list keeps the order in which the three signals
// came.
struct RingLog
{
    int started = 0;
    int finished = 0;
    QStringList failed;
    QStringList events;

    void watch(RingPlayer &p)
    {
        // There is no receiver object, so the connection lasts until the player is destroyed or
        // disconnected. Calling watch twice on one player would log each signal twice.
        QObject::connect(&p, &RingPlayer::started, [this, &p] {
            ++started;
            events << "started " + soundName(p.currentPath());
        });
        QObject::connect(&p, &RingPlayer::finished, [this, &p] {
            ++finished;
            events << "finished " + soundName(p.currentPath());
        });
        QObject::connect(&p, &RingPlayer::failed, [this](const QString &path, const QString &reason) {
            failed << path;
            events << "failed " + soundName(path) + " (" + reason + ")";
        });
    }
};

} // namespace

TEST(RingPlayerTest, PlaysAGeneratedMp3ToItsEnd)
{
    const QString f = templateFile(kShortA);
    ASSERT_TRUE(QFileInfo(f).isFile()) << f.toStdString();

    RingPlayer p;
    RingLog log;
    log.watch(p);
    p.ring(f, 40);

    // Waits for either outcome, so a file that fails ends the wait at once instead of running into
    // the timeout.
    ASSERT_TRUE(waitUntil([&] { return log.finished > 0 || !log.failed.isEmpty(); }));
    EXPECT_EQ(log.events, QStringList({"started peremena.mp3", "finished peremena.mp3"}));
    // The volume is given in percent and set as a fraction: 40 becomes 0.4.
    EXPECT_FLOAT_EQ(p.player().audioOutput()->volume(), 0.4f);
    EXPECT_GT(p.player().duration(), 1000);
}

TEST(RingPlayerTest, APreparedFileStartsWithoutReloading)
{
    const QString f = templateFile(kShortA);
    RingPlayer p;
    RingLog log;
    log.watch(p);
    int loads = 0;
    // Counts how often the player enters the loading state, which is how a reload would show.
    QObject::connect(&p.player(), &QMediaPlayer::mediaStatusChanged, [&](QMediaPlayer::MediaStatus s) {
        if (s == QMediaPlayer::LoadingMedia)
            ++loads;
    });

    p.prepare(f);
    // The ring has to come after loading is complete, or the test would be about ringing a file
    // still being loaded.
    ASSERT_TRUE(waitUntil([&] { return p.player().mediaStatus() == QMediaPlayer::LoadedMedia; }));
    EXPECT_EQ(log.started, 0);
    // Taken after the preparation, so only loads caused by the rings count against the check at
    // the end.
    const int loadsBeforeRing = loads;

    // The same file rung twice: once prepared, once again after it has played to its end.
    for (int round = 1; round <= 2; ++round) {
        p.ring(f, 100);
        ASSERT_TRUE(waitUntil([&] { return log.finished == round || !log.failed.isEmpty(); }))
            << "round " << round;
        EXPECT_EQ(log.started, round);
        EXPECT_TRUE(log.failed.isEmpty());
    }
    EXPECT_EQ(loads, loadsBeforeRing);
}

TEST(RingPlayerTest, RingingTheFilePlayingStartsItOver)
{
    const QString f = templateFile(kLong);
    RingPlayer p;
    RingLog log;
    log.watch(p);
    p.ring(f, 100);
    // Far enough in that a position under 1000 after the second ring can only mean a return to the
    // beginning.
    ASSERT_TRUE(waitUntil([&] { return p.player().position() > 1500; }));

    p.ring(f, 100);
    // No events have run since the second ring, so started must be emitted before ring() returns
    // when the file is already loaded.
    EXPECT_EQ(log.started, 2);
    EXPECT_LT(p.player().position(), 1000);
    ASSERT_TRUE(waitUntil([&] { return log.finished > 0; }));
    // The run that was cut off must not report an end; only the second one does.
    EXPECT_EQ(log.finished, 1);
}

TEST(RingPlayerTest, ANewRingCutsOffTheEarlierOne)
{
    const QString longFile = templateFile(kLong);
    const QString shortFile = templateFile(kShortB);
    RingPlayer p;
    RingLog log;
    log.watch(p);

    p.ring(longFile, 100);
    // The long file has to be playing before the calls below try to disturb it.
    ASSERT_TRUE(waitUntil([&] { return log.started == 1; }));

    // Neither preparing another file nor an empty ring interrupts a ring.
    p.prepare(shortFile);
    // An empty path is what chooseRingFile gives when there is nothing to ring, so it has to leave
    // the player as it is.
    p.ring(QString(), 100);
    EXPECT_EQ(p.currentPath(), longFile);
    EXPECT_EQ(p.player().playbackState(), QMediaPlayer::PlayingState);

    p.ring(shortFile, 100);
    ASSERT_TRUE(waitUntil([&] { return log.finished > 0 || !log.failed.isEmpty(); }));
    // Leaves time for a late signal from the file cut off, which must not appear in the log.
    runEventsFor(300);
    EXPECT_EQ(log.events, QStringList({"started end.mp3", "started uroki_okoncheny.mp3",
                                       "finished uroki_okoncheny.mp3"}));
    EXPECT_EQ(p.player().source(), QUrl::fromLocalFile(shortFile));
}

TEST(RingPlayerTest, ARingWhileAnotherFileIsStillLoadingPlaysTheRungFile)
{
    const QString prepared = templateFile(kLong);
    const QString rung = templateFile(kShortB);
    RingPlayer p;
    RingLog log;
    log.watch(p);

    p.prepare(prepared);
    // The test depends on loading being asynchronous: the ring below must arrive while the first
    // file is still on its way.
    ASSERT_EQ(p.player().mediaStatus(), QMediaPlayer::LoadingMedia);
    p.ring(rung, 70);

    ASSERT_TRUE(waitUntil([&] { return log.finished > 0 || !log.failed.isEmpty(); }));
    // The prepared file is missing from the log, so the end of its loading must not start it once
    // another file has been rung.
    EXPECT_EQ(log.events, QStringList({"started uroki_okoncheny.mp3", "finished uroki_okoncheny.mp3"}));
    EXPECT_FLOAT_EQ(p.player().audioOutput()->volume(), 0.7f);
}

TEST(RingPlayerTest, AFileThatCannotBePlayedFailsQuietlyOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case { const char *name; QByteArray content; bool create; };
    const std::vector<Case> cases = {
        {"missing.mp3", {}, false},
        {"garbage.mp3", garbage(8000), true},
        {"text.mp3", "this is not a sound\n", true},
        {"empty.mp3", {}, true},
    };
    const QString good = templateFile(kShortA);

    // One player goes through all the cases, so a fault left over from one bad file would show in
    // the next.
    RingPlayer p;
    RingLog log;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.path() + QLatin1Char('/') + QLatin1String(c.name);
        if (c.create)
            writeFile(path, c.content);
        // Clearing the log and watching again go together with the disconnect at the end of the
        // pass; without it the signals would be counted twice from the second case on.
        log = {};
        log.watch(p);

        p.prepare(path);  // a bad file may be prepared too: only its ring reports
        // Gives the backend time to find the fault while the file is only prepared, when nothing
        // may be reported yet.
        runEventsFor(100);
        EXPECT_TRUE(log.failed.isEmpty());

        p.ring(path, 100);
        ASSERT_TRUE(waitUntil([&] { return !log.failed.isEmpty(); }));
        runEventsFor(300);  // the backend reports some faults twice
        EXPECT_EQ(log.failed, QStringList{path});
        EXPECT_EQ(log.started, 0);

        // The player is not stuck: the next ring plays.
        p.ring(good, 100);
        ASSERT_TRUE(waitUntil([&] { return log.started == 1; }));
        // Cuts the good file off so that its end is not signalled during the next case.
        p.stop();
        // Removes every connection made to this player's own signals. Those of the QMediaPlayer
        // inside it belong to another sender and stay.
        QObject::disconnect(&p, nullptr, nullptr, nullptr);
    }
}

// ---------------------------------------------------------------- BreakMusic

class BreakMusicTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The music's stage and position are kept in the global mus_ variables, which outlast a
        // test. Without the reset a test would go on from where the one before stopped.
        resetSharedState();
        ASSERT_TRUE(dir.isValid());
        a = dir.path() + "/a.mp3";
        b = dir.path() + "/b.mp3";
        bad = dir.path() + "/bad.mp3";
        ASSERT_TRUE(QFile::copy(templateFile(kShortA), a));
        // b is cut short, like an interrupted download: the player reports a duration from the
        // file's header that the last position never reaches (889 of 927 ms here), so only the
        // end-of-media status tells that it is over.
        QFile whole(templateFile(kShortB));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        // Integer arithmetic keeps the first six tenths of the bytes.
        writeFile(b, whole.read(whole.size() * 6 / 10));
        writeFile(bad, garbage(8000));

        // Replaces the normal start delay with 20 ms, so the tests do not have to wait for it.
        music.setStartInterval(20);
        music.setMusicOn(true);
        QObject::connect(&music, &BreakMusic::fileStarted, [this](int i, const QString &path) {
            started.push_back(i);
            log << QStringLiteral("start %1 %2").arg(i).arg(soundName(path));
        });
        QObject::connect(&music, &BreakMusic::fileFailed, [this](const QString &path, const QString &) {
            log << "failed " + soundName(path);
        });
        // Taken from the media player itself, so the log shows whether a file had ended before the
        // next one started.
        QObject::connect(&music.player(), &QMediaPlayer::mediaStatusChanged, [this](QMediaPlayer::MediaStatus s) {
            if (s == QMediaPlayer::EndOfMedia)
                log << "end";
        });
    }

    bool waitForStarts(size_t n, int timeoutMs = 20000)
    {
        return waitUntil([&] { return started.size() >= n; }, timeoutMs);
    }
    bool waitForPlaying()
    {
        // The playing state alone can hold before any data has been buffered, so both are needed
        // to know that sound is under way.
        return waitUntil([&] {
            return music.player().playbackState() == QMediaPlayer::PlayingState
                && music.player().mediaStatus() == QMediaPlayer::BufferedMedia;
        });
    }

    QTemporaryDir dir;
    QString a, b, bad;
    BreakMusic music;
    std::vector<int> started;
    QStringList log;
};

TEST_F(BreakMusicTest, StartsAfterTheStartIntervalAndPlaysAtTheMusicVolume)
{
    // A separate object, because SetUp has already changed the interval of the shared one.
    BreakMusic fresh;
    EXPECT_EQ(fresh.Timer1.interval(), BreakMusic::kStartIntervalMs);
    EXPECT_FALSE(fresh.Timer1.isActive());

    music.setMusicList({a, b});
    EXPECT_EQ(mus_pl2_kol, 2);
    // -1 means no file has been started yet, so the next index is 0.
    EXPECT_EQ(mus_pl2_num, -1);
    music.setVolume(60);
    music.startIfIdle();
    // Stage 1 waits out the start interval. When the first file starts the stage becomes 2, and
    // the same timer goes over to the polling interval.
    EXPECT_EQ(mus_peremen, 1);
    EXPECT_EQ(music.Timer1.interval(), 20);
    EXPECT_TRUE(music.Timer1.isActive());

    ASSERT_TRUE(waitForStarts(1));
    EXPECT_EQ(mus_peremen, 2);
    EXPECT_EQ(music.Timer1.interval(), BreakMusic::kPollIntervalMs);
    EXPECT_FLOAT_EQ(music.player().audioOutput()->volume(), 0.6f);

    ASSERT_TRUE(waitForPlaying());
    music.setVolume(25);  // the slider acts on the file playing
    EXPECT_FLOAT_EQ(music.player().audioOutput()->volume(), 0.25f);

    // A second start while the timer runs changes nothing.
    music.startIfIdle();
    EXPECT_EQ(mus_peremen, 2);
    EXPECT_EQ(music.Timer1.interval(), BreakMusic::kPollIntervalMs);
}

TEST_F(BreakMusicTest, MovesOnAtTheEndOfEachFileAndWrapsAround)
{
    music.setMusicList({a, b});
    music.startIfIdle();

    ASSERT_TRUE(waitForStarts(3));
    // Both files reach their end before the next start, including b, whose length is misreported.
    // After index 1 the list wraps to 0.
    EXPECT_EQ(log, QStringList({"start 0 a.mp3", "end", "start 1 b.mp3", "end", "start 0 a.mp3"}));
    EXPECT_EQ(mus_pl2_num, 0);
}

TEST_F(BreakMusicTest, TheNextBreakGoesOnAfterTheFileLastStarted)
{
    music.setMusicList({a, b});
    music.startIfIdle();
    ASSERT_TRUE(waitForStarts(1));
    ASSERT_TRUE(waitForPlaying());

    music.stop();  // the lesson bell cuts the file off
    EXPECT_FALSE(music.Timer1.isActive());
    EXPECT_EQ(music.player().playbackState(), QMediaPlayer::StoppedState);
    // Stopping keeps the index of the file last started, and this is what lets the next break go
    // on with index 1 instead of repeating the file.
    EXPECT_EQ(mus_pl2_num, 0);
    music.stop();  // stopping again is harmless

    music.startIfIdle();
    ASSERT_TRUE(waitForStarts(2));
    EXPECT_EQ(started, std::vector<int>({0, 1}));
}

TEST_F(BreakMusicTest, TurningMusicOffStopsItAndOnAgainGoesOnWithTheNextFile)
{
    music.setMusicList({a, b});
    music.startIfIdle();
    ASSERT_TRUE(waitForStarts(1));
    ASSERT_TRUE(waitForPlaying());

    music.setMusicOn(false);
    // The wait allows for a stop that comes with a later timer tick and not within the call that
    // turns the music off.
    ASSERT_TRUE(waitUntil([&] { return !music.Timer1.isActive(); }));
    EXPECT_EQ(music.player().playbackState(), QMediaPlayer::StoppedState);

    music.startIfIdle();  // the bell clock's next break tick, music still off
    EXPECT_FALSE(music.Timer1.isActive());

    music.setMusicOn(true);
    music.startIfIdle();
    ASSERT_TRUE(waitForStarts(2));
    // Turning the music off and on keeps the position, just as a stop does: after index 0 comes 1.
    EXPECT_EQ(started, std::vector<int>({0, 1}));
}

TEST_F(BreakMusicTest, AFileThatCannotBePlayedIsSkipped)
{
    music.setMusicList({bad, a});
    music.startIfIdle();

    ASSERT_TRUE(waitForStarts(2));
    ASSERT_TRUE(waitForPlaying());
    // There is no "end" between the two starts, so the failure itself has to move the list on.
    EXPECT_EQ(log, QStringList({"start 0 bad.mp3", "failed bad.mp3", "start 1 a.mp3"}));
}

TEST_F(BreakMusicTest, WhenEveryFileFailsItWaitsTheStartIntervalBeforeTryingAgain)
{
    // Long enough for the checks below to find the player waiting; with 20 ms it could have begun
    // the next attempt already.
    music.setStartInterval(400);
    const QString missing = dir.path() + "/deleted_since.mp3";
    music.setMusicList({bad, missing});
    music.startIfIdle();

    ASSERT_TRUE(waitUntil([&] { return log.size() >= 4; }));
    EXPECT_EQ(log, QStringList({"start 0 bad.mp3", "failed bad.mp3", "start 1 deleted_since.mp3",
                                "failed deleted_since.mp3"}));
    // After a full round of failures the stage goes back to 1, so a list of broken files is tried
    // at the slow pace and not in a tight loop.
    ASSERT_TRUE(waitUntil([&] { return mus_peremen == 1; }));
    EXPECT_EQ(music.Timer1.interval(), 400);
    EXPECT_TRUE(music.Timer1.isActive());

    // And it does try again: the list may have become playable.
    ASSERT_TRUE(waitForStarts(3));
    // The new attempt follows on from index 1 and therefore wraps to 0.
    EXPECT_EQ(started.back(), 0);
}

TEST_F(BreakMusicTest, AnEmptyListTicksAndDoesNothing)
{
    music.setMusicList({});
    music.startIfIdle();
    // About ten ticks of the 20 ms timer, enough for a tick to go wrong on an empty list.
    runEventsFor(200);

    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(music.Timer1.isActive());
    EXPECT_EQ(music.Timer1.interval(), 20);
    // The stage stays at 1, so with no files the timer never goes over to polling.
    EXPECT_EQ(mus_peremen, 1);
}

TEST_F(BreakMusicTest, AOneFileListRepeatsThatFile)
{
    music.setMusicList({a});
    music.startIfIdle();
    ASSERT_TRUE(waitForStarts(2));
    // With one file the index after 0 is 0 again, and the file plays from its start once more
    // after its end.
    EXPECT_EQ(log, QStringList({"start 0 a.mp3", "end", "start 0 a.mp3"}));
}
