#pragma once
// Lists the break music folder on a thread of its own: a folder a school fills by hand can hold
// thousands of files or links to half the disk, and the bell clock must never wait for it.

#include "bells/sound_library.h"
#include "core/user_message.h"

#include <QObject>

#include <atomic>
#include <thread>

namespace kk {

class MusicScan : public QObject
{
    Q_OBJECT
public:
    explicit MusicScan(QObject *parent = nullptr);
    // Stops a listing under way and waits for its thread: at most one directory entry.
    ~MusicScan() override;

    // Lists `folder` within `bounds`; finished() follows on this object's thread. A scan already
    // under way is abandoned: only the newest one reports.
    void start(const QByteArray &folder, const ListingBounds &bounds = {});

Q_SIGNALS:
    // `cut`: a bound ended the listing, so the list may lack files.
    void finished(const QList<kk::SoundFile> &files, bool cut);
    // After a cut listing: the user is told that the breaks play only what was found.
    void userMessage(const QString &text, kk::MessageKind kind);

private:
    void stop();

    std::thread m_thread;
    std::atomic<bool> m_cancel{false};
    int m_generation = 0;
};

} // namespace kk
