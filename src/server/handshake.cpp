/*
 * Cuts a reply into its fields by walking from one "$" to the next, and passes the values on as
 * text, without checking that the port is a number.
 */
#include "server/handshake.h"

#include <QStringList>

namespace kk {

namespace {
constexpr int kReplyFields = 11;  // F0 .. F10
const QByteArray kReplyStart = QByteArrayLiteral("conec");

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
        // Searching from just past the last "$" makes two in a row an empty field.
        const qsizetype end = text.indexOf('$', from);
        if (end < 0)
            break;  // this field and every one after it stay empty
        field = QString::fromLatin1(text.mid(from, end - from));
        from = end + 1;
    }
    return HandshakeReply{fields[1], fields[8], fields[9]};
}

} // namespace kk
