/*
 * Judges a sign-in from the failure times handed in, keeping no state between calls. The times are
 * sorted and scanned in runs of five, and the lock ending latest gives the seconds left, which
 * another function turns into minutes.
 */
#include "login_limit.h"

#include <algorithm>

namespace kks {

std::optional<std::chrono::seconds> loginLockout(std::vector<QDateTime> failures, const QDateTime &now)
{
    for (QDateTime &at : failures)
        at = std::min(at, now);
    std::sort(failures.begin(), failures.end());
    const qint64 window = std::chrono::seconds(kLoginWindow).count();
    std::optional<std::chrono::seconds> refused;
    // Each run of kLoginFailuresAllowed failures close together locks until its last one plus
    // the lockout; the latest such end decides.
    for (std::size_t last = kLoginFailuresAllowed - 1; last < failures.size(); ++last) {
        // Five failures from 10:00 to 10:15 span exactly the window, so they still count and lock
        // until 10:30.
        const QDateTime &first = failures[last - (kLoginFailuresAllowed - 1)];
        if (first.secsTo(failures[last]) > window)
            continue;
        const QDateTime until = failures[last].addSecs(std::chrono::seconds(kLoginLockout).count());
        if (now < until) {
            const std::chrono::seconds left(now.secsTo(until));
            refused = std::max(refused.value_or(std::chrono::seconds(0)), left);
        }
    }
    return refused;
}

QDateTime loginFailuresForgottenBefore(const QDateTime &now)
{
    // A failure may open a run ending 15 minutes later that locks for 15 more.
    return now.addSecs(-std::chrono::seconds(kLoginWindow + kLoginLockout).count());
}

int minutesToWait(std::chrono::seconds wait)
{
    return static_cast<int>(std::max<qint64>(1, (wait.count() + 59) / 60));
}

} // namespace kks
