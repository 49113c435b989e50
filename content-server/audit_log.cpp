/*
 * Writes the record of who did what to the audit_log table and reads it back for display. Other
 * code fills an AuditEntry and passes it to record, and a file change goes through
 * recordFileChange, which turns the contents into digests first. latest returns the stored
 * entries, whose action codes auditActionText turns into Russian.
 */
#include "audit_log.h"

#include "state_database.h"

#include <QCryptographicHash>

namespace kks {

// No contents give an empty text, while an empty file gives an ordinary 64-digit digest, so a
// missing file and an empty one stay distinct in the log.
QString fileDigest(const std::optional<QByteArray> &contents)
{
    if (!contents)
        return {};
    return QString::fromLatin1(QCryptographicHash::hash(*contents, QCryptographicHash::Sha256).toHex());
}

QString auditActionText(const QString &action)
{
    if (action == QLatin1String(audit::kSignIn))
        return QStringLiteral("вход");
    if (action == QLatin1String(audit::kSignInFailed))
        return QStringLiteral("неудачный вход");
    if (action == QLatin1String(audit::kSignOut))
        return QStringLiteral("выход");
    if (action == QLatin1String(audit::kAccountAdded))
        return QStringLiteral("добавлен администратор");
    if (action == QLatin1String(audit::kPasswordReplaced))
        return QStringLiteral("заменен пароль администратора");
    if (action == QLatin1String(audit::kFileChanged))
        return QStringLiteral("изменен файл");
    // This action is a prefix followed by the computer's name, so it is matched by its start and
    // the rest is shown. sizeof also counts the terminating zero, hence the minus one.
    if (action.startsWith(QLatin1String(audit::kPcForgotten)))
        return QStringLiteral("забыт компьютер «%1»").arg(action.mid(qsizetype(sizeof audit::kPcForgotten) - 1));
    // An action without a text here is shown as its stored code rather than hidden.
    return action;
}

// Takes the entry by value so that a missing time can be filled in without changing the caller's
// copy. False means the row was not written.
bool AuditLog::record(AuditEntry entry)
{
    if (!entry.at.isValid())
        entry.at = QDateTime::currentDateTimeUtc();
    StateDatabase::Locked db(m_db);
    Statement insert(db.connection(), "INSERT INTO audit_log (at, actor, school_id, action, file, digest_before, "
                                      "digest_after, address) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    // The values are bound in the order of the column list above; a new column needs its place in
    // both.
    insert.bind(entry.at.toSecsSinceEpoch()).bind(entry.actor).bind(entry.school).bind(entry.action)
        .bind(entry.file).bind(entry.digestBefore).bind(entry.digestAfter).bind(entry.address);
    return insert.run();
}

// Only digests of the two contents are stored, enough to tell whether a file matches a logged
// state but not to restore it.
bool AuditLog::recordFileChange(const QString &actor, const std::optional<int> &school, const QString &file,
                                const std::optional<QByteArray> &before, const std::optional<QByteArray> &after,
                                const QString &address, const QDateTime &at)
{
    AuditEntry entry;
    entry.at = at;
    entry.actor = actor;
    entry.school = school;
    entry.action = QString::fromLatin1(audit::kFileChanged);
    entry.file = file;
    entry.digestBefore = fileDigest(before);
    entry.digestAfter = fileDigest(after);
    entry.address = address;
    return record(entry);
}

// Sorted by id rather than time, so entries made within the same second still come newest first.
// Without a school the entries are not filtered.
std::vector<AuditEntry> AuditLog::latest(int count, const std::optional<int> &school)
{
    StateDatabase::Locked db(m_db);
    Statement find(db.connection(), school ? "SELECT id, at, actor, school_id, action, file, digest_before, digest_after, "
                                             "address FROM audit_log WHERE school_id = ? ORDER BY id DESC LIMIT ?"
                                           : "SELECT id, at, actor, school_id, action, file, digest_before, digest_after, "
                                             "address FROM audit_log ORDER BY id DESC LIMIT ?");
    // The school's placeholder exists only in the first query and stands before LIMIT, so it must
    // be bound first.
    if (school)
        find.bind(school);
    find.bind(std::int64_t{count});
    std::vector<AuditEntry> entries;
    while (find.next()) {
        // The fields are filled by position, so both queries must list the same columns in the
        // order of AuditEntry's members.
        entries.push_back(AuditEntry{find.number(0), QDateTime::fromSecsSinceEpoch(find.number(1), Qt::UTC),
                                     find.text(2), find.optionalNumber(3), find.text(4), find.text(5), find.text(6),
                                     find.text(7), find.text(8)});
    }
    return entries;
}

} // namespace kks
