// The scheme source applied, and what follows from it.

#include "schemes/scheme_source.h"

namespace kk {

SchemeSourceState::SchemeSourceState(const ProgramFolder &folder, QObject *parent)
    : QObject(parent)
    , m_folder(folder)
{
}

void SchemeSourceState::apply(SchemeSource source)
{
    m_source = source;
    Q_EMIT applied(source);
}

} // namespace kk
