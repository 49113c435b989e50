#pragma once
// The district's view of its clients: the last report of each computer (name, version, whether
// its clock is synchronised, bells missed today), kept in memory and in one file of the state
// folder, and the status page that lists them.
//
// Bounded: at most `maxClients` computers (the one not heard from longest is dropped for a new
// one), names and versions of a stated length, one file of a fixed name. A report's texts are
// escaped on the page, never interpreted.

#include <QDateTime>
#include <QHash>
#include <QString>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kks {

enum class ClockSync { Unknown, Yes, No };

struct ClientReport
{
    QString name;     // the computer's name, as the client sends it
    QString version;  // the program's version
    ClockSync sync = ClockSync::Unknown;
    int missedToday = 0;
    QString address;  // where the report came from
    QDateTime seen;   // when it arrived (UTC)

    bool operator==(const ClientReport &) const = default;
};

inline constexpr int kMaxReportName = 64;
inline constexpr int kMaxReportVersion = 32;
inline constexpr int kMaxMissed = 1000;

// The report a GET's query parameters make (each nullopt when absent), or nullopt with `error`
// when one is missing, too long, holds a control character, or is out of its range.
std::optional<ClientReport> parseReport(const std::optional<QString> &name, const std::optional<QString> &version,
                                        const std::optional<QString> &sync, const std::optional<QString> &missed,
                                        QString *error);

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
