// The one-copy lock: a live copy's lock stops a second start; a lock that cannot be made at all
// (a full or unusable runtime folder) is a failure of its own, never "already running".

#include "core/instance_guard.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kk;

TEST(InstanceGuard, OnlyALiveCopysLockMeansAnotherCopyRuns)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A regular file where the runtime folder should be: no lock can be made inside it.
    QFile blocker(dir.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const struct {
        const char *what;
        QString folder;
        bool anotherHolds;
        InstanceGuard::Outcome expected;
    } cases[] = {
        {"the first copy", dir.path(), false, InstanceGuard::Outcome::Acquired},
        {"a second copy", dir.path(), true, InstanceGuard::Outcome::HeldByAnother},
        {"a folder that cannot hold the lock", dir.filePath(QStringLiteral("blocked/runtime")), false,
         InstanceGuard::Outcome::Failed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        InstanceGuard first(c.folder);
        if (c.anotherHolds) {
            ASSERT_EQ(first.tryAcquire(), InstanceGuard::Outcome::Acquired);
        }
        InstanceGuard guard(c.folder);
        EXPECT_EQ(guard.tryAcquire(), c.expected);
        EXPECT_EQ(guard.failure().isEmpty(), c.expected != InstanceGuard::Outcome::Failed);
    }
}
