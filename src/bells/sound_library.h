#pragma once
// The sound files of the installation: the voice announcements of each ring kind and the break
// music, listed once at start; and the choice of the file a ring plays.

#include "core/ring_kind.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>

namespace kk {

class ProgramFolder;
struct SettingValues;

// A file by its bytes on disk (names copied from Windows machines need not be UTF-8), with the
// name a user reads.
struct SoundFile
{
    QByteArray path;      // the whole path
    QByteArray fileName;  // the last part of the path
    QString displayName;  // fileName as text: UTF-8, or Windows-1251 when it is not UTF-8

    bool operator==(const SoundFile &) const = default;
};

// How far a listing may go. A folder a school fills by hand can hold a link to "/" or a chain of
// links that doubles at every level; the listing must end soon whatever it holds.
struct ListingBounds
{
    int maxDepth = 12;        // folders below the one listed
    int maxFiles = 10'000;
    int maxMillis = 10'000;   // measured on the monotonic clock
};

struct Listing
{
    QList<SoundFile> files;
    bool cut = false;  // a bound ended the listing: there may be more files
};

// Every regular file below `folder`, recursively, in the order the file system lists them; a
// subfolder's files come where the subfolder is listed. Each real folder is listed once, however
// many links lead to it (a link back to a folder being listed would never end); FIFOs, sockets
// and devices are not files to play. A missing folder gives an empty list. `cancelled`, when
// given, is polled between entries and ends the listing early.
Listing listFiles(const QByteArray &folder, const ListingBounds &bounds = {},
                  const std::atomic<bool> *cancelled = nullptr);
QList<SoundFile> listFilesRecursively(const QByteArray &folder);
QList<SoundFile> listFilesRecursively(const QString &folder);

// The lists of the three voice folders and the music folder.
struct SoundLibrary
{
    QList<SoundFile> begin;
    QList<SoundFile> breaks;
    QList<SoundFile> end;
    QList<SoundFile> music;

    const QList<SoundFile> &voices(RingKind kind) const;
    // The three voice folders; the music is listed apart (see MusicScan), since a music folder
    // can be as large as a school makes it and the bells must not wait for it.
    static SoundLibrary scanVoices(const ProgramFolder &folder);
    static SoundLibrary scan(const ProgramFolder &folder);
};

// What a ring's choice of file depends on besides the settings.
struct RingContext
{
    const SettingValues *settings = nullptr;
    const SoundLibrary *library = nullptr;
    const ProgramFolder *folder = nullptr;
    bool lastScheme = true;  // the active scheme is the last of the list
};

// The file a ring of `kind` plays, or empty when nothing rings: announcements off, a voice
// folder without files, or no file chosen. Bell mode rings the kind's fixed bell. In voice mode
// the end of lessons rings the break's sound instead while "a break instead of the end" is on
// and the active scheme is not the last. A chosen file is looked for directly in its kind's voice
// folder. randomIndex(n) returns a uniformly chosen index in [0, n).
QByteArray chooseRingFile(RingKind kind, const RingContext &context, const std::function<int(int)> &randomIndex);

// A uniformly random index in [0, n), for chooseRingFile.
int uniformRandomIndex(int n);

} // namespace kk
