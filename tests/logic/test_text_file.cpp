// The program's file layer against what a school's folder may hold: FIFOs and folders in a file's
// place, huge files, and the leftovers of a write cut short.

#include "core/text_file.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kk;

TEST(ReadFileBytes, OnlyRegularFilesAndNeverBlocks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath("fifo.ini");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ini"));

    QByteArray out = "untouched";
    QElapsedTimer t;
    t.start();
    EXPECT_THROW(readFileBytes(fifo, out, 1024), FileError);  // no writer: a plain open would wait for ever
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_THROW(readFileBytes(dir.filePath("folder.ini"), out, 1024), FileError);
    EXPECT_FALSE(readFileBytes(dir.filePath("missing.ini"), out, 1024));
    EXPECT_FALSE(readFileBytes(dir.filePath("missing/deeper.ini"), out, 1024));
    EXPECT_EQ(out, QByteArray("untouched"));
}

TEST(ReadFileBytes, ReadsAtMostTheCap)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("big.ini");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray line(1000, 'x');
    for (int i = 0; i < 10000; ++i)  // 10 MB
        f.write(line);
    f.close();
    QByteArray out;
    ASSERT_TRUE(readFileBytes(path, out, 64 * 1024));
    EXPECT_EQ(out.size(), 64 * 1024);

    writeFileAtomic(path, "short");
    ASSERT_TRUE(readFileBytes(path, out, 64 * 1024));
    EXPECT_EQ(out, QByteArray("short"));
}

// Of a file written by appending, the tail within the cap, from its first whole line: a cap that
// falls inside a line drops that line, one that falls just after a line end keeps the next whole.
TEST(ReadFileTail, TheNewestWholeLinesWithinTheCap)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("journal.log");
    writeFileAtomic(path, "aaa\nbbb\nccc\n");
    const struct {
        qint64 cap;
        QByteArray expected;
    } cases[] = {
        {64, "aaa\nbbb\nccc\n"},
        {12, "aaa\nbbb\nccc\n"},
        {8, "bbb\nccc\n"},  // the cap begins just after a line end
        {7, "ccc\n"},        // the cap begins inside "bbb"
        {1, ""},
    };
    for (const auto &c : cases) {
        QByteArray out;
        ASSERT_TRUE(readFileTail(path, out, c.cap));
        EXPECT_EQ(out, c.expected) << c.cap;
    }
    QByteArray out;
    EXPECT_FALSE(readFileTail(dir.filePath("missing.log"), out, 64));
    EXPECT_THROW(readFileTail(dir.path(), out, 64), FileError);
}

TEST(StaleTemporaryFiles, OnlyTheProgramsOwnAreRemoved)
{
    QTemporaryDir dir;
    const QStringList stale = {"Основное.ini.kk-tmp-a1B2c3", "spisok.ini.kk-tmp-XyZ789"};
    const QStringList kept = {"Основное.ini", "Основное.ini.backup", "s.ini.rOJksc", "notes.kk-tmp-1234567", "x.kk-tmp-"};
    for (const QString &name : stale + kept) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(removeStaleTemporaryFiles(dir.path()), 2);
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    QStringList expected = kept;
    expected.sort();
    EXPECT_EQ(left, expected);
}

TEST(WriteFileAtomic, LeavesNoTemporaryAndAReadableFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("spisok.ini");
    writeFileAtomic(path, "one");
    writeFileAtomic(path, "two");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"spisok.ini"});
    EXPECT_TRUE(QFileInfo(path).permissions().testFlag(QFileDevice::ReadOther));
    QByteArray out;
    ASSERT_TRUE(readFileBytes(path, out, 100));
    EXPECT_EQ(out, QByteArray("two"));
}
