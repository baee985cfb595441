// Signals.  SIGINT, SIGPIPE and SIGXFSZ are ignored for the whole run.  Every
// other signal whose default action ends the process (SIGTERM, SIGHUP,
// SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, the real-time signals, ...) is only
// noted by its handler; the program acts on it at its next read or write, or
// where a read or a write waits (check_pending_signal), outside the handler,
// by calling the termination routine that start-up registered: it closes
// every channel, puts the terminal back and ends the process by the same
// signal.  SIGTSTP and SIGCONT are noted the same way: the program stops with
// the terminal as the user had it, and once continued puts its own modes
// back.  A crash signal only puts the terminal back and is raised again.  A
// terminating signal or SIGTSTP that the program inherits as ignored (nohup,
// a shell's background job) stays ignored.
#pragma once

#include <csignal>

namespace kelvor::platform {

using TerminationRoutine = void (*)(int signal);

// Called at start-up on the run's own thread, the one that acts on signals:
// the signals ignored for the whole run are ignored from here on.
void install_signal_handlers(TerminationRoutine routine);
// The handlers of the other signals, installed the first time the program is
// about to change something that they would have to put back: before raw
// mode or the first read of the keyboard, the first block read from a
// standard input that can be put back, and the first opening of a file or
// device.  Until then a signal's default action ends or stops the process
// just as its handler would.  Later calls do nothing.
void arm_signal_handlers();
// Acts on a noted signal; returns at once when there is none, when the
// termination routine runs already, or on any thread but the run's.
void check_pending_signal();
// Acts on a noted SIGTSTP or SIGCONT only: a termination signal waits for
// the next read, or for a write that has to wait.
void check_pending_stop();
// A termination signal has been noted.
bool termination_pending();
// The termination routine runs: no read or write may wait any more.
bool ending_by_signal();
// Readable once a signal has been noted, so that a wait for a key or for
// room in a pipe can include it and never sleeps through a signal.
int signal_wakeup_handle();
// Waits until the handle is ready for the poll events, or until a signal is
// noted, which is then acted on (a termination signal ends the process
// there); the caller makes its call again.
void wait_for_handle(int handle, short events);
// Ends the process by the signal, with its default action.
[[noreturn]] void die_by_signal(int signal);

// Faults of the program itself: it cannot go on to its next read or write.
// Only these reach a helper thread (see threads.h).
inline constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

}  // namespace kelvor::platform
