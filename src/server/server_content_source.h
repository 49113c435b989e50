#pragma once
// The timetable, the menu and the room list fetched from the content server that the last
// handshake named: the server link's access behind the timetable's fetch.

#include "server/server_link.h"
#include "timetable/content_source.h"

#include <QUrl>

namespace kk {

class ServerContentSource : public ContentSource
{
public:
    explicit ServerContentSource(const ServerLink &link) : m_link(link) {}

    QString fetch(const QString &path) override
    {
        // Until a handshake has named the server's HTTP side there is nothing to ask.
        if (m_link.content().host().isEmpty() || m_link.content().httpPort().isEmpty())
            return kFetchError;
        return m_link.content().fetch(QUrl::toPercentEncoding(path, "/")).text();
    }

private:
    const ServerLink &m_link;
};

} // namespace kk
