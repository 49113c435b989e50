#pragma once
// Lets exactly one copy of the program run per user session. The lock file lives in the user's
// runtime folder; a copy that crashed leaves a stale lock that the next start takes over. Only a
// lock that a live copy holds means another copy runs: a lock that cannot be made at all (a full or
// read-only runtime folder) must never silence the bells.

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

    enum class Outcome {
        Acquired,       // this copy is the only one and keeps the lock until it ends
        HeldByAnother,  // a live copy holds the lock
        Failed,         // no lock could be made: whether another copy runs is not known
    };

    // Waits at most `waitMs` for the lock.
    Outcome tryAcquire(int waitMs = 10);
    QString lockPath() const { return m_path; }
    // Why the lock could not be made, in words for the user, after Failed.
    QString failure() const { return m_failure; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    QString m_failure;
};

} // namespace kk
