// The one-copy lock in the runtime folder, and what a failure to take it means.

#include "core/instance_guard.h"

#include <QDir>
#include <QFileInfo>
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

InstanceGuard::Outcome InstanceGuard::tryAcquire(int waitMs)
{
    if (m_lock->isLocked() || m_lock->tryLock(waitMs))
        return Outcome::Acquired;
    switch (m_lock->error()) {
    case QLockFile::LockFailedError:
        return Outcome::HeldByAnother;
    case QLockFile::PermissionError:
        m_failure = QStringLiteral("нет прав на запись в папку %1").arg(QDir::toNativeSeparators(QFileInfo(m_path).path()));
        return Outcome::Failed;
    default:
        m_failure = QStringLiteral("не удалось записать файл %1 (нет места на диске или папки нет)")
                        .arg(QDir::toNativeSeparators(m_path));
        return Outcome::Failed;
    }
}

} // namespace kk
