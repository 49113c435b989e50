#pragma once
// The sign-in's rate limit as a rule of its own: from the failed attempts (of one address, or
// of one name) and the time now, whether a further attempt is refused and for how long.

#include <QDateTime>

#include <chrono>
#include <optional>
#include <vector>

namespace kks {

inline constexpr int kLoginFailuresAllowed = 5;
inline constexpr std::chrono::minutes kLoginWindow{15};   // the failures counted together
inline constexpr std::chrono::minutes kLoginLockout{15};  // the refusal after the last of them

// How long attempts stay refused at `now`, or nullopt when one may be made: refused while
// kLoginFailuresAllowed failures lie within kLoginWindow of each other and the last of them is
// less than kLoginLockout ago. Failures after `now` (a clock set back) count as made now.
std::optional<std::chrono::seconds> loginLockout(std::vector<QDateTime> failures, const QDateTime &now);

// The failures older than this never matter again and may be forgotten.
QDateTime loginFailuresForgottenBefore(const QDateTime &now);

// Whole minutes to tell the person, rounded up (a wait of 61 s is «2 мин.»).
int minutesToWait(std::chrono::seconds wait);

} // namespace kks
