/*
 * Runs one folder listing at a time on a worker thread and hands its result to the owner's thread
 * as a queued call. A new start first cancels and joins the worker before it.
 */
#include "bells/music_scan.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QPointer>

namespace kk {

MusicScan::MusicScan(QObject *parent) : QObject(parent) {}

MusicScan::~MusicScan()
{
    stop();
}

void MusicScan::stop()
{
    // A listing that has ended still leaves its thread joinable, and replacing or destroying a
    // joinable std::thread ends the program.
    if (!m_thread.joinable())
        return;
    m_cancel = true;
    m_thread.join();
    // Cleared only after the join; left set, it would cancel the next listing at once.
    m_cancel = false;
}

void MusicScan::start(const QByteArray &folder, const ListingBounds &bounds)
{
    stop();
    const int generation = ++m_generation;
    QPointer<MusicScan> self(this);
    m_thread = std::thread([this, self, folder, bounds, generation] {
        Listing listing = listFiles(folder, bounds, &m_cancel);
        if (m_cancel)
            return;
        // Delivered on the owner's thread; a scan started later, or an owner gone, drops it.
        QMetaObject::invokeMethod(
            this,
            [self, generation, folder, listing = std::move(listing)] {
                // A result already queued escapes the cancel flag: scan 1's, arriving when
                // m_generation is 2, is dropped here.
                if (!self || self->m_generation != generation)
                    return;
                Q_EMIT self->finished(listing.files, listing.cut);
                if (listing.cut)
                    Q_EMIT self->userMessage(
                        QStringLiteral("Папка музыки «%1» просмотрена не полностью: в ней слишком много файлов "
                                       "или вложенных папок. На переменах играют найденные файлы (%2).")
                            .arg(QDir::toNativeSeparators(QFile::decodeName(folder)))
                            .arg(listing.files.size()),
                        MessageKind::Info);
            },
            Qt::QueuedConnection);
    });
}

} // namespace kk
