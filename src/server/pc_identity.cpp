// Reads or makes the computer's report identity file: two lines, the id and the secret in hex.
#include "server/pc_identity.h"

#include "core/text_file.h"
#include "core/trace.h"

#include <QList>
#include <QRandomGenerator>

namespace kk {

namespace {

QString randomHex()
{
    quint32 words[kReportIdLength / 8];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

} // namespace

ReportIdentity loadOrMakeIdentity(const QString &path)
{
    QByteArray bytes;
    try {
        if (readFileBytes(path, bytes, 256)) {
            const QList<QByteArray> lines = bytes.trimmed().split('\n');
            if (lines.size() == 2) {
                const ReportIdentity kept{QString::fromLatin1(lines.at(0).trimmed()),
                                          QString::fromLatin1(lines.at(1).trimmed())};
                if (isReportIdText(kept.id) && isReportIdText(kept.secret))
                    return kept;
            }
        }
    } catch (const FileError &e) {
        trace(QStringLiteral("report identity: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    const ReportIdentity made{randomHex(), randomHex()};
    try {
        // The secret is this computer's alone: no other user of the machine may report as it, not
        // even for the moment after the file takes its name.
        writeFileAtomic(path, made.id.toLatin1() + '\n' + made.secret.toLatin1() + '\n',
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    } catch (const FileError &e) {
        trace(QStringLiteral("report identity not kept: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    return made;
}

} // namespace kk
