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
    explicit ServerContentSource(ServerLink &link) : m_link(link) {}

    QString fetch(const QString &path) override
    {
        // Until a handshake has named the server's HTTP side there is nothing to ask.
        if (!m_link.content().isKnown())
            return kFetchError;
        return m_link.content().client().fetch(QUrl::toPercentEncoding(path, "/")).text();
    }

private:
    ServerLink &m_link;
};

} // namespace kk
