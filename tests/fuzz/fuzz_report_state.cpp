// Writes arbitrary bytes as the content server's state file and reads it as the server does at its
// start: it keeps at most its bound of computers, each a report the contract accepts, and the file
// it writes of them reads back the same.

#include "client_reports.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

constexpr int kMaxClients = 8;

bool accepted(const kks::ClientReport &r)
{
    QString why;
    const std::optional<kk::StatusReport> checked =
        kk::parseStatusReport(r.name, r.version, QString::fromLatin1(kk::reportSyncWord(r.sync)),
                              QString::number(r.missedToday), &why);
    return checked && *checked == static_cast<const kk::StatusReport &>(r) && r.address.size() <= 64
           && r.seen.isValid() && r.seen.timeSpec() == Qt::UTC;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    {
        QFile file(dir.filePath(QLatin1String(kks::ClientReports::kFileName)));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            __builtin_trap();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    kks::ClientReports reports(dir.path(), kMaxClients);
    reports.load();
    const std::vector<kks::ClientReport> loaded = reports.all();
    if (loaded.size() > size_t(kMaxClients))
        __builtin_trap();
    for (const kks::ClientReport &r : loaded) {
        if (!accepted(r))
            __builtin_trap();
    }
    if (loaded.empty())
        return 0;

    // One of them reported again is a change, so the store writes its file.
    reports.record(loaded.front());
    if (!reports.save())
        __builtin_trap();
    kks::ClientReports again(dir.path(), kMaxClients);
    again.load();
    if (again.all() != loaded)
        __builtin_trap();
    return 0;
}
