/*
 * Keeps two separate stop flags, one for end signals and one for a run's cancel, and answers the
 * queries from them. WatchEndSignals makes the pipe, blocks both signals and starts the watcher;
 * Watch then records a signal before it writes the wake-up byte, so a woken loop already finds
 * EndRequested true. g_signal is never cleared, while StartRun clears g_stop.
 */
#include "endsignals.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace orv {

namespace {
std::atomic<int> g_signal{0};
std::atomic<bool> g_stop{false};
int g_pipe[2] = {-1, -1};

sigset_t EndSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

[[noreturn]] void Watch() {
    const sigset_t set = EndSignals();
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) continue;
        if (g_signal.exchange(sig) != 0) {
            // Second signal: the default action, which ends the process.
            ::signal(sig, SIG_DFL);
            // The watcher has the signal blocked like the other threads, so without this raise
            // would only leave it pending.
            pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
            ::raise(sig);
        }
        const char c = 1;
        // Non-blocking: when the pipe is full the loop is already woken.
        [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &c, 1);
    }
}
} // namespace

void WatchEndSignals() {
    if (g_pipe[0] >= 0) return;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    const sigset_t set = EndSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(Watch).detach();
}

bool EndRequested() { return g_signal.load() != 0; }

int EndSignalPipe() { return g_pipe[0]; }

void UnblockEndSignals() {
    const sigset_t set = EndSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void RequestStop() { g_stop.store(true); }

void StartRun() { g_stop.store(false); }

bool StopRequested() { return g_stop.load() || EndRequested(); }

void StopIfRequested() {
    if (StopRequested()) throw TEndRequest{};
}

} // namespace orv
