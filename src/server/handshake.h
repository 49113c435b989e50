#pragma once
// The handshake with the school's content server: the request line the client sends, the reply
// that tells it the HTTP port and credentials.

#include <QByteArray>
#include <QString>

#include <optional>

namespace kk {

// "ftmtsMlsy" and CR LF, 7-bit ASCII: eleven bytes.
QByteArray handshakeRequest();

// A reply longer than this is a broken or hostile server, not a reply.
constexpr qint64 kMaxHandshakeReplyBytes = 64 * 1024;

// What the client uses of a reply; every value is taken unchanged.
struct HandshakeReply
{
    QString httpPort;
    QString user;
    QString password;

    bool operator==(const HandshakeReply &) const = default;
};

// A reply is "conec" followed by eleven fields, each closed by "$"; field 1 is the HTTP port,
// 8 the user, 9 the password. The first field without its closing "$" reads as empty, and so
// does every field after it. Text without the leading "conec" is no reply (nullopt).
std::optional<HandshakeReply> parseHandshakeReply(const QByteArray &text);

} // namespace kk
