#pragma once
// Ends the program the orderly way when the system asks it to (TERM at shutdown or logout, HUP
// when its terminal goes, INT from a terminal), as «Выход» does: the journal records the stop and
// every owner finishes what it writes.

namespace kk {

// Call once, after the application object exists.
void quitOnTerminationSignals();

} // namespace kk
