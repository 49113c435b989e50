// Feeds arbitrary bytes to the decoding of an HTTP body by the charset its content type names:
// the first line is the content type, the rest the body.

#include "server/content_client.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype split = bytes.indexOf('\n');
    const QByteArray type = split < 0 ? QByteArray() : bytes.left(split);
    const QByteArray body = split < 0 ? bytes : bytes.mid(split + 1);
    (void)kk::ContentClient::decodeBody(body, type);
    (void)kk::ContentClient::encodePathSegment(QString::fromUtf8(body.left(256)));
    return 0;
}
