#pragma once
// Where the bell schemes come from, with one owner: the source applied (the program folder's own
// schemes, or the copies downloaded from the content server), the folder the list is read from,
// whether the list may be edited and whether the district's calendar counts. The source the user
// wants is a setting; the server link applies it here, and the list, the calendar and the reports
// follow what is applied.

#include "core/program_folder.h"

#include <QObject>
#include <QString>

namespace kk {

class SchemeSourceState : public QObject
{
    Q_OBJECT
public:
    // `folder` must outlive the state. Nothing is applied until apply(): the program folder's own.
    explicit SchemeSourceState(const ProgramFolder &folder, QObject *parent = nullptr);

    SchemeSource source() const { return m_source; }
    // The scheme folder of the source applied: "local", or "server" with the downloaded copies.
    QString folder() const { return m_folder.schemeFolder(m_source); }
    // The program folder's own list may be edited; the downloaded copies are the server's.
    bool listEditable() const { return m_source == SchemeSource::Local; }
    // The district's calendar (downloaded beside the list) counts in server mode only.
    bool districtCalendarShown() const { return m_source == SchemeSource::Server; }

    // Applies `source`, also when it is the one applied (a refresh reads everything again).
    void apply(SchemeSource source);

Q_SIGNALS:
    void applied(kk::SchemeSource source);

private:
    const ProgramFolder &m_folder;
    SchemeSource m_source = SchemeSource::Local;
};

} // namespace kk
