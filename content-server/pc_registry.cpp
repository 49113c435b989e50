// The computers' rows and report history in the state database, and the secret rule.
#include "pc_registry.h"

#include "state_database.h"

#include <QCryptographicHash>
#include <QFile>

#include <sodium.h>
#include <sqlite3.h>

namespace kks {

namespace {

// Gives the raw 32 bytes; the secret_digest column holds them as hex, so callers convert on the
// way in and out.
QByteArray secretDigest(const QString &secret)
{
    return QCryptographicHash::hash(secret.toLatin1(), QCryptographicHash::Sha256);
}

// The row's key: the computer's own id, or an older client's address and name.
QString keyOf(const ClientReport &report)
{
    // The prefixes keep the two kinds of key apart: a report without an id always gets a "name:"
    // key, so it can never reach a row kept under "id:", whatever name it sends.
    if (!report.identity.id.isEmpty())
        return QStringLiteral("id:") + report.identity.id;
    return QStringLiteral("name:") + report.address + u'\t' + report.name;
}

} // namespace

// A limit of zero or less becomes 1, so the table can always hold the computer that has just
// reported.
PcRegistry::PcRegistry(StateDatabase &db, int maxPcs) : m_db(db), m_max(std::max(1, maxPcs))
{
}

// Looks the computer up by key, checks its secret, writes its row, then adds to and prunes its
// history, all in one transaction: a failure at any step leaves both tables as they were.
PcRegistry::Outcome PcRegistry::record(const ClientReport &report)
{
    const QString key = keyOf(report);
    const qint64 at = report.seen.toMSecsSinceEpoch();
    const QString misses = kk::reportMissesText(report.misses);
    const QString sync = QLatin1String(kk::reportSyncWord(report.sync));
    StateDatabase::Locked db(m_db);
    sqlite3 *c = db.connection();
    // IMMEDIATE takes SQLite's write lock before the lookup, so no other connection can change the
    // row between the secret check and the write.
    if (!db.exec("BEGIN IMMEDIATE"))
        return Outcome::Failed;
    const auto fail = [&db](Outcome outcome) {
        db.exec("ROLLBACK");
        return outcome;
    };
    // 0 means no row was found and sends the report to the insert branch below.
    std::int64_t row = 0;
    {
        Statement find(c, "SELECT id, secret_digest FROM pcs WHERE pc_key = ?");
        find.bind(key);
        if (find.next()) {
            row = find.number(0);
            if (!report.identity.id.isEmpty()) {
                // The lengths are compared first because sodium_memcmp reads given.size() bytes
                // from both sides, and a shorter stored digest would be read past its end.
                const QByteArray kept = QByteArray::fromHex(find.text(1).toLatin1());
                const QByteArray given = secretDigest(report.identity.secret);
                // The same time for every wrong secret: the digests are compared whole.
                if (kept.size() != given.size() || sodium_memcmp(kept.constData(), given.constData(), given.size()) != 0)
                    return fail(Outcome::WrongSecret);
            }
        } else if (find.failed()) {
            // A failed lookup must not pass for an unknown computer, which would be inserted as
            // new.
            return fail(Outcome::Failed);
        }
    }
    bool ok = true;
    if (row) {
        // The key and the digest are left out of the update, so the secret from the first report
        // stays in force.
        Statement update(c, "UPDATE pcs SET name = ?, address = ?, version = ?, sync = ?, missed = ?, misses = ?, "
                            "seen = ? WHERE id = ?");
        ok = update.bind(report.name).bind(report.address).bind(report.version).bind(sync)
                 .bind(std::int64_t{report.missedToday}).bind(misses).bind(at).bind(row).run();
    } else {
        // With a limit of 200 and 200 rows, one goes before the insert and the count stays at 200.
        Statement count(c, "SELECT count(*) FROM pcs");
        if (count.next() && count.number(0) >= m_max) {
            // Full: the computer not heard from longest makes room.
            ok = Statement(c, "DELETE FROM pcs WHERE id = (SELECT id FROM pcs ORDER BY seen, id LIMIT 1)").run();
        }
        Statement insert(c, "INSERT INTO pcs (pc_key, secret_digest, name, address, version, sync, missed, misses, "
                            "seen) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        insert.bind(key);
        // A NULL digest marks an older client's row; all() reads it back as the older flag.
        if (report.identity.id.isEmpty())
            insert.bind(std::optional<int>());
        else
            insert.bind(QString::fromLatin1(secretDigest(report.identity.secret).toHex()));
        ok = ok && insert.bind(report.name).bind(report.address).bind(report.version).bind(sync)
                       .bind(std::int64_t{report.missedToday}).bind(misses).bind(at).run();
        // Read before the history insert, which would replace it with its own row id. After a
        // failed insert the value is stale, but ok is then false and nothing uses it.
        row = sqlite3_last_insert_rowid(c);
    }
    Statement history(c, "INSERT INTO pc_reports (pc, at, version, sync, missed, misses) VALUES (?, ?, ?, ?, ?, ?)");
    ok = ok && history.bind(row).bind(at).bind(report.version).bind(sync).bind(std::int64_t{report.missedToday})
                   .bind(misses).run();
    // The bound on the history: older than the days kept, or beyond the rows kept.
    Statement prune(c, "DELETE FROM pc_reports WHERE pc = ? AND (at < ? OR id <= (SELECT id FROM pc_reports "
                       "WHERE pc = ? ORDER BY id DESC LIMIT 1 OFFSET ?))");
    // OFFSET 1000 finds the 1001st newest report, and it and those before it go. With fewer rows
    // the subquery is NULL, the comparison is not true and only age counts. The 30 days are
    // 2,592,000,000 ms, too many for a 32-bit int, hence the 64-bit product.
    ok = ok && prune.bind(row).bind(at - std::int64_t{kHistoryDays} * 24 * 3600 * 1000).bind(row)
                   .bind(std::int64_t{kHistoryRows}).run();
    // A failed COMMIT is rolled back too, so the connection is not left inside a transaction.
    if (!ok || !db.exec("COMMIT"))
        return fail(Outcome::Failed);
    return Outcome::Stored;
}

int PcRegistry::importReportsFile(const QString &stateFolder)
{
    const QString path = stateFolder + u'/' + QLatin1String(ClientReports::kFileName);
    // The earlier store's own reader: it skips what is not a regular file and lines it cannot read.
    ClientReports earlier(stateFolder, m_max);
    earlier.load();
    int taken = 0;
    const std::vector<ClientReport> reports = earlier.all();
    // Each report is stored in a transaction of its own, so one that is refused does not undo the
    // others; only the stored ones are counted.
    for (auto it = reports.rbegin(); it != reports.rend(); ++it)
        taken += record(*it) == Outcome::Stored ? 1 : 0;
    if (QFileInfo(path).isFile() && !QFileInfo(path).isSymLink()) {
        const QString imported = path + QLatin1String(kImportedSuffix);
        // QFile::rename does not overwrite, so a file left from an earlier import has to go first.
        QFile::remove(imported);
        if (!QFile::rename(path, imported))
            std::fprintf(stderr, "kolokord-server: %s cannot be renamed after its import\n", qPrintable(path));
    }
    return taken;
}

std::vector<PcRow> PcRegistry::all() const
{
    std::vector<PcRow> out;
    StateDatabase::Locked db(m_db);
    Statement read(db.connection(), "SELECT id, secret_digest IS NULL, name, address, version, sync, missed, misses, "
                                    "seen FROM pcs ORDER BY seen DESC, name, id");
    while (read.next()) {
        PcRow r;
        r.row = read.number(0);
        r.older = read.number(1) != 0;
        r.name = read.text(2);
        r.address = read.text(3);
        r.version = read.text(4);
        // A sync word or misses text that cannot be parsed falls back to Unknown or an empty list,
        // so the computer is still listed.
        r.sync = kk::reportSyncFromWord(read.text(5)).value_or(kk::ClockSync::Unknown);
        r.missedToday = static_cast<int>(read.number(6));
        r.misses = kk::parseReportMisses(read.text(7)).value_or(QList<kk::ReportMiss>());
        r.seen = QDateTime::fromMSecsSinceEpoch(read.number(8), Qt::UTC);
        out.push_back(std::move(r));
    }
    return out;
}

std::optional<QString> PcRegistry::forget(std::int64_t row)
{
    StateDatabase::Locked db(m_db);
    Statement find(db.connection(), "SELECT name FROM pcs WHERE id = ?");
    find.bind(row);
    if (!find.next())
        return std::nullopt;
    // The name is read before the delete, under the same lock, as it is gone afterwards.
    const QString name = find.text(0);
    Statement remove(db.connection(), "DELETE FROM pcs WHERE id = ?");
    // A failed delete gives nullopt as well, just like a missing row.
    if (!remove.bind(row).run())
        return std::nullopt;
    return name;
}

int PcRegistry::historySize(std::int64_t row) const
{
    StateDatabase::Locked db(m_db);
    Statement count(db.connection(), "SELECT count(*) FROM pc_reports WHERE pc = ?");
    count.bind(row);
    // An unknown computer gives 0, since count(*) yields a row even when nothing matches; -1 means
    // the query itself failed.
    return count.next() ? static_cast<int>(count.number(0)) : -1;
}

} // namespace kks
