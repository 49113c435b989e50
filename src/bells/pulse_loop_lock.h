#pragma once
// What every user of the sound server's threaded main loop here shares: holding the loop's lock
// for a scope, and letting go of an operation whose answer nobody waits for.

#include <pulse/operation.h>
#include <pulse/thread-mainloop.h>

namespace kk {

// The main loop runs every callback under this lock, so whoever holds it sees no callback run.
class PulseLoopLock
{
public:
    explicit PulseLoopLock(pa_threaded_mainloop *loop) : m_loop(loop) { pa_threaded_mainloop_lock(m_loop); }
    ~PulseLoopLock() { pa_threaded_mainloop_unlock(m_loop); }
    PulseLoopLock(const PulseLoopLock &) = delete;
    PulseLoopLock &operator=(const PulseLoopLock &) = delete;

private:
    pa_threaded_mainloop *m_loop;
};

inline void unrefOperation(pa_operation *op)
{
    if (op)
        pa_operation_unref(op);
}

} // namespace kk
