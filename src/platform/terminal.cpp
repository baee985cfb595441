#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/signals.h"

namespace kelvor::platform {

namespace {

// Terminals held raw by open channels.  A channel on the keyboard's own
// terminal (CON, KYBD:) keeps it raw between questions too.
constexpr int kMaxHolds = 16;
struct Hold {
  int handle = -1;
  unsigned terminal = 0;
  termios found{};  // what the first hold of this terminal found
  termios raw{};
};

constexpr std::size_t kGatherRoom = 4096;

// The console's state, one for the process, set up by init_console and
// changed only on the run's thread.  The signal handlers only read it
// (restore_terminal_from_signal, put_back_unread_stdin), apart from sending
// the gathered bytes, which they take out first as the run's thread does.
struct Console {
  // What start-up found.
  bool stdin_console = false;
  bool stdout_console = false;
  int columns = 80;
  int screen_columns = 80;
  int screen = -1;    // where the screen's bytes go
  int keyboard = -1;  // the terminal keys are read from

  // The keyboard's settings: as the user had them, and raw.
  bool have_saved = false;
  termios saved{};
  termios keyboard_raw{};
  unsigned keyboard_terminal = 0;
  bool raw = false;  // raw from a question until the dialogue ends, and in the pause
  Hold holds[kMaxHolds];

  // Redirected standard input is shared with whatever the script runs after
  // kelvor, so no byte beyond the last one taken may be lost.  A pipe or a
  // terminal cannot take bytes back: it is read one byte at a time.  A plain
  // file is read in blocks, and its offset is put back onto the first byte
  // not taken before the process ends (put_back_unread_stdin).
  char stdin_buffer[4096];
  std::size_t stdin_size = 0, stdin_pos = 0;
  bool stdin_end = false;
  bool stdin_blocks = false;
  // The file offset of the first byte not taken; -1 for a handle without
  // one.  Read by a signal handler, so it is stored whole with each byte
  // taken.
  std::atomic<off_t> stdin_resume{-1};

  // Console bytes gather here and go out in one write before the program
  // next reads or waits, changes a terminal's mode, touches another file or
  // ends, so that a question and the lines before it reach their reader at
  // once.  Only the run's thread writes the console and gathers; the helper
  // threads, which never write it, find nothing to send.
  char gathered[kGatherRoom];
  std::size_t gathered_size = 0;
  int gathered_handle = -1;
};
static_assert(std::atomic<off_t>::is_always_lock_free);

Console g_console;
// Whether this thread is the run's own, the one that called init_console.
thread_local bool t_run_thread = false;

// A handle inherited non-blocking (standard output of a producer that set its
// pipe so) that has no room yet is waited on, never taken as a failure.  In a
// signal handler (act_on_signals false) an interrupted write is only made
// again, and nothing is waited for; nor is it once the program ends by a
// signal.
void write_all(int fd, std::string_view bytes, bool act_on_signals = true) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n > 0) {
      p += n;
      left -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      if (act_on_signals) check_pending_signal();
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && act_on_signals &&
               !ending_by_signal()) {
      wait_for_handle(fd, POLLOUT);
    } else {
      return;
    }
  }
}

// The gathered bytes go out, taken out first: a signal acted on in the write
// ends the program, which sends what is gathered then.
void send_gathered(bool act_on_signals) {
  if (!t_run_thread || g_console.gathered_size == 0) return;
  const std::size_t size = g_console.gathered_size;
  g_console.gathered_size = 0;
  write_all(g_console.gathered_handle, std::string_view(g_console.gathered, size), act_on_signals);
}

void gather(int fd, std::string_view bytes) {
  if (!t_run_thread) {
    write_all(fd, bytes);
    return;
  }
  if (g_console.gathered_size != 0 &&
      (fd != g_console.gathered_handle || bytes.size() > kGatherRoom - g_console.gathered_size))
    send_console_output();
  if (bytes.size() >= kGatherRoom) {
    write_all(fd, bytes);
    return;
  }
  std::memcpy(g_console.gathered + g_console.gathered_size, bytes.data(), bytes.size());
  g_console.gathered_handle = fd;
  g_console.gathered_size += bytes.size();
}

