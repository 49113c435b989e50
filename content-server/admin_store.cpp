/*
 * Keeps administrator accounts, their sessions and failed sign-ins in SQLite tables. Each method
 * of the store takes the database lock for its whole body, so its statements run as one step among
 * threads sharing the connection. A sign-in goes through beginAttempt, which counts it as a
 * failure in advance, and signedIn removes that count once the password proves right. startSession
 * then hands out a token of which only the digest is stored, and session finds the account again
 * by hashing the token it is given.
 */
#include "admin_store.h"

#include "login_limit.h"
#include "state_database.h"

#include <QCryptographicHash>

#include <sqlite3.h>

#include <sodium.h>

#include <algorithm>

namespace kks {

namespace {

// The table holds only this digest, so reading the database doesn't reveal a usable token.
// Storing, looking up and deleting must all go through here, or the rows won't match.
QString digestOf(const QString &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace

QString adminNameProblem(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("Имя администратора не может быть пустым.");
    // size() counts UTF-16 units, so a character outside the basic plane counts as two.
    if (name.size() > kAdminNameMax)
        return QStringLiteral("Имя администратора длиннее %1 знаков.").arg(kAdminNameMax);
    for (const QChar c : name) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return QStringLiteral("В имени администратора не должно быть пробелов и служебных знаков.");
    }
    return {};
}

QString randomToken()
{
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes).toHex());
}

// sodium_memcmp needs two buffers of equal length, so the sizes are compared first. An empty
// expected token matches nothing, not even an empty form field.
bool csrfMatches(const QString &expected, const std::string &given)
{
    const QByteArray want = expected.toLatin1();
    if (want.isEmpty() || static_cast<std::size_t>(want.size()) != given.size())
        return false;
    return sodium_memcmp(want.constData(), given.data(), given.size()) == 0;
}

AdminStore::Saved AdminStore::saveAccount(const QString &name, const std::optional<int> &school,
                                          const std::string &passwordHash, const QDateTime &now)
{
    StateDatabase::Locked db(m_db);
    // IMMEDIATE takes the write lock before the SELECT, so no other connection can add the same
    // name between the look-up and the INSERT.
    if (!db.exec("BEGIN IMMEDIATE"))
        return Saved::Failed;
    Statement find(db.connection(), "SELECT id FROM accounts WHERE name = ?");
    find.bind(name);
    const bool exists = find.next();
    const std::int64_t id = exists ? find.number(0) : 0;
    // next() returns false both for no row and for an error; without this check a failed read
    // would be taken for a new name and go on to the INSERT.
    bool ok = !find.failed();
    if (ok && exists) {
        // The row keeps its id and creation time; only the hash, the school and the time of change
        // are replaced.
        ok = Statement(db.connection(), "UPDATE accounts SET password_hash = ?, school_id = ?, changed = ? WHERE id = ?")
                 .bind(QString::fromStdString(passwordHash)).bind(school).bind(now.toSecsSinceEpoch()).bind(id).run();
        // Whoever held the old password is signed out.
        ok = ok && Statement(db.connection(), "DELETE FROM sessions WHERE account_id = ?").bind(id).run();
    } else if (ok) {
        ok = Statement(db.connection(),
                       "INSERT INTO accounts (name, password_hash, school_id, created, changed) VALUES (?, ?, ?, ?, ?)")
                 .bind(name).bind(QString::fromStdString(passwordHash)).bind(school).bind(now.toSecsSinceEpoch())
                 .bind(now.toSecsSinceEpoch()).run();
    }
    // The new password and the end of the old sessions are committed together or not at all.
    if (!ok || !db.exec("COMMIT")) {
        db.exec("ROLLBACK");
        return Saved::Failed;
    }
    return exists ? Saved::Replaced : Saved::Added;
}

std::optional<AdminAccount> AdminStore::account(const QString &name)
{
    StateDatabase::Locked db(m_db);
    Statement find(db.connection(), "SELECT id, name, school_id, password_hash FROM accounts WHERE name = ?");
    find.bind(name);
    if (!find.next())
        return std::nullopt;
    // The column numbers follow the order of the SELECT list, so the two must change together.
    return AdminAccount{find.number(0), find.text(1), find.optionalNumber(2), find.text(3).toStdString()};
}

std::optional<NewSession> AdminStore::startSession(const AdminAccount &account, const QString &address,
                                                   const QDateTime &now)
{
    // The session token and the form token are drawn separately, so knowing one says nothing of
    // the other. The eight hours become 28800 seconds.
    NewSession made{randomToken(), randomToken(), now.addSecs(std::chrono::seconds(kSessionLength).count())};
    StateDatabase::Locked db(m_db);
    // Sessions that ran out are cleared as new ones begin.
    Statement(db.connection(), "DELETE FROM sessions WHERE expires <= ?").bind(now.toSecsSinceEpoch()).run();
    const bool stored = Statement(db.connection(), "INSERT INTO sessions (token_digest, account_id, csrf, created, "
                                                   "expires, address) VALUES (?, ?, ?, ?, ?, ?)")
                            .bind(digestOf(made.token)).bind(account.id).bind(made.csrf).bind(now.toSecsSinceEpoch())
                            .bind(made.expires.toSecsSinceEpoch()).bind(address).run();
    // The caller gets the token only if its row exists; otherwise the browser would hold one that
    // session() can't find.
    if (!stored)
        return std::nullopt;
    return made;
}

