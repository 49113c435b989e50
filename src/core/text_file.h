#pragma once
// The program's own text files: Windows-1251, CR LF line ends, always rewritten whole, through a
// temporary file and an atomic rename.

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace kk {

// A file could not be read or written. what() is a Russian sentence for the user (UTF-8).
class FileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

QString decode1251(const QByteArray &bytes);
QByteArray encode1251(const QString &text);
// True when every character of the text has a place in Windows-1251.
bool fitsIn1251(const QString &text);

// Splits text into lines at CR LF or a bare LF. A final line break does not start another line.
QStringList splitLines(const QString &text);

// Reads at most `maxBytes` of a file (the rest of a longer file is ignored: no format of the
// program needs more, and a huge file must not cost seconds and gigabytes). Returns false when
// nothing is there. Throws FileError when the path is not a regular file (a folder, a FIFO, a
// device: a FIFO would block the reader for ever) or cannot be read.
bool readFileBytes(const QByteArray &nativePath, QByteArray &out, qint64 maxBytes);
bool readFileBytes(const QString &path, QByteArray &out, qint64 maxBytes);
// The same for a file written by appending, whose newest lines matter most: of a longer file the
// last `maxBytes`, from the first whole line in them.
bool readFileTail(const QString &path, QByteArray &out, qint64 maxBytes);

// Replaces a file through a temporary file beside it and an atomic rename, so a failed or
// interrupted write leaves the old file whole; the file gets `permissions` before it takes the
// name (a file made by the user by default; a secret's file passes its owner's alone). Throws
// FileError on failure.
inline constexpr QFileDevice::Permissions kUserFilePermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
void writeFileAtomic(const QString &path, const QByteArray &bytes,
                     QFileDevice::Permissions permissions = kUserFilePermissions);

// Removes what writes cut short by a crash or a kill left in `folder`: the temporary files of
// writeFileAtomic, and nothing else. Returns how many were removed.
int removeStaleTemporaryFiles(const QString &folder);

} // namespace kk
