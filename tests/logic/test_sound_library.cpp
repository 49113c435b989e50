// The installation's sound files: listing folders by their bytes, and the choice of the file a
// ring plays.

#include "bells/music_scan.h"
#include "bells/sound_library.h"
#include "core/program_folder.h"
#include "core/settings.h"
#include "core/text_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <vector>

using namespace kk;

void PrintTo(const QByteArray &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

void writeFile(const QByteArray &path, const QByteArray &data)
{
    std::filesystem::create_directories(std::filesystem::path(path.toStdString()).parent_path());
    QFile f(QFile::decodeName(path));
    std::FILE *raw = std::fopen(path.constData(), "wb");
    ASSERT_TRUE(raw) << path.toStdString();
    std::fwrite(data.constData(), 1, static_cast<size_t>(data.size()), raw);
    std::fclose(raw);
}

QList<QByteArray> pathsOf(const QList<SoundFile> &files)
{
    QList<QByteArray> paths;
    for (const SoundFile &f : files)
        paths << f.path;
    return paths;
}

class ListingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = QFile::encodeName(dir.path());
        for (const char *f : {"a.mp3", "sub/b.mp3", "sub/deeper/c.mp3", "sub/d.wav", ".hidden.mp3", "z/e.mp3"})
            writeFile(root + '/' + f, "x");
        QDir(dir.path()).mkpath(QStringLiteral("empty"));
    }

    // The order the file system gives, walked independently: a subfolder's files stand where
    // the subfolder is listed.
    static void expectedOrder(const std::filesystem::path &folder, QList<QByteArray> &out)
    {
        for (const auto &e : std::filesystem::directory_iterator(folder)) {
            if (e.is_directory())
                expectedOrder(e.path(), out);
            if (e.is_regular_file())
                out.append(QByteArray::fromStdString(e.path().string()));
        }
    }

    QTemporaryDir dir;
    QByteArray root;
};

} // namespace

TEST_F(ListingTest, ListsEveryFileBelowInFileSystemOrder)
{
    const QList<SoundFile> files = listFilesRecursively(root);

    QList<QByteArray> expected;
    expectedOrder(root.toStdString(), expected);
    EXPECT_EQ(pathsOf(files), expected);

    QList<QByteArray> sorted = pathsOf(files);
    std::sort(sorted.begin(), sorted.end());
    const QList<QByteArray> all = {root + "/.hidden.mp3", root + "/a.mp3", root + "/sub/b.mp3",
                                   root + "/sub/d.wav", root + "/sub/deeper/c.mp3", root + "/z/e.mp3"};
    EXPECT_EQ(sorted, all);
    for (const SoundFile &f : files)
        EXPECT_TRUE(f.path.endsWith('/' + f.fileName)) << f.path.toStdString();
}

TEST_F(ListingTest, MissingFolderOrAFileGivesNothing)
{
    EXPECT_TRUE(listFilesRecursively(root + "/nowhere").isEmpty());
    EXPECT_TRUE(listFilesRecursively(root + "/a.mp3").isEmpty());
    EXPECT_TRUE(listFilesRecursively(QByteArray()).isEmpty());
}

TEST_F(ListingTest, LinksLoopingBackAreNotFollowedForEver)
{
    ASSERT_TRUE(QFile::link(dir.path(), dir.path() + "/sub/back_to_root"));
    ASSERT_TRUE(QFile::link(dir.path() + "/sub/b.mp3", dir.path() + "/link_to_b.mp3"));
    ASSERT_TRUE(QFile::link(dir.path() + "/gone.mp3", dir.path() + "/broken.mp3"));

    const QList<QByteArray> files = pathsOf(listFilesRecursively(root));

    EXPECT_TRUE(files.contains(root + "/link_to_b.mp3"));
    EXPECT_FALSE(files.contains(root + "/broken.mp3"));
    EXPECT_EQ(files.count(root + "/a.mp3"), 1);
    EXPECT_EQ(files.size(), 7);
}

