#pragma once
// The control room's administrators in the state database: their accounts (a name, an argon2id
// hash, a school or none for the district), their sessions (kept by a digest of the token) and
// the failed sign-ins the rate limit counts. Every call takes the time it is made at, so that
// tests set it.

#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kks {

class StateDatabase;

inline constexpr int kAdminNameMax = 64;  // characters

struct AdminAccount
{
    std::int64_t id = 0;
    QString name;
    std::optional<int> school;  // empty: the district's administrator
    std::string passwordHash;
};

struct AdminSession
{
    AdminAccount account;
    QString csrf;  // the token every form of this session carries
    QDateTime expires;
};

// What a new session gives the browser; the token is nowhere else.
struct NewSession
{
    QString token;
    QString csrf;
    QDateTime expires;
};

// Why a name cannot be an administrator's (empty, too long, control or blank characters), in
// Russian; empty when it can.
QString adminNameProblem(const QString &name);

// 32 random bytes as 64 hex digits.
QString randomToken();

// True when the form's token is the session's, compared in constant time.
bool csrfMatches(const QString &expected, const std::string &given);

class AdminStore
{
public:
    static constexpr std::chrono::hours kSessionLength{8};

    explicit AdminStore(StateDatabase &db) : m_db(db) {}

    enum class Saved { Added, Replaced, Failed };
    // Adds the account, or gives an existing name the new hash and school (its sessions end).
    Saved saveAccount(const QString &name, const std::optional<int> &school, const std::string &passwordHash,
                      const QDateTime &now);
    std::optional<AdminAccount> account(const QString &name);

    // A session of kSessionLength from `now`; nullopt when it cannot be stored.
    std::optional<NewSession> startSession(const AdminAccount &account, const QString &address, const QDateTime &now);
    // The live session of `token`; an expired one is forgotten.
    std::optional<AdminSession> session(const QString &token, const QDateTime &now);
    void endSession(const QString &token);

    // A sign-in attempt from `address` for `name`: refused for the time loginLockout gives by the
    // failures of the address or of the name (the longer wait), else counted as a failure at once
    // and its id returned; the decision and the count are one step, so sign-ins running
    // side by side cannot pass the limit together. A success forgets it (signedIn).
    struct Attempt
    {
        std::optional<std::chrono::seconds> refusedFor;
        std::int64_t id = 0;
    };
    Attempt beginAttempt(const QString &address, const QString &name, const QDateTime &now);
    // The attempt succeeded: it and the name's earlier failures no longer count.
    void signedIn(const Attempt &attempt, const QString &name);

    // The failures that may still count (see loginLockout), of one address or of one name.
    std::vector<QDateTime> failuresOfAddress(const QString &address, const QDateTime &now);
    std::vector<QDateTime> failuresOfName(const QString &name, const QDateTime &now);

    StateDatabase &m_db;
};

} // namespace kks
