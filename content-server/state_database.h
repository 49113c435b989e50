#pragma once
// The server's state in one SQLite file of the state folder: opened in WAL mode, brought to the
// program's schema by an ordered list of migrations (one transaction each, the version kept in
// PRAGMA user_version), and refused when it is newer than this program knows. One connection,
// serialised by a mutex: the HTTP workers and the main thread take turns.

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kks {

// One prepared statement on a locked connection. Values are always bound, in order, never
// pasted into the text.
class Statement
{
public:
    Statement(sqlite3 *db, const char *sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(const QString &text);
    Statement &bind(std::int64_t number);
    Statement &bind(const std::optional<int> &number);  // NULL when empty

    // The next row: true while there is one.
    bool next();
    // Runs to the end; false when the statement failed.
    bool run();
    bool failed() const { return m_failed; }

    QString text(int column) const;
    std::int64_t number(int column) const;
    std::optional<int> optionalNumber(int column) const;

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
    int m_next = 1;
    bool m_failed = false;
};

class StateDatabase
{
public:
    static constexpr char kFileName[] = "kolokord-server.sqlite";

    // The program's schema: entry i brings a database from version i to i + 1. Only ever appended to.
    static const std::vector<std::string> &schema();

    // Opens (creating it when missing, readable by its owner only) and migrates the file; nullptr
    // with `error` when it cannot be used, also when its version is newer than `migrations` know.
    static std::unique_ptr<StateDatabase> open(const QString &path, QString *error,
                                               const std::vector<std::string> &migrations = schema());
    ~StateDatabase();
    StateDatabase(const StateDatabase &) = delete;
    StateDatabase &operator=(const StateDatabase &) = delete;

    int version() const;

    // The connection, held by one caller at a time while the guard lives.
    class Locked
    {
    public:
        explicit Locked(StateDatabase &db) : m_lock(db.m_mutex), m_db(db.m_db) {}
        sqlite3 *connection() const { return m_db; }
        // Runs SQL that binds no values (pragmas, BEGIN, COMMIT); false when it failed.
        bool exec(const char *sql);

    private:
        std::lock_guard<std::mutex> m_lock;
        sqlite3 *m_db;
    };

private:
    explicit StateDatabase(sqlite3 *db) : m_db(db) {}

    mutable std::mutex m_mutex;
    sqlite3 *m_db;
};

} // namespace kks
