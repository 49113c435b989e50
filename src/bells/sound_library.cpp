#include "bells/sound_library.h"

#include "core/program_folder.h"
#include "core/settings.h"
#include "core/text_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <utility>
#include <vector>

namespace kk {

namespace {

QString readableName(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? decode1251(bytes) : text;
}

using FolderId = std::pair<dev_t, ino_t>;

// ancestors: the folders being listed above this one. A link back to one of them would
// otherwise recurse until the stack runs out.
void listFolder(const QByteArray &folder, QList<SoundFile> &out, std::vector<FolderId> &ancestors)
{
    struct stat info {};
    if (::stat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    const FolderId id{info.st_dev, info.st_ino};
    for (const FolderId &a : ancestors) {
        if (a == id)
            return;
    }
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(folder.constData()), ::closedir);
    if (!dir)
        return;
    ancestors.push_back(id);

    const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
    while (const dirent *entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray path = prefix + name;
        struct stat st {};
        if (::stat(path.constData(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                listFolder(path, out, ancestors);
            else if (S_ISREG(st.st_mode))
                out.append({path, name, readableName(name)});
        }
        QCoreApplication::processEvents();
    }
    ancestors.pop_back();
}

} // namespace

QList<SoundFile> listFilesRecursively(const QByteArray &folder)
{
    QList<SoundFile> files;
    std::vector<FolderId> ancestors;
    listFolder(folder, files, ancestors);
    return files;
}

QList<SoundFile> listFilesRecursively(const QString &folder)
{
    return listFilesRecursively(QFile::encodeName(folder));
}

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

SoundLibrary SoundLibrary::scan(const ProgramFolder &folder)
{
    SoundLibrary library;
    library.begin = listFilesRecursively(folder.voiceFolder(RingKind::Begin));
    library.breaks = listFilesRecursively(folder.voiceFolder(RingKind::Break));
    library.end = listFilesRecursively(folder.voiceFolder(RingKind::End));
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
    if (kind == RingKind::End && s.breakInsteadOfEnd && !context.lastScheme)
        k = RingKind::Break;

    const SoundChoice &choice = s.sound(k);
    const QList<SoundFile> &files = context.library->voices(k);
    QByteArray file;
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
    return n > 0 ? static_cast<int>(QRandomGenerator::global()->bounded(n)) : 0;
}

} // namespace kk
