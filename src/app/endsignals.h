#pragma once
// SIGTERM and SIGINT (logout, `kill PID`, Ctrl+C) end the program the way the
// user's own "end" does: windows closed, open work rolled back, the archive
// detached.
//
// The two signals are blocked in every thread and taken by a watcher thread
// of their own. A handler would run on whatever thread the signal hits,
// including the embedded database engine's, whose waits do not survive the
// interruption; the engine also puts handlers of its own in place (they shut
// it down and leave the program running without its archive).
namespace orv {

// Starts watching. Call first thing in main(), before any other thread exists,
// so that every later thread inherits the blocked signals. A second signal
// while the first is being handled ends the program at once (the system's
// default action), for a run that cannot stop early.
void WatchEndSignals();

// True once SIGTERM or SIGINT arrived.
bool EndRequested();

// The "Abbrechen" of a long run's window (import, export, backup, restore):
// the run stops at its next picture exactly as on an end signal, keeping what
// it has done, but the program goes on. StartRun forgets an earlier request
// and is called when a run begins.
void RequestStop();
void StartRun();

// True once an end signal arrived or the running run was asked to stop: what
// a long run checks between its pictures.
bool StopRequested();

// Read end of a pipe that becomes readable when an end signal arrives (for an
// event loop to watch); -1 before watching started.
int EndSignalPipe();

// For a child process, between fork and exec: the blocked signals are
// inherited, so a started program would not end on SIGTERM without this.
void UnblockEndSignals();

// Thrown by a long run that stops early (StopRequested). Deliberately no
// std::exception: the failure helpers must not turn it into a logged error.
struct TEndRequest {};

// Throws TEndRequest when StopRequested().
void StopIfRequested();

} // namespace orv
