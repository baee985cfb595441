#include "platform/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/terminal.h"

namespace kelvor::platform {

namespace {

// Set by the handlers and read on every thread: lock-free atomics, which a
// handler may use as it may a sig_atomic_t.
std::atomic<int> g_pending{0};  // a termination signal
std::atomic<int> g_stop{0};     // SIGTSTP
std::atomic<int> g_continued{0};
std::atomic<int> g_acting{0};
std::atomic<bool> g_armed{false};
static_assert(std::atomic<int>::is_always_lock_free);
TerminationRoutine g_routine = nullptr;
pthread_t g_run_thread;
int g_wakeup[2] = {-1, -1};

void wake() {
  if (g_wakeup[1] >= 0) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(g_wakeup[1], &byte, 1);
    errno = saved;
  }
}

void note_termination(int signal) {
  g_pending = signal;
  wake();
}

void note_stop(int) {
  g_stop = 1;
  wake();
}

void note_continue(int) {
  g_continued = 1;
  wake();
}

void crash(int signal) {
  restore_terminal_from_signal();
  put_back_unread_stdin();
  // SA_RESETHAND has put the default action back.
  raise(signal);
}

void drain_wakeup() {
  char bytes[64];
  while (g_wakeup[0] >= 0 && read(g_wakeup[0], bytes, sizeof bytes) > 0) {
  }
}

// Stops the process with the terminal as the user had it; returns once it is
// continued.  (A process group that no shell looks after is not stopped.)
void stop_process() {
  lend_terminal();
  struct sigaction dfl {
  }, own{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &own);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &own, nullptr);
}

void install(int signal, void (*handler)(int), int flags) {
  struct sigaction a {};
  a.sa_handler = handler;
  sigemptyset(&a.sa_mask);
  a.sa_flags = flags;
  sigaction(signal, &a, nullptr);
}

// A signal that the program inherits as ignored (nohup, the background job
// of a shell without job control) stays ignored, as in every program that
// catches signals: whoever started it asked for that.
void install_unless_ignored(int signal, void (*handler)(int)) {
  struct sigaction found {};
  if (sigaction(signal, nullptr, &found) == 0 && !(found.sa_flags & SA_SIGINFO) &&
      found.sa_handler == SIG_IGN)
    return;
  install(signal, handler, 0);
}

// Signals whose default action ends the process, besides the crashes.
constexpr int kTerminating[] = {SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT};

}  // namespace

void install_signal_handlers(TerminationRoutine routine) {
  g_routine = routine;
  g_run_thread = pthread_self();
  install(SIGINT, SIG_IGN, 0);
  install(SIGPIPE, SIG_IGN, 0);
  // A write past the file size limit fails with EFBIG, which is "Disk full".
  install(SIGXFSZ, SIG_IGN, 0);
}

void arm_signal_handlers() {
  if (g_armed.exchange(true, std::memory_order_relaxed)) return;
  if (pipe2(g_wakeup, O_CLOEXEC | O_NONBLOCK) != 0) g_wakeup[0] = g_wakeup[1] = -1;
  // No SA_RESTART: a read or a write that waits returns and the signal is acted on.
  for (int s : kTerminating) install_unless_ignored(s, note_termination);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) install_unless_ignored(s, note_termination);
  install_unless_ignored(SIGTSTP, note_stop);
  install(SIGCONT, note_continue, 0);

  for (int s : kFaultSignals) install(s, crash, SA_RESETHAND | SA_NODEFER);
}

namespace {

void act_on_noted_signals(bool terminate) {
  if (g_acting || !pthread_equal(pthread_self(), g_run_thread)) return;
  for (;;) {
    const int signal = g_pending;
    const bool stop = g_stop != 0, continued = g_continued != 0;
    if (signal == 0 && !stop && !continued) return;
    if (signal != 0 && !terminate) return;  // its wake-up stays for the wait that acts on it
    // Cleared before the wake-up is drained, so that a signal noted between
    // the two is seen on the next round.
    g_stop = 0;
    g_continued = 0;
    drain_wakeup();
    if (signal != 0) {
      g_acting = 1;
      if (g_routine != nullptr) g_routine(signal);
      die_by_signal(signal);
    }
    if (stop) stop_process();
    reclaim_terminal();
  }
}

}  // namespace

void check_pending_signal() { act_on_noted_signals(true); }

void check_pending_stop() { act_on_noted_signals(false); }

bool termination_pending() { return g_pending != 0; }

bool ending_by_signal() { return g_acting != 0; }

int signal_wakeup_handle() { return g_wakeup[0]; }

void wait_for_handle(int handle, short events) {
  pollfd p[2] = {{handle, events, 0}, {g_wakeup[0], POLLIN, 0}};
  if (poll(p, 2, -1) < 0 || (p[1].revents & POLLIN)) check_pending_signal();
}

void die_by_signal(int signal) {
  send_console_output();
  restore_terminal();
  put_back_unread_stdin();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(signal, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);
}

}  // namespace kelvor::platform
