#pragma once
// Whether the computer's clock is kept right by the network, as a value alone: the client's reader
// produces it, the report to the district carries it, and the content server keeps it.

namespace kk {

enum class ClockSync { Unknown, Synchronised, NotSynchronised };

} // namespace kk
