#include "state_database.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

namespace kks {

// After a failed prepare m_statement stays null, and m_failed keeps bind and next away from it.
// Just the first SQL statement in the text is compiled.
Statement::Statement(sqlite3 *db, const char *sql) : m_db(db)
{
    m_failed = sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK;
}

Statement::~Statement()
{
    // Has to happen before the connection closes, because sqlite3_close refuses while a statement
    // is outstanding. Finalizing null does nothing.
    sqlite3_finalize(m_statement);
}

Statement &Statement::bind(const QString &text)
{
    // These bytes die with this call, hence SQLITE_TRANSIENT, which makes SQLite take its own
    // copy. A null QString is stored as empty text, not as NULL.
    const QByteArray bytes = text.toUtf8();
    if (!m_failed)
        m_failed = sqlite3_bind_text(m_statement, m_next, bytes.constData(), static_cast<int>(bytes.size()),
                                     SQLITE_TRANSIENT) != SQLITE_OK;
    ++m_next;
    return *this;
}

Statement &Statement::bind(std::int64_t number)
{
    if (!m_failed)
        m_failed = sqlite3_bind_int64(m_statement, m_next, number) != SQLITE_OK;
    ++m_next;
    return *this;
}

Statement &Statement::bind(const std::optional<int> &number)
{
    if (!m_failed)
        m_failed = (number ? sqlite3_bind_int64(m_statement, m_next, *number) : sqlite3_bind_null(m_statement, m_next))
                   != SQLITE_OK;
    ++m_next;
    return *this;
}

// False means either the end or a failure; failed() tells them apart. Stop at the first false:
// stepping a finished statement again would run it anew.
bool Statement::next()
{
    if (m_failed)
        return false;
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    m_failed = rc != SQLITE_DONE;
    return false;
}

bool Statement::run()
{
    // Rows are discarded; stepping to the end is what completes an INSERT, UPDATE or DELETE.
    while (next()) {
    }
    return !m_failed;
}

QString Statement::text(int column) const
{
    // The text is fetched before its length, so that the byte count belongs to the UTF-8 form.
    // Columns count from 0, unlike bound values, and NULL gives a null QString.
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(m_statement, column)) : QString();
}

// NULL reads as 0 here; use optionalNumber where the difference matters.
std::int64_t Statement::number(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

std::optional<int> Statement::optionalNumber(int column) const
{
    if (sqlite3_column_type(m_statement, column) == SQLITE_NULL)
        return std::nullopt;
    return static_cast<int>(sqlite3_column_int64(m_statement, column));
}

// Several statements may be given; execution stops at the first that fails, and its message can be
// read from the connection.
bool StateDatabase::Locked::exec(const char *sql)
{
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

const std::vector<std::string> &StateDatabase::schema()
{
    // An entry's position is its meaning: entry 0 takes an empty database to version 1, entry 1
    // takes it on to 2. A changed entry would not reach files that are already past it.
    static const std::vector<std::string> migrations{
        // 1: the control room's administrators, their sessions, failed sign-ins and the audit log.
        // school_id is empty for a district's administrator. A session is kept by a digest of its
        // token only, so a copy of the file opens no session.
        R"sql(
CREATE TABLE accounts (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    password_hash TEXT NOT NULL,
    school_id INTEGER,
    created INTEGER NOT NULL,
    changed INTEGER NOT NULL
);
CREATE TABLE sessions (
    token_digest TEXT PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    csrf TEXT NOT NULL,
    created INTEGER NOT NULL,
    expires INTEGER NOT NULL,
    address TEXT NOT NULL
);
CREATE INDEX sessions_expires ON sessions(expires);
CREATE TABLE login_failures (
    id INTEGER PRIMARY KEY,
    at INTEGER NOT NULL,
    address TEXT NOT NULL,
    name TEXT NOT NULL
);
CREATE INDEX login_failures_address ON login_failures(address, at);
CREATE INDEX login_failures_name ON login_failures(name, at);
CREATE TABLE audit_log (
    id INTEGER PRIMARY KEY,
    at INTEGER NOT NULL,
    actor TEXT NOT NULL,
    school_id INTEGER,
    action TEXT NOT NULL,
    file TEXT,
    digest_before TEXT,
    digest_after TEXT,
    address TEXT
);
CREATE INDEX audit_log_school ON audit_log(school_id, id);
)sql",
        // 2: the computers that report and their report history. pc_key is "id:" and the computer's
        // own id, or for an older client without one "name:" with its address and name; only the
        // SHA-256 of a computer's secret is kept (NULL for an older client).
        R"sql(
CREATE TABLE pcs (
    id INTEGER PRIMARY KEY,
    pc_key TEXT NOT NULL UNIQUE,
    secret_digest TEXT,
    name TEXT NOT NULL,
    address TEXT NOT NULL,
    version TEXT NOT NULL,
    sync TEXT NOT NULL,
    missed INTEGER NOT NULL,
    misses TEXT NOT NULL,
    seen INTEGER NOT NULL
);
CREATE INDEX pcs_seen ON pcs(seen);
CREATE TABLE pc_reports (
    id INTEGER PRIMARY KEY,
    pc INTEGER NOT NULL REFERENCES pcs(id) ON DELETE CASCADE,
    at INTEGER NOT NULL,
    version TEXT NOT NULL,
    sync TEXT NOT NULL,
    missed INTEGER NOT NULL,
    misses TEXT NOT NULL
);
CREATE INDEX pc_reports_pc ON pc_reports(pc, id);
)sql",
    };
    return migrations;
}

