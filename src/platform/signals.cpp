#include "platform/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "platform/terminal.h"

namespace kelvor::platform {

namespace {

volatile sig_atomic_t g_pending = 0;
volatile sig_atomic_t g_acting = 0;
TerminationRoutine g_routine = nullptr;
int g_wakeup[2] = {-1, -1};

void note_signal(int signal) {
  g_pending = signal;
  if (g_wakeup[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(g_wakeup[1], &byte, 1);
  }
}

void crash(int signal) {
  restore_terminal_from_signal();
  put_back_unread_stdin();
  // SA_RESETHAND has put the default action back.
  raise(signal);
}

}  // namespace

void install_signal_handlers(TerminationRoutine routine) {
  g_routine = routine;
  if (pipe2(g_wakeup, O_CLOEXEC | O_NONBLOCK) != 0) g_wakeup[0] = g_wakeup[1] = -1;
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, nullptr);
  sigaction(SIGPIPE, &ignore, nullptr);
  // A write past the file size limit fails with EFBIG, which is "Disk full".
  sigaction(SIGXFSZ, &ignore, nullptr);

  struct sigaction note{};
  note.sa_handler = note_signal;
  sigemptyset(&note.sa_mask);
  note.sa_flags = 0;  // no SA_RESTART: a blocked read returns and the signal is acted on
  for (int s : {SIGTERM, SIGHUP, SIGQUIT}) sigaction(s, &note, nullptr);

  struct sigaction fault{};
  fault.sa_handler = crash;
  sigemptyset(&fault.sa_mask);
  fault.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int s : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE}) sigaction(s, &fault, nullptr);
}

void check_pending_signal() {
  int signal = g_pending;
  if (signal == 0 || g_acting) return;
  g_acting = 1;
  if (g_routine != nullptr) g_routine(signal);
  die_by_signal(signal);
}

int signal_wakeup_handle() { return g_wakeup[0]; }

void die_by_signal(int signal) {
  restore_terminal();
  put_back_unread_stdin();
  struct sigaction dfl{};
  dfl.sa_handler = SIG_DFL;
  sigaction(signal, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);
}

std::thread start_helper_thread(std::function<void()> body) {
  // A new thread starts with its creator's mask: blocked while it is made.
  struct Blocked {
    sigset_t saved;
    Blocked() {
      sigset_t all;
      sigfillset(&all);
      for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) sigdelset(&all, s);
      pthread_sigmask(SIG_BLOCK, &all, &saved);
    }
    ~Blocked() { pthread_sigmask(SIG_SETMASK, &saved, nullptr); }
  } blocked;
  return std::thread(std::move(body));
}

}  // namespace kelvor::platform
