#pragma once
// The district's computers in the state database: each one's last report and its report history,
// kept by the computer's own id (or, from an older client without one, by its name and address).
// A report for a known id is taken only with the secret that id was first seen with (only its
// SHA-256 is kept, compared in constant time), so knowing the clients' shared password is not
// enough to overwrite another computer's row.
//
// Bounded: at most `maxPcs` computers (the one not heard from longest makes room for a new one),
// and per computer the reports of the last kHistoryDays days, at most kHistoryRows of them,
// pruned at each report.

#include "client_reports.h"

#include <cstdint>
#include <vector>

namespace kks {

class StateDatabase;

// A computer's row: its last report, and whether it came from an older client without an id.
struct PcRow : ClientReport
{
    std::int64_t row = 0;
    bool older = false;
};

class PcRegistry
{
public:
    static constexpr int kHistoryDays = 30;
    static constexpr int kHistoryRows = 1000;
    static constexpr char kImportedSuffix[] = ".imported";

    enum class Outcome { Stored, WrongSecret, Failed };

    PcRegistry(StateDatabase &db, int maxPcs = ClientReports::kDefaultMaxClients);

    // Keeps the report as its computer's last and in its history; a report for a known id with
    // another secret changes nothing.
    Outcome record(const ClientReport &report);
    // Reads the reports file an earlier server kept in `stateFolder` into the database as older
    // clients' rows, once: the file is then renamed with kImportedSuffix and never read again.
    // Returns how many reports were taken.
    int importReportsFile(const QString &stateFolder);
    // Every computer, the latest heard from first: one query.
    std::vector<PcRow> all() const;
    // Forgets a computer and its history: its id may then be seen anew with any secret. Returns the
    // name it had, nullopt when there was no such row.
    std::optional<QString> forget(std::int64_t row);
    // How many reports of a computer's history are kept (for the bounds' tests).
    int historySize(std::int64_t row) const;

private:
    StateDatabase &m_db;
    int m_max;
};

} // namespace kks
