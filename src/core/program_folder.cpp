/*
 * Turns one root into every path of the program by joining strings: the scheme, voice and bell
 * lookups all end in path(), so the layout is spelled in one place. Nothing here checks that a
 * path exists, and only makeWorkingFolders() touches the disk.
 */
#include "core/program_folder.h"

#include <QDir>

namespace kk {

ProgramFolder::ProgramFolder(QString root) : m_root(std::move(root))
{
    // path() adds its own slash, so "/srv/bells//" is cut to "/srv/bells"; the size test keeps a
    // lone "/" from becoming empty.
    while (m_root.size() > 1 && m_root.endsWith(QLatin1Char('/')))
        m_root.chop(1);
}

QString ProgramFolder::path(const QString &relative) const
{
    return m_root + QLatin1Char('/') + relative;
}

QString ProgramFolder::schemeFolder(SchemeSource source) const
{
    return path(source == SchemeSource::Local ? QStringLiteral("local") : QStringLiteral("server"));
}

QString ProgramFolder::voiceFolder(RingKind kind) const
{
    switch (kind) {
    case RingKind::Begin:
        return path(QStringLiteral("sound/1/begin"));
    case RingKind::Break:
        return path(QStringLiteral("sound/1/peremena"));
    case RingKind::End:
        return path(QStringLiteral("sound/1/end"));
    case RingKind::None:
        break;
    }
    // RingKind::None has no folder, and the empty result is the caller's sign to play nothing from
    // here.
    return {};
}

QString ProgramFolder::bellFile(RingKind kind) const
{
    switch (kind) {
    case RingKind::Begin:
        return path(QStringLiteral("sound/2/begin.mp3"));
    case RingKind::Break:
        return path(QStringLiteral("sound/2/peremena.mp3"));
    case RingKind::End:
        return path(QStringLiteral("sound/2/end.mp3"));
    case RingKind::None:
        break;
    }
    return {};
}

void ProgramFolder::makeWorkingFolders() const
{
    // An existing folder is left alone; a failure shows later, when a file there cannot be written.
    for (const char *name : {"local", "music", "server"})
        QDir(m_root).mkpath(QLatin1String(name));
}

} // namespace kk
