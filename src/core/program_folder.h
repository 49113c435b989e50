#pragma once
// The program folder: the current directory at start, where every file of the program lives
// (settings, schemes, sounds, music, icon). One place knows the layout.

#include "core/ring_kind.h"

#include <QString>

namespace kk {

// Where the bell schemes come from: the program folder's "local" or, in server mode, the copies
// downloaded into "server".
enum class SchemeSource { Local, Server };

class ProgramFolder
{
public:
    explicit ProgramFolder(QString root);

    QString root() const { return m_root; }
    // root + "/" + relative
    QString path(const QString &relative) const;

    QString settingsFile() const { return path(QStringLiteral("data.bcs")); }
    QString settingsTemplate() const { return path(QStringLiteral("data.000")); }
    QString iconFile() const { return path(QStringLiteral("logo.ico")); }
    QString musicFolder() const { return path(QStringLiteral("music")); }
    // The ring journal's month files; made when the first line is written.
    QString journalFolder() const { return path(QStringLiteral("journal")); }
    // This computer's id and secret for its reports to the district (owner-only).
    QString identityFile() const { return path(QStringLiteral("pc_id")); }
    QString schemeFolder(SchemeSource source) const;
    // The voice announcements of a ring kind, and the bell of the bell mode; empty for None.
    QString voiceFolder(RingKind kind) const;
    QString bellFile(RingKind kind) const;

    // Makes the working folders that the program writes into: local, music, server.
    void makeWorkingFolders() const;

private:
    QString m_root;
};

} // namespace kk
