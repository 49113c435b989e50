#pragma once
// The administrators' passwords: stored only as libsodium argon2id hashes, checked in time that
// does not tell whether the name exists, and the rules a new password must meet.

#include <QString>

#include <string>

namespace kks {

inline constexpr int kMinPasswordLength = 10;   // characters
inline constexpr int kMaxPasswordBytes = 1024;  // what a sign-in form may carry

// False when libsodium cannot start (no entropy source): then nothing may be hashed.
bool startSodium();

// The argon2id hash string of `password` (the salt and the cost inside it); empty on failure
// (out of memory).
std::string hashPassword(const QString &password);
bool verifyPassword(const std::string &hash, const QString &password);
// The same work as a verification, for a name that has no account, so that the answer's time
// does not tell which names exist.
void verifyAgainstNobody(const QString &password);
// Makes the hash verifyAgainstNobody checks against, so that the first unknown name does not
// take the time of two hashes.
void prepareNobody();

// Why `password` cannot be an administrator's, in Russian; empty when it can.
QString passwordProblem(const QString &password);

} // namespace kks