// Gives nullopt alike for an empty, unknown or expired token, so callers can't tell them apart.
// The account is read afresh through the join on each call.
std::optional<AdminSession> AdminStore::session(const QString &token, const QDateTime &now)
{
    if (token.isEmpty())
        return std::nullopt;
    const QString digest = digestOf(token);
    StateDatabase::Locked db(m_db);
    Statement find(db.connection(), "SELECT a.id, a.name, a.school_id, a.password_hash, s.csrf, s.expires "
                                    "FROM sessions s JOIN accounts a ON a.id = s.account_id WHERE s.token_digest = ?");
    find.bind(digest);
    if (!find.next())
        return std::nullopt;
    const QDateTime expires = QDateTime::fromSecsSinceEpoch(find.number(5), Qt::UTC);
    // The last second is exclusive, as in startSession's clean-up: a session begun at 09:00:00
    // still works at 16:59:59 and is gone at 17:00:00.
    if (now >= expires) {
        Statement(db.connection(), "DELETE FROM sessions WHERE token_digest = ?").bind(digest).run();
        return std::nullopt;
    }
    return AdminSession{AdminAccount{find.number(0), find.text(1), find.optionalNumber(2), find.text(3).toStdString()},
                        find.text(4), expires};
}

// A token with no session deletes nothing, so ending a session twice does no harm.
void AdminStore::endSession(const QString &token)
{
    StateDatabase::Locked db(m_db);
    Statement(db.connection(), "DELETE FROM sessions WHERE token_digest = ?").bind(digestOf(token)).run();
}

namespace {

// The bound is inclusive to match beginAttempt's clean-up, which deletes strictly older rows: a
// failure exactly on the boundary is both kept and counted.
constexpr char kFailuresOfAddress[] = "SELECT at FROM login_failures WHERE address = ? AND at >= ?";
constexpr char kFailuresOfName[] = "SELECT at FROM login_failures WHERE name = ? AND at >= ?";

// The caller must already hold the lock, which is why this takes the bare connection. The queries
// have no ORDER BY, so the times come in no promised order.
std::vector<QDateTime> failuresLocked(sqlite3 *db, const char *sql, const QString &key, const QDateTime &now)
{
    Statement find(db, sql);
    find.bind(key).bind(loginFailuresForgottenBefore(now).toSecsSinceEpoch());
    std::vector<QDateTime> times;
    while (find.next())
        times.push_back(QDateTime::fromSecsSinceEpoch(find.number(0), Qt::UTC));
    return times;
}

} // namespace

AdminStore::Attempt AdminStore::beginAttempt(const QString &address, const QString &name, const QDateTime &now)
{
    // Cut to the longest name an account may have, which bounds what a sign-in form can store.
    // Longer names sharing their first 64 units count as one.
    const QString key = name.left(kAdminNameMax);
    StateDatabase::Locked db(m_db);
    Statement(db.connection(), "DELETE FROM login_failures WHERE at < ?")
        .bind(loginFailuresForgottenBefore(now).toSecsSinceEpoch()).run();
    const std::optional<std::chrono::seconds> byAddress =
        loginLockout(failuresLocked(db.connection(), kFailuresOfAddress, address, now), now);
    const std::optional<std::chrono::seconds> byName =
        loginLockout(failuresLocked(db.connection(), kFailuresOfName, key, now), now);
    // The longer wait wins: 30 seconds by address and 120 by name give 120, and a missing one
    // counts as 0. A refused attempt returns before the INSERT, so retrying during the wait
    // doesn't lengthen it.
    if (byAddress || byName)
        return {std::max(byAddress.value_or(std::chrono::seconds(0)), byName.value_or(std::chrono::seconds(0))), 0};
    Statement(db.connection(), "INSERT INTO login_failures (at, address, name) VALUES (?, ?, ?)")
        .bind(now.toSecsSinceEpoch()).bind(address).bind(key).run();
    // Read while the lock is still held, so no other insert on this connection can come in
    // between.
    return {std::nullopt, sqlite3_last_insert_rowid(db.connection())};
}

// Failures from the same address for other names stay, so one good sign-in doesn't clear an
// address that has been trying many accounts. The name is cut just as beginAttempt cut it, or its
// rows wouldn't match.
void AdminStore::signedIn(const Attempt &attempt, const QString &name)
{
    StateDatabase::Locked db(m_db);
    Statement(db.connection(), "DELETE FROM login_failures WHERE id = ? OR name = ?")
        .bind(attempt.id).bind(name.left(kAdminNameMax)).run();
}

std::vector<QDateTime> AdminStore::failuresOfAddress(const QString &address, const QDateTime &now)
{
    StateDatabase::Locked db(m_db);
    return failuresLocked(db.connection(), kFailuresOfAddress, address, now);
}

std::vector<QDateTime> AdminStore::failuresOfName(const QString &name, const QDateTime &now)
{
    StateDatabase::Locked db(m_db);
    return failuresLocked(db.connection(), kFailuresOfName, name.left(kAdminNameMax), now);
}

} // namespace kks
