#include "core/text_file.h"
#include "core/system_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kk {

namespace {
constexpr const char *kCodePage = "windows-1251";
// Temporary files of writeFileAtomic are "<name>.kk-tmp-XXXXXX": a pattern no user file has, so
// that the clean-up at start can never take one.
const QString kTemporaryMark = QStringLiteral(".kk-tmp-");

[[noreturn]] void throwRead(const QString &path, const QString &reason)
{
    throw FileError(QStringLiteral("Не удалось прочитать файл «%1»: %2").arg(path, reason).toStdString());
}

[[noreturn]] void throwWrite(const QString &path, const QString &reason)
{
    throw FileError(QStringLiteral("Не удалось записать файл «%1»: %2").arg(path, reason).toStdString());
}
} // namespace

QString decode1251(const QByteArray &bytes)
{
    QStringDecoder decoder(kCodePage);
    return decoder.decode(bytes);
}

QByteArray encode1251(const QString &text)
{
    QStringEncoder encoder(kCodePage);
    return encoder.encode(text);
}

bool fitsIn1251(const QString &text)
{
    QStringEncoder encoder(kCodePage, QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder.encode(text);
    return !encoder.hasError() && decode1251(bytes) == text;
}

QStringList splitLines(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}

namespace {
bool readRegularFile(const QByteArray &nativePath, QByteArray &out, qint64 maxBytes, bool tail)
{
    const QString shown = QFile::decodeName(nativePath);
    struct stat info {};
    if (::stat(nativePath.constData(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return false;
        throwRead(shown, systemErrorText(errno));
    }
    if (!S_ISREG(info.st_mode))
        throwRead(shown, QStringLiteral("это не обычный файл"));
    // Non-blocking, so that a FIFO put in the file's place since the check cannot hold the reader.
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throwRead(shown, systemErrorText(errno));
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        throwRead(shown, QStringLiteral("это не обычный файл"));
    }
    // Of a tail, one byte more is read, the one before it: a line end there means the tail begins
    // with a whole line, anything else that its first line is cut.
    const bool cut = tail && opened.st_size > maxBytes;
    if (cut) {
        if (::lseek(fd, opened.st_size - maxBytes - 1, SEEK_SET) < 0) {
            const int error = errno;
            ::close(fd);
            throwRead(shown, systemErrorText(error));
        }
        ++maxBytes;
    }
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(qMin<qint64>(maxBytes, qMax<qint64>(opened.st_size, 0))));
    qint64 filled = 0;
    while (filled < maxBytes) {
        if (filled == bytes.size())
            bytes.resize(static_cast<qsizetype>(qMin<qint64>(maxBytes, filled + 4096)));
        const ssize_t n = ::read(fd, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            throwRead(shown, systemErrorText(error));
        }
        if (n == 0)
            break;
        filled += n;
    }
    ::close(fd);
    bytes.truncate(static_cast<qsizetype>(filled));
    if (cut)
        bytes.remove(0, bytes.indexOf('\n') + 1);
    out = bytes;
    return true;
}
} // namespace

bool readFileBytes(const QByteArray &nativePath, QByteArray &out, qint64 maxBytes)
{
    return readRegularFile(nativePath, out, maxBytes, false);
}

bool readFileTail(const QString &path, QByteArray &out, qint64 maxBytes)
{
    return readRegularFile(QFile::encodeName(path), out, maxBytes, true);
}

bool readFileBytes(const QString &path, QByteArray &out, qint64 maxBytes)
{
    return readFileBytes(QFile::encodeName(path), out, maxBytes);
}

void writeFileAtomic(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions)
{
    const QFileInfo target(path);
    QTemporaryFile file(target.absoluteFilePath() + kTemporaryMark + QStringLiteral("XXXXXX"));
    file.setAutoRemove(true);
    if (!file.open())
        throwWrite(path, systemErrorText(errno));
    // Data on the disk before the rename, so that a power cut cannot leave an empty file behind
    // the new name; and every failure, a full disk included, is seen before the old file goes.
    if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0)
        throwWrite(path, systemErrorText(errno));
    // By default readable as a file made by the user would be (QTemporaryFile makes it private).
    file.setPermissions(permissions);
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        throwWrite(path, systemErrorText(errno));
    file.setAutoRemove(false);
    // The rename itself on the disk too.
    const int dir = ::open(QFile::encodeName(target.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

int removeStaleTemporaryFiles(const QString &folder)
{
    int removed = 0;
    const QStringList names = QDir(folder).entryList({QStringLiteral("*") + kTemporaryMark + QStringLiteral("*")},
                                                     QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const qsizetype mark = name.lastIndexOf(kTemporaryMark);
        if (name.size() - mark - kTemporaryMark.size() == 6 && QFile::remove(folder + QLatin1Char('/') + name))
            ++removed;
    }
    return removed;
}

} // namespace kk