// Names copied from a Windows machine are Windows-1251 bytes: they are listed by those bytes, so
// that they can be played, and shown as the Russian words they are. A FIFO is no sound file: a
// player opening it would wait for ever.
TEST_F(ListingTest, ForeignNamesByTheirBytesAndNoFifos)
{
    const QByteArray cp1251 = encode1251(QStringLiteral("Звонок.mp3"));
    writeFile(root + "/empty/" + cp1251, "x");
    ASSERT_EQ(::mkfifo((root + "/empty/pipe.mp3").constData(), 0600), 0);

    const QList<SoundFile> files = listFilesRecursively(root + "/empty");
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files.first().path, root + "/empty/" + cp1251);
    EXPECT_EQ(files.first().fileName, cp1251);
    EXPECT_EQ(files.first().displayName, QStringLiteral("Звонок.mp3"));
}

// A music folder is filled by hand: a link to "/", a chain of links that doubles at every level,
// or simply too many files must not keep the listing going for minutes. Each real folder is
// listed once, and a bound ends the rest with `cut` set.
TEST_F(ListingTest, EveryRealFolderOnceAndBoundsEndTheRest)
{
    // Sixteen folders, each with two links to the next: 65,536 paths to the last one's file.
    for (int i = 0; i < 16; ++i) {
        const QByteArray level = root + "/chain/" + QByteArray::number(i);
        ASSERT_TRUE(QDir().mkpath(QFile::decodeName(level)));
        writeFile(level + "/f.mp3", "x");
    }
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(root + "/chain/16")));
    for (int i = 0; i < 16; ++i) {
        for (const char *link : {"/a", "/b"})
            ASSERT_TRUE(QFile::link(QFile::decodeName(root + "/chain/" + QByteArray::number(i + 1)),
                                    QFile::decodeName(root + "/chain/" + QByteArray::number(i) + link)));
    }
    // A chain as deep as the depth bound allows, and one level deeper.
    QByteArray deep = root + "/deep";
    for (int i = 0; i < 14; ++i) {
        deep += "/d";
        writeFile(deep + "/g.mp3", "x");
    }

    const struct {
        const char *what;
        QByteArray folder;
        ListingBounds bounds;
        int files;
        bool cut;
    } cases[] = {
        // Each of the 16 folders is reached first by one of the two links of the folder above.
        {"doubling links", root + "/chain/0", {20, 10'000, 10'000}, 16, false},
        {"file bound", root + "/chain/0", {20, 5, 10'000}, 5, true},
        {"depth bound", root + "/deep", {12, 10'000, 10'000}, 12, true},
        {"within depth", root + "/deep", {14, 10'000, 10'000}, 14, false},
        {"time bound", root + "/chain/0", {12, 10'000, -1}, 0, true},
    };
    // The plain listing of the start-up scan: the default depth bound, each folder once.
    EXPECT_EQ(listFilesRecursively(root + "/chain/0").size(), 13);
    for (const auto &c : cases) {
        const Listing listing = listFiles(c.folder, c.bounds);
        EXPECT_EQ(listing.files.size(), c.files) << c.what;
        EXPECT_EQ(listing.cut, c.cut) << c.what;
    }

    // A link to the whole file system ends within its bounds too.
    ASSERT_TRUE(QFile::link(QStringLiteral("/"), dir.path() + QStringLiteral("/empty/root")));
    const Listing everything = listFiles(root + "/empty", {12, 2000, 5000});
    EXPECT_TRUE(everything.cut);
    EXPECT_LE(everything.files.size(), 2000);
}

// The music is listed on a thread of its own and reported on the owner's; a scan started again
// before the first ends reports once, with the newest folder.
TEST_F(ListingTest, MusicIsListedAwayFromTheCallerAndReportedOnce)
{
    MusicScan scan;
    QSignalSpy finished(&scan, &MusicScan::finished);
    scan.start(root + "/empty");
    scan.start(root + "/sub");
    ASSERT_TRUE(finished.wait(5000));
    QCoreApplication::processEvents();
    ASSERT_EQ(finished.size(), 1);
    const auto files = finished.first().at(0).value<QList<SoundFile>>();
    EXPECT_EQ(files.size(), 3);
    EXPECT_FALSE(finished.first().at(1).toBool());
}

// A listing cut by its bounds is told to the user once, with the folder and what was found; a
// whole one is not told at all.
TEST_F(ListingTest, ACutMusicListingIsToldOnce)
{
    for (const bool cut : {false, true}) {
        MusicScan scan;
        QSignalSpy finished(&scan, &MusicScan::finished);
        QSignalSpy told(&scan, &MusicScan::userMessage);
        scan.start(root + "/sub", cut ? ListingBounds{12, 2, 5000} : ListingBounds{});
        ASSERT_TRUE(finished.wait(5000));
        QCoreApplication::processEvents();
        ASSERT_EQ(told.size(), cut ? 1 : 0) << "cut " << cut;
        if (cut) {
            const QString text = told.first().at(0).toString();
            EXPECT_TRUE(text.contains(QFile::decodeName(root + "/sub"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("(2)"))) << text.toStdString();
        }
    }
}

// ---------------------------------------------------------------- the ring's file

namespace {

const ProgramFolder kFolder(QStringLiteral("/opt/kk"));

SoundFile file(const QByteArray &path)
{
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    return {path, name, QString::fromUtf8(name)};
}

SoundLibrary library()
{
    SoundLibrary l;
    l.begin = {file("/opt/kk/sound/1/begin/a.mp3"), file("/opt/kk/sound/1/begin/b.mp3"),
               file("/opt/kk/sound/1/begin/old/deep.mp3")};
    l.breaks = {file("/opt/kk/sound/1/peremena/p1.mp3"), file("/opt/kk/sound/1/peremena/p2.mp3")};
    l.end = {file("/opt/kk/sound/1/end/e1.mp3")};
    return l;
}

SettingValues chosen(int begin, int brk, int end)
{
    SettingValues s;
    s.beginSound = {false, begin};
    s.breakSound = {false, brk};
    s.endSound = {false, end};
    return s;
}

SettingValues with(SettingValues s, const std::function<void(SettingValues &)> &change)
{
    change(s);
    return s;
}

struct RingCase
{
    const char *name;
    RingKind kind;
    SettingValues settings;
    bool lastScheme;
    SoundLibrary library;
    int pick;             // what the random source returns
    QByteArray expected;
    int expectedN;        // the list size the random source is asked about; 0: not asked
};

const SettingValues kChosen = chosen(1, 0, 0);
const SettingValues kRandom;  // a new installation picks every kind at random
const SettingValues kBell = with(kChosen, [](SettingValues &s) { s.voiceMode = false; });

// clang-format off
const std::vector<RingCase> kRingCases = {
    {"AnnouncementsOffVoice", RingKind::Begin, with(kChosen, [](SettingValues &s) { s.announcementsOn = false; }), false, library(), 0, "", 0},
    {"AnnouncementsOffBell", RingKind::End, with(kBell, [](SettingValues &s) { s.announcementsOn = false; }), false, library(), 0, "", 0},
    {"NothingToRing", RingKind::None, kChosen, false, library(), 0, "", 0},

    {"ChosenBegin", RingKind::Begin, kChosen, false, library(), 0, "/opt/kk/sound/1/begin/b.mp3", 0},
    {"ChosenBreak", RingKind::Break, kChosen, false, library(), 0, "/opt/kk/sound/1/peremena/p1.mp3", 0},
    {"ChosenEnd", RingKind::End, kChosen, true, library(), 0, "/opt/kk/sound/1/end/e1.mp3", 0},
    {"ChosenFromASubfolderIsLookedForInTheFolder", RingKind::Begin, chosen(2, 0, 0), false, library(), 0, "/opt/kk/sound/1/begin/deep.mp3", 0},
    {"ChosenIndexOutOfRange", RingKind::Begin, chosen(7, 0, 0), false, library(), 0, "", 0},
    {"ChosenFromAnEmptyFolder", RingKind::Begin, kChosen, false, SoundLibrary{}, 0, "", 0},

    {"RandomBegin", RingKind::Begin, kRandom, false, library(), 1, "/opt/kk/sound/1/begin/b.mp3", 3},
    {"RandomFromASubfolder", RingKind::Begin, kRandom, false, library(), 2, "/opt/kk/sound/1/begin/old/deep.mp3", 3},
    {"RandomBreak", RingKind::Break, kRandom, false, library(), 0, "/opt/kk/sound/1/peremena/p1.mp3", 2},
    {"RandomEnd", RingKind::End, kRandom, true, library(), 0, "/opt/kk/sound/1/end/e1.mp3", 1},
    {"RandomEmptyFolder", RingKind::Begin, kRandom, false, SoundLibrary{}, 0, "", 0},

    {"BreakInsteadOfEndNotLastChosen", RingKind::End,
     with(kChosen, [](SettingValues &s) { s.breakInsteadOfEnd = true; }), false, library(), 0, "/opt/kk/sound/1/peremena/p1.mp3", 0},
    {"BreakInsteadOfEndNotLastRandom", RingKind::End,
     with(kRandom, [](SettingValues &s) { s.breakInsteadOfEnd = true; }), false, library(), 1, "/opt/kk/sound/1/peremena/p2.mp3", 2},
    {"BreakInsteadOfEndUsesTheBreakChoice", RingKind::End,
     with(kRandom, [](SettingValues &s) { s.breakInsteadOfEnd = true; s.endSound = {false, 0}; }), false, library(), 0,
     "/opt/kk/sound/1/peremena/p1.mp3", 2},
    {"BreakInsteadOfEndLastScheme", RingKind::End,
     with(kChosen, [](SettingValues &s) { s.breakInsteadOfEnd = true; }), true, library(), 0, "/opt/kk/sound/1/end/e1.mp3", 0},
    {"BreakInsteadOfEndOff", RingKind::End, kChosen, false, library(), 0, "/opt/kk/sound/1/end/e1.mp3", 0},
    {"BreakInsteadOfEndLeavesLessonStart", RingKind::Begin,
     with(kChosen, [](SettingValues &s) { s.breakInsteadOfEnd = true; }), false, library(), 0, "/opt/kk/sound/1/begin/b.mp3", 0},

    {"BellBegin", RingKind::Begin, kBell, false, library(), 0, "/opt/kk/sound/2/begin.mp3", 0},
    {"BellBreak", RingKind::Break, kBell, false, library(), 0, "/opt/kk/sound/2/peremena.mp3", 0},
    {"BellEnd", RingKind::End, kBell, true, library(), 0, "/opt/kk/sound/2/end.mp3", 0},
    {"BellEndIgnoresBreakInsteadOfEnd", RingKind::End,
     with(kBell, [](SettingValues &s) { s.breakInsteadOfEnd = true; }), false, library(), 0, "/opt/kk/sound/2/end.mp3", 0},
    {"BellWithEmptyVoiceFolders", RingKind::Begin, kBell, false, SoundLibrary{}, 0, "/opt/kk/sound/2/begin.mp3", 0},
};
// clang-format on

class ChooseRingFileTest : public ::testing::TestWithParam<RingCase>
{
};

} // namespace

TEST_P(ChooseRingFileTest, PicksTheFileTheSettingsAskFor)
{
    const RingCase &c = GetParam();
    RingContext context;
    context.settings = &c.settings;
    context.library = &c.library;
    context.folder = &kFolder;
    context.lastScheme = c.lastScheme;
    int askedN = 0;
    const QByteArray f = chooseRingFile(c.kind, context, [&](int n) {
        askedN = n;
        return c.pick;
    });
    EXPECT_EQ(f, c.expected);
    EXPECT_EQ(askedN, c.expectedN);
}

INSTANTIATE_TEST_SUITE_P(Rings, ChooseRingFileTest, ::testing::ValuesIn(kRingCases),
                         [](const ::testing::TestParamInfo<RingCase> &p) { return std::string(p.param.name); });

TEST(UniformRandomIndex, StaysInRangeAndReachesEveryIndex)
{
    std::vector<int> hits(3, 0);
    for (int i = 0; i < 300; ++i) {
        const int k = uniformRandomIndex(3);
        ASSERT_GE(k, 0);
        ASSERT_LT(k, 3);
        ++hits[static_cast<size_t>(k)];
    }
    for (int h : hits)
        EXPECT_GT(h, 0);
}
