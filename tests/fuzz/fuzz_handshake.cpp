// Feeds arbitrary bytes to the reading of a handshake reply and of a port: what a server (or
// anyone on the school's network) answers must never crash the program.

#include "core/server_address.h"
#include "server/handshake.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<kk::HandshakeReply> reply = kk::parseHandshakeReply(bytes);
    if (reply && !bytes.startsWith("conec"))
        __builtin_trap();
    (void)kk::parsePort(QString::fromLatin1(bytes.left(16)));
    (void)kk::isServerAddress(QString::fromLatin1(bytes.left(32)));
    return 0;
}
