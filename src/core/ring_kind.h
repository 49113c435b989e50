#pragma once
// What the bell day asks of the sound side: a ring on entering a lesson, a break or the end of
// the lessons, and what the break music should do on a tick.

namespace kk {

enum class RingKind { None, Begin, Break, End };

enum class MusicRequest { None, StartIfIdle, Stop };

} // namespace kk
