/*
 * Lists sound files under bounds on depth, number and time, and picks the one a ring plays. The
 * levels of a recursive walk share one record of visited folders, files found and the halt, so a
 * stop noticed deep down ends the levels above as well. The choice works on lists made earlier and
 * gives an empty path when nothing fits.
 */
#include "bells/sound_library.h"

#include "core/program_folder.h"
#include "core/settings.h"
#include "core/text_file.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace kk {

namespace {

QString readableName(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // The decoding happens in this conversion to QString, so hasError() is asked after it. A
    // stateless decoder also counts a sequence cut off at the end as an error.
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? decode1251(bytes) : text;
}

using FolderId = std::pair<dev_t, ino_t>;

struct Walk
{
    const ListingBounds &bounds;
    const std::atomic<bool> *cancelled;
    QElapsedTimer clock;
    std::set<FolderId> visited;  // every real folder listed so far
    Listing out;

    bool halted = false;  // nothing more is listed; a folder too deep only is left out

    // Once true it stays true, so the levels above return at their next entry without asking the
    // clock again. A cancelled walk is marked cut too.
    bool stopped()
    {
        if (!halted
            && ((cancelled && cancelled->load(std::memory_order_relaxed))
                || static_cast<int>(out.files.size()) >= bounds.maxFiles || clock.elapsed() > bounds.maxMillis))
            halted = out.cut = true;
        return halted;
    }
};

void listFolder(const QByteArray &folder, int depth, Walk &walk)
{
    struct stat info {};
    if (::stat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    // Links can lead to one folder along many paths (a chain of folders each linking twice to
    // the next is 2^n paths) or back above it: each real folder is listed once.
    if (!walk.visited.insert({info.st_dev, info.st_ino}).second)
        return;
    // The folder asked for has depth 0: with maxDepth 4, folders four levels below it are read and
    // a fifth level is left out, while the walk goes on beside it.
    if (depth > walk.bounds.maxDepth) {
        walk.out.cut = true;
        return;
    }
    // Each level keeps its folder open while it descends, so the depth bound also limits how many
    // are open at once.
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(folder.constData()), ::closedir);
    if (!dir)
        return;

    const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
    while (const dirent *entry = ::readdir(dir.get())) {
        if (walk.stopped())
            return;
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray path = prefix + name;
        struct stat st {};
        // stat() follows links, so a linked file or folder counts as its target; a dangling link
        // fails here and is passed over.
        if (::stat(path.constData(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                listFolder(path, depth + 1, walk);
            else if (S_ISREG(st.st_mode))
                walk.out.files.append({path, name, readableName(name)});
        }
    }
}

} // namespace

Listing listFiles(const QByteArray &folder, const ListingBounds &bounds, const std::atomic<bool> *cancelled)
{
    Walk walk{bounds, cancelled, {}, {}, {}};
    walk.clock.start();
    listFolder(folder, 0, walk);
    return std::move(walk.out);
}

QList<SoundFile> listFilesRecursively(const QByteArray &folder)
{
    return listFiles(folder).files;
}

QList<SoundFile> listFilesRecursively(const QString &folder)
{
    return listFilesRecursively(QFile::encodeName(folder));
}

// Whatever is neither Begin nor Break gets the end's list, None included.
const QList<SoundFile> &SoundLibrary::voices(RingKind kind) const
{
    switch (kind) {
    case RingKind::Begin:
        return begin;
    case RingKind::Break:
        return breaks;
    default:
        return end;
    }
}

SoundLibrary SoundLibrary::scanVoices(const ProgramFolder &folder)
{
    // Read before the bells start, so kept short: a voice folder holds a few announcements.
    const ListingBounds bounds{4, 1000, 2000};
    // The bounds hold for each folder apart: three slow ones can take about 6 seconds together, 2
    // each.
    SoundLibrary library;
    library.begin = listFiles(QFile::encodeName(folder.voiceFolder(RingKind::Begin)), bounds).files;
    library.breaks = listFiles(QFile::encodeName(folder.voiceFolder(RingKind::Break)), bounds).files;
    library.end = listFiles(QFile::encodeName(folder.voiceFolder(RingKind::End)), bounds).files;
    return library;
}

SoundLibrary SoundLibrary::scan(const ProgramFolder &folder)
{
    SoundLibrary library = scanVoices(folder);
    library.music = listFilesRecursively(folder.musicFolder());
    return library;
}

QByteArray chooseRingFile(RingKind kind, const RingContext &context, const std::function<int(int)> &randomIndex)
{
    const SettingValues &s = *context.settings;
    if (!s.announcementsOn || kind == RingKind::None)
        return {};

    // Bell mode rings the fixed bell of the kind asked for; a break instead of the end is a
    // voice mode rule.
    if (!s.voiceMode)
        return QFile::encodeName(context.folder->bellFile(kind));

    RingKind k = kind;
    // From here k decides both the setting and the folder, so a replaced end takes the break's
    // choice from the break's files.
    if (kind == RingKind::End && s.breakInsteadOfEnd && !context.lastScheme)
        k = RingKind::Break;

    const SoundChoice &choice = s.sound(k);
    const QList<SoundFile> &files = context.library->voices(k);
    QByteArray file;
    // An index of -1, or of 5 in a list of 5, leaves the path empty.
    if (!choice.random && choice.chosenIndex >= 0 && choice.chosenIndex < files.size()
        && !files.at(choice.chosenIndex).fileName.isEmpty())
        file = QFile::encodeName(context.folder->voiceFolder(k)) + '/' + files.at(choice.chosenIndex).fileName;
    if (choice.random && !files.isEmpty()) {
        const int i = randomIndex(static_cast<int>(files.size()));
        if (i >= 0 && i < files.size())
            file = files.at(i).path;
    }
    return file;
}

int uniformRandomIndex(int n)
{
    // bounded(n) needs a positive n; the 0 given otherwise is no valid index into an empty list.
    return n > 0 ? static_cast<int>(QRandomGenerator::global()->bounded(n)) : 0;
}

} // namespace kk
