// Signals.  SIGINT, SIGPIPE and SIGXFSZ are ignored for the whole run.  SIGTERM,
// SIGHUP and SIGQUIT are only noted by their handler; the program acts on one
// at its next read of a file or of the keyboard (check_pending_signal), where
// the output holds whole table lines only, outside the handler, by calling the
// termination routine that start-up registered: it closes every channel, puts
// the terminal back and ends the process by the same signal.  A crash signal
// only puts the terminal back and is raised again.
#pragma once

#include <functional>
#include <thread>

namespace kelvor::platform {

using TerminationRoutine = void (*)(int signal);

void install_signal_handlers(TerminationRoutine routine);
// Acts on a noted termination signal; returns at once when there is none.
void check_pending_signal();
// Readable once a termination signal has been noted, so that a wait for a
// key can include it and never sleeps through a signal.
int signal_wakeup_handle();
// Ends the process by the signal, with its default action.
[[noreturn]] void die_by_signal(int signal);

// Starts a thread that helps the run: it has every signal blocked but those
// of a fault, so that the termination signals reach the run's own thread, the
// one that acts on them.  Throws std::system_error when no thread can be had.
std::thread start_helper_thread(std::function<void()> body);

}  // namespace kelvor::platform
