#pragma once
// An exception must not leave an event handler: it would end the program. Handlers run their
// work through guarded(), which shows the error's text in an error box and carries on.

#include <QString>

#include <functional>

class QWidget;

namespace kk {

bool guarded(QWidget *parent, const std::function<void()> &work);

// What the last guarded() error box said; tests read it instead of clicking the box away.
QString lastGuardedError();
// Tests switch the modal box off so nothing waits for a click.
void setGuardedErrorsQuiet(bool quiet);

} // namespace kk
