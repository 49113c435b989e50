#pragma once
// The district's view of its clients: the last report of each computer (name, version, whether
// its clock is synchronised, bells missed today), kept in memory and in one file of the state
// folder, and the status page that lists them.
//
// Bounded: at most `maxClients` computers (the one not heard from longest is dropped for a new
// one), names and versions of a stated length, one file of a fixed name. A report's texts are
// escaped on the page, never interpreted.

#include "server/report_contract.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace kks {

// A report as the server keeps it: what the client sent, and where and when it came from.
struct ClientReport : kk::StatusReport
{
    QString address;  // where the report came from
    QDateTime seen;   // when it arrived (UTC)

    bool operator==(const ClientReport &) const = default;
};

class ClientReports
{
public:
    static constexpr int kDefaultMaxClients = 2000;
    static constexpr char kFileName[] = "reports.tsv";

    // `stateFolder` empty: kept in memory only.
    ClientReports(QString stateFolder, int maxClients);

    // Reads the file written before; lines that cannot be read are skipped.
    void load();
    // Keeps the report (replacing the computer's last one) and writes the file when the last
    // write is `saveEvery` old or more.
    void record(const ClientReport &report, std::chrono::seconds saveEvery = std::chrono::seconds(10));
    // Writes the file now (at the end of the server, and for tests).
    bool save();

    std::vector<ClientReport> all() const;  // newest first
    // The status page at `now`: computers not heard from for a day are marked.
    std::string statusPage(const QDateTime &now) const;

private:
    bool saveLocked();

    QString m_folder;
    int m_max;
    mutable std::mutex m_mutex;
    QHash<QString, ClientReport> m_reports;
    QDateTime m_savedAt;
    bool m_dirty = false;
};

} // namespace kks
