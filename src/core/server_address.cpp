#include "core/server_address.h"

#include <QStringList>

namespace kk {

namespace {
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

bool isUsablePort(const QString &text)
{
    const std::optional<quint16> port = parsePort(text);
    return port && *port != 0;
}

std::optional<ServerAddress> ServerAddress::parse(const QString &host, const QString &port)
{
    if (!isServerAddress(host) || !isUsablePort(port))
        return std::nullopt;
    return ServerAddress{host, *parsePort(port)};
}

} // namespace kk
