#include "core/instance_guard.h"

#include <QDir>
#include <QStandardPaths>

namespace kk {

namespace {
QString defaultFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}
} // namespace

InstanceGuard::InstanceGuard(const QString &folder)
    : m_path((folder.isEmpty() ? defaultFolder() : folder) + QLatin1Char('/')
             + QLatin1String(kInstanceName) + QLatin1String(".lock"))
    , m_lock(std::make_unique<QLockFile>(m_path))
{
    // Only a lock whose owner process is gone counts as stale, never one that is merely old.
    m_lock->setStaleLockTime(0);
}

bool InstanceGuard::tryAcquire(int waitMs)
{
    return m_lock->isLocked() || m_lock->tryLock(waitMs);
}

} // namespace kk
