#pragma once
// The program's own text files: Windows-1251, CR LF line ends, always rewritten whole.

#include <QByteArray>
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

// Reads a whole file. Returns false when it does not exist; throws FileError when it exists
// but cannot be read.
bool readFileBytes(const QString &path, QByteArray &out);

// Replaces a file through a temporary file and an atomic rename, so a failed or interrupted
// write leaves the old file whole. Throws FileError on failure.
void writeFileAtomic(const QString &path, const QByteArray &bytes);

} // namespace kk
