#pragma once
// Lets exactly one copy of the program run per user session. The lock file lives in the user's
// runtime folder; a copy that crashed leaves a stale lock that the next start takes over.

#include <QLockFile>
#include <QString>

#include <memory>

namespace kk {

constexpr const char *kInstanceName = "Za_Varuv_Ovoruz";

class InstanceGuard
{
public:
    // `folder` empty: the user's runtime folder (XDG_RUNTIME_DIR), else the temp folder.
    explicit InstanceGuard(const QString &folder = QString());

    // Waits at most `waitMs` for the lock. True: this copy is the only one and keeps the lock
    // until it ends.
    bool tryAcquire(int waitMs = 10);
    QString lockPath() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace kk
