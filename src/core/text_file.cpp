#include "core/text_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace kk {

namespace {
constexpr const char *kCodePage = "windows-1251";

std::string userText(const QString &s)
{
    return s.toStdString();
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

bool readFileBytes(const QString &path, QByteArray &out)
{
    QFile file(path);
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(userText(QStringLiteral("Не удалось прочитать файл «%1»: %2").arg(path, file.errorString())));
    out = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError(userText(QStringLiteral("Не удалось прочитать файл «%1»: %2").arg(path, file.errorString())));
    return true;
}

void writeFileAtomic(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(bytes) != bytes.size()
        // Qt buffers the data and may not report a full disk from commit(): flush first.
        || !file.flush()
        || !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw FileError(userText(QStringLiteral("Не удалось записать файл «%1»: %2").arg(path, reason)));
    }
}

} // namespace kk
