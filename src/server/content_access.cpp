#include "server/content_access.h"
#include "core/system_error.h"

#include "bells/bell_clock.h"
#include "core/text_file.h"
#include "schemes/calendar.h"
#include "schemes/scheme_list_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace kk {

bool storeDownloaded(const QString &folder, const QString &name, const QString &text)
{
    if (!isPlainFileName(name))
        throw FileError(QStringLiteral("Имя «%1» не подходит для файла").arg(name).toStdString());
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".ini");
    const QByteArray bytes = encode1251(text + QStringLiteral("\r\n"));
    // Every refresh downloads every scheme, and the server's files rarely change: rewriting them
    // would cost a synced write each, every 25 minutes, all year.
    QFile current(path);
    if (current.size() == bytes.size() && current.open(QIODevice::ReadOnly) && current.readAll() == bytes)
        return false;
    writeFileAtomic(path, bytes);
    return true;
}

namespace {

// The most of a stored copy read back to check it: the most a download brings.
constexpr qint64 kMaxCheckedBytes = 8 << 20;

using Fault = QString (*)(const QString &text);

QString schemeTextFault(const QString &text)
{
    return schemeFault(readClockTable(text));
}

// Stores a download as storeDownloaded does, unless `fault` finds it broken while the copy it
// would replace reads whole: that copy stays. A broken download with no good copy to keep is
// stored as it came, since what of it reads is more than nothing. `checked` says what was found.
// True when the stored copy changed. Throws FileError as storeDownloaded does.
bool storeChecked(const QString &folder, const QString &name, const QString &text, Fault fault,
                  CheckedDownload &checked)
{
    checked = CheckedDownload{QStringLiteral("zvonok/%1.ini").arg(name), fault(text), {}};
    if (!checked.why.isEmpty()) {
        const QString path = folder + u'/' + name + QStringLiteral(".ini");
        QByteArray bytes;
        try {
            if (readFileBytes(path, bytes, kMaxCheckedBytes) && fault(decode1251(bytes)).isEmpty()) {
                checked.keptCopy = QFileInfo(path).lastModified();
                return false;
            }
        } catch (const FileError &) {
            // A copy that cannot be read is no good copy: the download takes its place.
        }
    }
    return storeDownloaded(folder, name, text);
}

} // namespace

void downloadSchemes(const ContentClient &client, const QString &folder, const QStringList &names,
                     const std::function<void(const QString &message)> &onWriteFailed,
                     const std::function<void(const CheckedDownload &)> &onChecked)
{
    for (const QString &name : names) {
        if (!isUsableSchemeName(name))
            continue;
        const FetchResult result = client.fetchScheme(name);
        if (!result.hasContent())
            continue;  // the copy from an earlier download stays in use
        try {
            CheckedDownload checked;
            storeChecked(folder, name, result.body, schemeTextFault, checked);
            if (onChecked)
                onChecked(checked);
        } catch (const FileError &e) {
            if (onWriteFailed)
                onWriteFailed(QString::fromUtf8(e.what()));
        }
    }
}

SchemeListDownload downloadSchemeList(const ContentClient &client, const QString &folder)
{
    SchemeListDownload out;
    const FetchResult list = client.fetchSchemeList();
    if (!list.hasContent())
        return out;
    out.answered = true;
    try {
        CheckedDownload checked;
        storeChecked(folder, QStringLiteral("spisok"), list.body, schemeListFault, checked);
        out.listKept = checked.keptCopy.isValid();
        out.checked << checked;
    } catch (const FileError &e) {
        out.writeFailures << QString::fromUtf8(e.what());
        return out;
    }
    out.stored = true;
    // The names as the list load will read them from the stored copy; a copy that cannot be read
    // names none, and the load tells why.
    SchemeListFile stored;
    try {
        readSchemeListFile(schemeListPath(folder), stored);
    } catch (const FileError &) {
        return out;
    }
    const auto tell = [&out](const QString &message) { out.writeFailures << message; };
    const auto note = [&out](const CheckedDownload &checked) { out.checked << checked; };
    downloadSchemes(client, folder, usableSchemeNames(stored), tell, note);
    out.calendarChanged = downloadCalendar(client, folder, tell, note);
    return out;
}

bool downloadCalendar(const ContentClient &client, const QString &folder,
                      const std::function<void(const QString &message)> &onWriteFailed,
                      const std::function<void(const CheckedDownload &)> &onChecked)
{
    const FetchResult result = client.fetchCalendar();
    if (!result.hasContent())
        return false;
    if (result.status == 404) {
        if (onChecked)
            onChecked({QStringLiteral("zvonok/%1").arg(kCalendarFileName), {}, {}});
        QFile stored(calendarPath(folder));
        if (!stored.exists())
            return false;
        if (!stored.remove()) {
            const int error = errno;
            if (onWriteFailed)
                onWriteFailed(QStringLiteral("Не удалось удалить календарь, которого больше нет на сервере, «%1»: %2")
                                  .arg(QDir::toNativeSeparators(stored.fileName()), systemErrorText(error)));
            return false;
        }
        return true;
    }
    try {
        CheckedDownload checked;
        const bool changed = storeChecked(folder, QFileInfo(kCalendarFileName).completeBaseName(), result.body,
                                          calendarFault, checked);
        // Stored with its broken lines, the calendar's own reader tells of them: one message.
        if (onChecked && (checked.why.isEmpty() || checked.keptCopy.isValid()))
            onChecked(checked);
        return changed;
    } catch (const FileError &e) {
        if (onWriteFailed)
            onWriteFailed(QString::fromUtf8(e.what()));
        return false;
    }
}

ContentAccess::ContentAccess(FetchLimits limits, QObject *parent)
    : QObject(parent)
    , m_client(limits)
    , m_cancel(std::make_shared<std::atomic_bool>(false))
    , m_worker(std::make_unique<QObject>())
{
    qRegisterMetaType<kk::FetchResult>();
    qRegisterMetaType<kk::SchemeListDownload>();
    m_client.setCancel(m_cancel);
    m_thread.setObjectName(QStringLiteral("content"));
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

ContentAccess::~ContentAccess()
{
    m_cancel->store(true);
    m_thread.quit();
    m_thread.wait();
}

void ContentAccess::post(std::function<void()> work)
{
    QMetaObject::invokeMethod(m_worker.get(), std::move(work), Qt::QueuedConnection);
}

quint64 ContentAccess::get(const QByteArray &path)
{
    const quint64 request = ++m_lastRequest;
    post([this, request, client = m_client, path] {
        const FetchResult result = client.fetch(path);
        // Emitted on the owner's thread, never on the content thread: a receiver connected
        // directly (a test's signal spy) then never sees an answer land before it waits for it,
        // nor from another thread.
        QMetaObject::invokeMethod(this, [this, request, result] { Q_EMIT fetched(request, result); },
                                  Qt::QueuedConnection);
    });
    return request;
}

quint64 ContentAccess::downloadList(const QString &folder, int budgetMs)
{
    const quint64 request = ++m_lastRequest;
    post([this, request, client = m_client, folder, budgetMs]() mutable {
        client.setDeadline(QDeadlineTimer(budgetMs));
        const SchemeListDownload download = downloadSchemeList(client, folder);
        QMetaObject::invokeMethod(this, [this, request, download] { Q_EMIT schemeListDownloaded(request, download); },
                                  Qt::QueuedConnection);
    });
    return request;
}

} // namespace kk
