#pragma once
// The district's view of its clients without a state database: the last report of each computer
// (name, version, whether its clock is synchronised, bells missed today), kept in memory, and the
// status page that lists them. The reader of the file an earlier server kept them in, which a
// server with a state database imports once (PcRegistry), is here too.
//
// Bounded: at most `maxClients` computers (the one not heard from longest is dropped for a new
// one), names and versions of a stated length, one file of a fixed name. A report's texts are
// escaped on the page, never interpreted.

#include "server/report_contract.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <atomic>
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

// The status page at `now` of `reports`, newest first: computers not heard from for a day are marked.
std::string statusPage(const std::vector<ClientReport> &reports, const QDateTime &now);

class ClientReports
{
public:
    static constexpr int kDefaultMaxClients = 2000;
    static constexpr char kFileName[] = "reports.tsv";

    // `stateFolder` empty: kept in memory only.
    ClientReports(QString stateFolder, int maxClients);

    // Reads the file written before; lines that cannot be read are skipped. Only a regular file
    // is read: anything else in its place (a FIFO, a device) is left alone and said so.
    void load();
    // Keeps the report (replacing the computer's last one) and writes the file when the last
    // attempt, by the reports' own times, is `saveEvery` old or more, failed or not. Another
    // write under way is not waited for: its turn comes at the next interval.
    void record(const ClientReport &report, std::chrono::seconds saveEvery = std::chrono::seconds(10));
    // Writes the file now (at the end of the server, and for tests).
    bool save();
    // Writes of the file that failed since the start: a full or read-only disk shows here and,
    // once until a write succeeds again, on stderr.
    int failedSaves() const;

    std::vector<ClientReport> all() const;  // newest first
    // The status page at `now`: computers not heard from for a day are marked.
    std::string statusPage(const QDateTime &now) const;

private:
    // Writes what `m_reports` holds at the call; the caller holds `m_saveMutex`, never `m_mutex`.
    bool saveHoldingSaveLock();

    QString m_folder;
    int m_max;
    // Guards the reports and the bookkeeping below; never held while the file is written.
    mutable std::mutex m_mutex;
    QHash<QString, ClientReport> m_reports;
    QDateTime m_attemptedAt;     // the report time of the last write started by record()
    quint64 m_changes = 0;       // reports recorded since the start
    quint64 m_savedChanges = 0;  // how many of them the file holds
    // One write at a time, so that an older picture never replaces a newer one.
    mutable std::mutex m_saveMutex;
    std::atomic<int> m_failedSaves{0};
    bool m_saveFailing = false;  // under m_saveMutex: the last write failed and was said so
};

} // namespace kks
