#pragma once

namespace kk {

// What the bell clock asks the sound side to ring on a transition.
enum class RingKind { None, Begin, Peremena, End };

// What the bell clock asks of the break music on a tick.
enum class MusicRequest { None, StartIfIdle, Stop };

} // namespace kk