// The terminal behind a handle: /dev/tty and the terminal it stands for are
// the same one.
unsigned terminal_of(int fd) {
  unsigned device = 0;
  if (ioctl(fd, TIOCGDEV, &device) == 0) return device;
  struct stat st {};
  return fstat(fd, &st) == 0 ? static_cast<unsigned>(st.st_rdev) : 0;
}

// A change of settings is not lost to a signal that interrupts it.
void set_mode(int fd, const termios& t) {
  send_console_output();  // in the mode it was written for
  while (tcsetattr(fd, TCSANOW, &t) != 0 && errno == EINTR) {
  }
}

const Hold* hold_of(unsigned terminal) {
  for (const Hold& h : g_console.holds) {
    if (h.handle >= 0 && h.terminal == terminal) return &h;
  }
  return nullptr;
}

// What the keyboard's terminal has outside the dialogue and the pause.
const termios& keyboard_resting_mode() {
  const Hold* h = hold_of(g_console.keyboard_terminal);
  return h != nullptr ? h->raw : g_console.saved;
}

}  // namespace

void init_console() {
  t_run_thread = true;
  g_console.stdin_console = isatty(STDIN_FILENO);
  g_console.stdout_console = isatty(STDOUT_FILENO);
  struct stat in {};
  if (!g_console.stdin_console && fstat(STDIN_FILENO, &in) == 0 && S_ISREG(in.st_mode)) {
    off_t at = lseek(STDIN_FILENO, 0, SEEK_CUR);
    g_console.stdin_blocks = at >= 0;
    g_console.stdin_resume.store(at);
  }
  if (g_console.stdin_console) {
    g_console.keyboard = STDIN_FILENO;
    if (tcgetattr(g_console.keyboard, &g_console.saved) == 0) {
      g_console.have_saved = true;
      g_console.keyboard_raw = g_console.saved;
      cfmakeraw(&g_console.keyboard_raw);
      g_console.keyboard_raw.c_cc[VMIN] = 1;
      g_console.keyboard_raw.c_cc[VTIME] = 0;
      g_console.keyboard_terminal = terminal_of(g_console.keyboard);
    }
  }
  if (g_console.stdout_console) {
    g_console.screen = STDOUT_FILENO;
  } else if (g_console.stdin_console) {
    g_console.screen = open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (g_console.screen < 0) g_console.screen = STDIN_FILENO;
  }
  winsize ws{};
  if (g_console.screen >= 0 && ioctl(g_console.screen, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
    g_console.screen_columns = ws.ws_col;
  if (g_console.stdout_console)
    g_console.columns = g_console.screen_columns > 254 ? 254 : g_console.screen_columns;
}

bool stdin_is_console() { return g_console.stdin_console; }
bool stdout_is_console() { return g_console.stdout_console; }
int console_columns() { return g_console.columns; }
int screen_columns() { return g_console.screen_columns; }

void write_stdout(std::string_view bytes) { gather(STDOUT_FILENO, bytes); }

void write_screen(std::string_view bytes) {
  if (g_console.screen >= 0) gather(g_console.screen, bytes);
}

void send_console_output() { send_gathered(true); }

bool have_screen() { return g_console.screen >= 0; }

void enter_raw_mode() {
  if (!g_console.have_saved || g_console.raw) return;
  arm_signal_handlers();
  set_mode(g_console.keyboard, g_console.keyboard_raw);
  g_console.raw = true;
}

void leave_raw_mode() {
  if (!g_console.raw) return;
  set_mode(g_console.keyboard, keyboard_resting_mode());
  g_console.raw = false;
}

bool hold_raw_mode(int handle) {
  send_console_output();
  arm_signal_handlers();
  termios t{};
  if (tcgetattr(handle, &t) != 0)
    return errno == ENOTTY || errno == EINVAL;  // not a terminal: nothing to do
  const unsigned terminal = terminal_of(handle);
  termios found = t;
  if (const Hold* other = hold_of(terminal)) {
    found = other->found;
  } else if (g_console.have_saved && g_console.raw && terminal == g_console.keyboard_terminal) {
    found = g_console.saved;
  }
  cfmakeraw(&t);
  if (tcsetattr(handle, TCSANOW, &t) != 0) return false;
  for (Hold& h : g_console.holds) {
    if (h.handle == -1) {
      h.terminal = terminal;
      h.found = found;
      h.raw = t;
      h.handle = handle;
      break;
    }
  }
  return true;
}

void release_raw_mode(int handle) {
  for (Hold& h : g_console.holds) {
    if (h.handle != handle) continue;
    h.handle = -1;
    if (hold_of(h.terminal) != nullptr) return;  // another channel keeps it raw
    // A question or the pause holds it raw.
    if (g_console.raw && h.terminal == g_console.keyboard_terminal) return;
    set_mode(handle, h.found);
    return;
  }
}

bool hold_keyboard_raw() { return g_console.keyboard >= 0 && hold_raw_mode(g_console.keyboard); }

void release_keyboard_raw() {
  if (g_console.keyboard >= 0) release_raw_mode(g_console.keyboard);
}

int read_keyboard_byte(int timeout_ms) {
  send_console_output();
  if (g_console.keyboard < 0) return kEnd;
  arm_signal_handlers();
  for (;;) {
    pollfd p[2] = {{g_console.keyboard, POLLIN, 0}, {signal_wakeup_handle(), POLLIN, 0}};
    int r = poll(p, 2, timeout_ms);
    if (r < 0) {
      if (errno == EINTR) {
        check_pending_signal();
        continue;
      }
      return kEnd;
    }
    if (p[1].revents & POLLIN) check_pending_signal();
    if (r == 0) return kTimeout;
    if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    unsigned char byte;
    ssize_t n = read(g_console.keyboard, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      check_pending_signal();
      continue;
    }
    return kEnd;
  }
}

bool key_waiting() {
  if (g_console.keyboard < 0) return false;
  pollfd p{g_console.keyboard, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

void discard_waiting_keys() {
  if (g_console.keyboard >= 0) tcflush(g_console.keyboard, TCIFLUSH);
}

int read_stdin_byte() {
  if (g_console.stdin_pos == g_console.stdin_size) {
    if (g_console.stdin_end) return kEnd;
    send_console_output();  // the question, before its answer is waited for
    // What a block reads beyond the answer is put back at the end, by the
    // signal handlers too; a byte at a time leaves nothing to put back.
    if (g_console.stdin_blocks) arm_signal_handlers();
    for (;;) {
      ssize_t n = read(STDIN_FILENO, g_console.stdin_buffer,
                       g_console.stdin_blocks ? sizeof g_console.stdin_buffer : 1);
      if (n > 0) {
        g_console.stdin_size = static_cast<std::size_t>(n);
        g_console.stdin_pos = 0;
        break;
      }
      if (n < 0 && errno == EINTR) {
        check_pending_signal();
        continue;
      }
      // Standard input inherited non-blocking has no byte yet: no end.
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        wait_for_handle(STDIN_FILENO, POLLIN);
        continue;
      }
      g_console.stdin_end = true;
      return kEnd;
    }
  }
  const unsigned char byte =
      static_cast<unsigned char>(g_console.stdin_buffer[g_console.stdin_pos++]);
  if (g_console.stdin_blocks)
    g_console.stdin_resume.store(g_console.stdin_resume.load(std::memory_order_relaxed) + 1,
                                 std::memory_order_relaxed);
  return byte;
}

void put_back_unread_stdin() {
  const off_t at = g_console.stdin_resume.load(std::memory_order_relaxed);
  if (at >= 0) lseek(STDIN_FILENO, at, SEEK_SET);
}

void sleep_milliseconds(int ms) {
  send_console_output();
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) check_pending_signal();
}

void restore_terminal() {
  lend_terminal();
  g_console.raw = false;
}

// write and tcsetattr are async-signal-safe, and the holds are only read here.
// What the program wrote before the signal still reaches its reader.
void restore_terminal_from_signal() {
  send_gathered(false);
  lend_terminal();
}

void lend_terminal() {
  for (const Hold& h : g_console.holds) {
    if (h.handle >= 0) set_mode(h.handle, h.found);
  }
  if (g_console.have_saved) set_mode(g_console.keyboard, g_console.saved);
}

void reclaim_terminal() {
  for (const Hold& h : g_console.holds) {
    if (h.handle >= 0) set_mode(h.handle, h.raw);
  }
  if (g_console.raw) set_mode(g_console.keyboard, g_console.keyboard_raw);
}

}  // namespace kelvor::platform
