#include "server/handshake.h"

#include <QStringList>

namespace kk {

namespace {
constexpr int kReplyFields = 11;  // F0 .. F10
const QByteArray kReplyStart = QByteArrayLiteral("conec");

bool isDecimal(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// The value of decimal digits with at most `maxDigits` after any leading zeros; nullopt for
// anything else (empty, a sign, a space, too long).
std::optional<int> decimalValue(const QString &text, int maxDigits)
{
    if (!isDecimal(text))
        return std::nullopt;
    qsizetype first = 0;
    while (first < text.size() - 1 && text.at(first) == QLatin1Char('0'))
        ++first;
    if (text.size() - first > maxDigits)
        return std::nullopt;
    return QStringView(text).mid(first).toInt();
}
} // namespace

QByteArray handshakeRequest()
{
    return QByteArrayLiteral("ftmtsMlsy\r\n");
}

std::optional<HandshakeReply> parseHandshakeReply(const QByteArray &text)
{
    if (!text.startsWith(kReplyStart))
        return std::nullopt;
    QString fields[kReplyFields];
    qsizetype from = kReplyStart.size();
    for (QString &field : fields) {
        const qsizetype end = text.indexOf('$', from);
        if (end < 0)
            break;  // this field and every one after it stay empty
        field = QString::fromLatin1(text.mid(from, end - from));
        from = end + 1;
    }
    return HandshakeReply{fields[1], fields[8], fields[9]};
}

bool isServerAddress(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        // Digits only: a sign or spaces would pass a number conversion but name no address.
        const std::optional<int> value = decimalValue(part, 3);
        if (!value || *value > 255)
            return false;
    }
    return true;
}

std::optional<quint16> parsePort(const QString &text)
{
    const std::optional<int> value = decimalValue(text, 5);
    if (!value || *value > 65535)
        return std::nullopt;
    return static_cast<quint16>(*value);
}

ServerAddress ServerAddress::checkedAtLoad(const QString &host, const QString &port)
{
    ServerAddress out;
    out.host = isServerAddress(host) ? host : QString();
    // A port that is a number but no port survives the load and fails at connection time.
    bool isNumber = false;
    port.toInt(&isNumber);
    out.port = isNumber ? port : QString();
    return out;
}

} // namespace kk
