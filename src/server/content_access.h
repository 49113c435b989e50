#pragma once
// The content server's files fetched on a thread of the program's own, so that a slow server
// never holds the bell ticker, the strip or a window: a request is posted to that thread and its
// result comes back by a queued signal. Also the storing of downloaded bell files, which that
// thread does for the scheme list.

#include "server/content_client.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace kk {

// Stores downloaded text as `folder`/`name`.ini: the text and one CR LF, in Windows-1251, through
// an atomic replace (line breaks inside the text are written as they came). A file that already
// holds exactly these bytes is left as it is: false then, true when written. Throws FileError.
bool storeDownloaded(const QString &folder, const QString &name, const QString &text);

// A downloaded file as the program's own reader found it. One it calls broken replaces the copy
// stored before only when that copy is broken too (or there is none): the last good copy keeps
// ringing.
struct CheckedDownload
{
    QString serverPath;   // as the server names it: "zvonok/Основное.ini"
    QString why;          // what the reader found broken, a Russian phrase; empty when it is whole
    QDateTime keptCopy;   // when the good copy kept in its place was made; invalid when none was
};

// Fetches every listed scheme into `folder`. A 404 is stored as an empty scheme; a failed fetch,
// or any other status, leaves the earlier copy alone; a name
// that could not be a file of the folder, or that is the list's own name, is never fetched or
// written. Each scheme fetched is checked as CheckedDownload says and reported through
// `onChecked`. A file that cannot be written is reported through `onWriteFailed` and the next
// scheme goes on.
void downloadSchemes(const ContentClient &client, const QString &folder, const QStringList &names,
                     const std::function<void(const QString &message)> &onWriteFailed,
                     const std::function<void(const CheckedDownload &)> &onChecked = {});

// Fetches the district's calendar into `folder` as "kalendar.ini": a 200 replaces the copy, a 404
// (the district keeps no calendar) removes it, and anything else (a lost connection, a refusal,
// a server error) keeps it, so that a server having a bad moment never drops the holidays.
// True when the stored copy changed. A calendar with lines the reader skips does not replace a
// copy that has none; with no such copy it is stored, and the calendar's own reader tells of its
// lines. A calendar stored whole, or refused, is reported through `onChecked`. A copy that cannot be written or removed is reported
// through `onWriteFailed`.
bool downloadCalendar(const ContentClient &client, const QString &folder,
                      const std::function<void(const QString &message)> &onWriteFailed,
                      const std::function<void(const CheckedDownload &)> &onChecked = {});

// What became of one download of the scheme list and its schemes.
struct SchemeListDownload
{
    bool answered = false;     // the server sent a list (a 200 or a 404)
    bool stored = false;       // and it is stored, with the schemes it names fetched
    bool listKept = false;     // but broken, and the good copy before it was kept
    bool calendarChanged = false;  // the district's calendar, fetched after them, changed
    QStringList writeFailures; // sentences for the user: files that could not be written
    QList<CheckedDownload> checked;  // the files the server sent, as the reader found them
};

// Fetches the list into `folder` as "spisok.ini", then every scheme it names (see
// downloadSchemes), then the district's calendar (see downloadCalendar). A list only the server
// sent replaces the copy: a redirect or a refusal is no list, and then nothing is fetched or
// written. The list is checked as CheckedDownload says; the schemes named by the list stored,
// or kept, are fetched.
SchemeListDownload downloadSchemeList(const ContentClient &client, const QString &folder);

class ContentAccess : public QObject
{
    Q_OBJECT
public:
    explicit ContentAccess(FetchLimits limits = {}, QObject *parent = nullptr);
    // A request under way ends at once as failed; its result is never delivered.
    ~ContentAccess() override;

    // Where the next requests go; a request already posted keeps what it was given.
    void setHost(const QString &host) { m_client.setHost(host); }
    void setCredentials(const QString &httpPort, const QString &user, const QString &password)
    {
        m_client.setCredentials(httpPort, user, password);
    }
    bool isKnown() const { return m_client.isKnown(); }
    QString httpPort() const { return m_client.httpPort(); }
    // What the next request is given.
    const ContentClient &client() const { return m_client; }

    // GET of `path` (already encoded); fetched() follows with the id returned here.
    quint64 get(const QByteArray &path);
    // downloadSchemeList into `folder` within `budgetMs` in all, counted from when the thread
    // takes it up; schemeListDownloaded() follows with the id returned here.
    quint64 downloadList(const QString &folder, int budgetMs);

Q_SIGNALS:
    void fetched(quint64 request, const kk::FetchResult &result);
    void schemeListDownloaded(quint64 request, const kk::SchemeListDownload &download);

private:
    void post(std::function<void()> work);

    ContentClient m_client;
    std::shared_ptr<std::atomic_bool> m_cancel;
    QThread m_thread;
    std::unique_ptr<QObject> m_worker;  // lives on m_thread: posted work runs there
    quint64 m_lastRequest = 0;
};

} // namespace kk