std::unique_ptr<StateDatabase> StateDatabase::open(const QString &path, QString *error,
                                                   const std::vector<std::string> &migrations)
{
    const QByteArray file = path.toLocal8Bit();
    // Made by us with the owner's rights only: it holds the password hashes. SQLite gives its
    // journal files the same rights.
    const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = QStringLiteral("the state database %1 cannot be opened").arg(path);
        return nullptr;
    }
    ::close(fd);
    // The descriptor above is closed before SQLite opens the file: closing any descriptor of a
    // file drops the process's POSIX locks on it, SQLite's included.
    sqlite3 *db = nullptr;
    // NOMUTEX leaves out SQLite's own locking of the connection, so m_mutex must do that work. A
    // failed open can still return a handle, which holds the message and needs closing.
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        *error = QStringLiteral("the state database %1 cannot be opened: %2").arg(path, QString::fromUtf8(sqlite3_errmsg(db)));
        sqlite3_close(db);
        return nullptr;
    }
    // From here every early return closes the connection through `self`. The guard and the
    // statement are declared after it and so are destroyed first, while the mutex and the
    // connection still exist.
    std::unique_ptr<StateDatabase> self(new StateDatabase(db));
    // `kolokord-server --add-admin` may write while the server runs: wait for each other a while.
    sqlite3_busy_timeout(db, 5000);
    Locked locked(*self);
    // Foreign keys are a per-connection setting; without it the ON DELETE CASCADE clauses would
    // leave sessions and reports behind.
    if (!locked.exec("PRAGMA journal_mode = WAL") || !locked.exec("PRAGMA foreign_keys = ON")) {
        *error = QStringLiteral("%1 is not an SQLite database: %2").arg(path, QString::fromUtf8(sqlite3_errmsg(db)));
        return nullptr;
    }
    Statement read(db, "PRAGMA user_version");
    // A newly created file reads as version 0. A negative version is refused below, as it would
    // index outside the migrations.
    const int version = read.next() ? static_cast<int>(read.number(0)) : -1;
    if (read.failed() || version < 0) {
        *error = QStringLiteral("%1: its version cannot be read: %2").arg(path, QString::fromUtf8(sqlite3_errmsg(db)));
        return nullptr;
    }
    const int known = static_cast<int>(migrations.size());
    if (version > known) {
        *error = QStringLiteral("the state database %1 is of version %2, newer than this program knows (%3): run the "
                                "newer kolokord-server that wrote it, or move the file away to start afresh")
                     .arg(path).arg(version).arg(known);
        return nullptr;
    }
    // A file at version 1 with two migrations known runs entry 1 alone; one already at 2 skips the
    // loop.
    for (int v = version; v < known; ++v) {
        // The migration and its version number hold together or not at all.
        const std::string step = "BEGIN IMMEDIATE;\n" + migrations[static_cast<std::size_t>(v)]
                                 + "\nPRAGMA user_version = " + std::to_string(v + 1) + ";\nCOMMIT;";
        char *message = nullptr;
        // A failing statement stops the text before its COMMIT, leaving the transaction open for
        // the ROLLBACK below. The message is copied first, since the rollback would replace the
        // connection's error. Earlier migrations stay committed, so the next open resumes after
        // them.
        if (sqlite3_exec(db, step.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            *error = QStringLiteral("%1: migration to version %2 failed: %3")
                         .arg(path).arg(v + 1).arg(QString::fromUtf8(message ? message : sqlite3_errmsg(db)));
            sqlite3_free(message);
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return nullptr;
        }
    }
    return self;
}

// Statements and guards made from this object must be gone by now.
StateDatabase::~StateDatabase()
{
    sqlite3_close(m_db);
}

// Locks the mutex directly because Locked takes a non-const database. A thread already holding a
// Locked must not call this: the mutex is not recursive.
int StateDatabase::version() const
{
    std::lock_guard lock(m_mutex);
    Statement read(m_db, "PRAGMA user_version");
    return read.next() ? static_cast<int>(read.number(0)) : -1;
}

} // namespace kks
