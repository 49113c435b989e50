#pragma once
// The control room's audit log in the state database: every sign-in and sign-out, every failed
// sign-in, every account change and every change to a file (with the SHA-256 of the file before
// and after), with who, when and from where. A school's administrator reads their school's
// entries only.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kks {

class StateDatabase;

// What an entry records; stored by these words, which later kinds of change add to.
namespace audit {
inline constexpr char kSignIn[] = "sign-in";
inline constexpr char kSignInFailed[] = "sign-in-failed";
inline constexpr char kSignOut[] = "sign-out";
inline constexpr char kAccountAdded[] = "account-added";
inline constexpr char kPasswordReplaced[] = "password-replaced";
inline constexpr char kFileChanged[] = "file-changed";
inline constexpr char kPcForgotten[] = "pc-forgotten:";  // followed by the computer's name
} // namespace audit

struct AuditEntry
{
    std::int64_t id = 0;
    QDateTime at;                // UTC
    QString actor;               // an administrator's name, or the name typed at a failed sign-in
    std::optional<int> school;   // the school the entry belongs to; empty: the district's
    QString action;              // one of audit::
    QString file;                // the file changed, when one was
    QString digestBefore;        // SHA-256 in hex; empty: the file did not exist
    QString digestAfter;         // SHA-256 in hex; empty: the file was removed
    QString address;             // where the request came from; empty: on the server's console
};

// The SHA-256 of a file's contents in hex, or empty for a file that is not there.
QString fileDigest(const std::optional<QByteArray> &contents);

// The Russian words of an entry's action for the page.
QString auditActionText(const QString &action);

class AuditLog
{
public:
    explicit AuditLog(StateDatabase &db) : m_db(db) {}

    // Writes the entry (its id and, when unset, its time are the log's own); false when it
    // could not be stored.
    bool record(AuditEntry entry);
    // A change to a file by an administrator: its contents before and after (nullopt: absent).
    bool recordFileChange(const QString &actor, const std::optional<int> &school, const QString &file,
                          const std::optional<QByteArray> &before, const std::optional<QByteArray> &after,
                          const QString &address, const QDateTime &at);

    // The newest `count` entries, newest first: all of them for the district (`school` empty),
    // else the school's own.
    std::vector<AuditEntry> latest(int count, const std::optional<int> &school);

private:
    StateDatabase &m_db;
};

} // namespace kks
