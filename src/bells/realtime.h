#pragma once
// Keeps a bell on time on a busy computer: real-time scheduling for a thread, asked of the
// system's real-time broker (rtkit) over the system bus as desktop sound programs do, or taken by
// the process itself where it may (RLIMIT_RTPRIO, or the capability); and memory that cannot be
// paged out. Each is a request that may be refused; nothing else changes then.

#include <QString>

class QDBusConnection;

#include <sys/types.h>

#include <cstddef>

namespace kk {

// The priority asked for: below the sound server's own threads (5 by default), so that a bell
// never holds up the server that plays it, and above every ordinary program.
constexpr int kRingThreadPriority = 4;

// Makes thread `tid` of this process real-time (round-robin at kRingThreadPriority, or the most
// the broker allows if that is lower). Blocks for a round trip on the system bus, at most about
// two seconds: call it off the thread being raised. False, with the reason in `why`, when there
// is no bus or broker or the broker refuses.
bool requestRealtime(pid_t tid, QString *why);
// The same on `bus` (tests give a private one).
bool requestRealtime(pid_t tid, QString *why, const QDBusConnection &bus);

// Makes thread `tid` of this process real-time by its own right: round-robin at
// kRingThreadPriority, or at what RLIMIT_RTPRIO allows if that is lower, with its real-time use
// bounded as rtkit would bound it. False, with the reason in `why`, when the system refuses.
bool raiseOwnPriority(pid_t tid, QString *why);

// How a thread came to run in real time.
enum class RealtimeBy { None, Rtkit, OwnRight };
// rtkit first (it grants without privileges), then the process's own right; the reasons of both
// in `why` when neither did.
RealtimeBy makeRealtime(pid_t tid, QString *why);
RealtimeBy makeRealtime(pid_t tid, QString *why, const QDBusConnection &bus);

// Keeps `bytes` at `data` in memory (mlock); false when refused (a limit on locked memory).
bool lockInMemory(const void *data, size_t bytes);
void unlockFromMemory(const void *data, size_t bytes);

} // namespace kk
