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

#include "platform/signals.h"

namespace kelvor::platform {

namespace {

bool g_stdin_console = false;
bool g_stdout_console = false;
int g_columns = 80;
int g_screen_columns = 80;
int g_screen = -1;         // where the screen's bytes go
int g_keyboard = -1;       // the terminal keys are read from
bool g_have_saved = false;
termios g_saved{};
bool g_raw = false;

// Redirected standard input is shared with whatever the script runs after
// kelvor, so no byte beyond the last one taken may be lost.  A pipe or a
// terminal cannot take bytes back: it is read one byte at a time.  A plain
// file is read in blocks, and its offset is put back onto the first byte not
// taken before the process ends (put_back_unread_stdin).
char g_stdin_buffer[4096];
std::size_t g_stdin_size = 0, g_stdin_pos = 0;
bool g_stdin_end = false;
bool g_stdin_blocks = false;
// The file offset of the first byte not taken; -1 for a handle without one.
// Read by a signal handler, so it is stored whole with each byte taken.
std::atomic<off_t> g_stdin_resume{-1};
static_assert(std::atomic<off_t>::is_always_lock_free);

void write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n > 0) {
      p += n;
      left -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      check_pending_signal();
    } else {
      return;
    }
  }
}

}  // namespace

void init_console() {
  g_stdin_console = isatty(STDIN_FILENO);
  g_stdout_console = isatty(STDOUT_FILENO);
  struct stat in{};
  if (!g_stdin_console && fstat(STDIN_FILENO, &in) == 0 && S_ISREG(in.st_mode)) {
    off_t at = lseek(STDIN_FILENO, 0, SEEK_CUR);
    g_stdin_blocks = at >= 0;
    g_stdin_resume.store(at);
  }
  if (g_stdin_console) {
    g_keyboard = STDIN_FILENO;
    if (tcgetattr(g_keyboard, &g_saved) == 0) g_have_saved = true;
  }
  if (g_stdout_console) {
    g_screen = STDOUT_FILENO;
  } else if (g_stdin_console) {
    g_screen = open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (g_screen < 0) g_screen = STDIN_FILENO;
  }
  winsize ws{};
  if (g_screen >= 0 && ioctl(g_screen, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) g_screen_columns = ws.ws_col;
  if (g_stdout_console) g_columns = g_screen_columns > 254 ? 254 : g_screen_columns;
}

bool stdin_is_console() { return g_stdin_console; }
bool stdout_is_console() { return g_stdout_console; }
int console_columns() { return g_columns; }
int screen_columns() { return g_screen_columns; }

void write_stdout(std::string_view bytes) { write_all(STDOUT_FILENO, bytes); }

void write_screen(std::string_view bytes) {
  if (g_screen >= 0) write_all(g_screen, bytes);
}

bool have_screen() { return g_screen >= 0; }

void enter_raw_mode() {
  if (!g_have_saved || g_raw) return;
  termios t = g_saved;
  cfmakeraw(&t);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(g_keyboard, TCSANOW, &t);
  g_raw = true;
}

void leave_raw_mode() {
  if (!g_raw) return;
  tcsetattr(g_keyboard, TCSANOW, &g_saved);
  g_raw = false;
}

int read_keyboard_byte(int timeout_ms) {
  if (g_keyboard < 0) return kEnd;
  for (;;) {
    pollfd p[2] = {{g_keyboard, POLLIN, 0}, {signal_wakeup_handle(), POLLIN, 0}};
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
    ssize_t n = read(g_keyboard, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      check_pending_signal();
      continue;
    }
    return kEnd;
  }
}

bool key_waiting() {
  if (g_keyboard < 0) return false;
  pollfd p{g_keyboard, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

void discard_waiting_keys() {
  if (g_keyboard >= 0) tcflush(g_keyboard, TCIFLUSH);
}

int read_stdin_byte() {
  if (g_stdin_pos == g_stdin_size) {
    if (g_stdin_end) return kEnd;
    for (;;) {
      ssize_t n = read(STDIN_FILENO, g_stdin_buffer, g_stdin_blocks ? sizeof g_stdin_buffer : 1);
      if (n > 0) {
        g_stdin_size = static_cast<std::size_t>(n);
        g_stdin_pos = 0;
        break;
      }
      if (n < 0 && errno == EINTR) {
        check_pending_signal();
        continue;
      }
      g_stdin_end = true;
      return kEnd;
    }
  }
  const unsigned char byte = static_cast<unsigned char>(g_stdin_buffer[g_stdin_pos++]);
  if (g_stdin_blocks) g_stdin_resume.store(g_stdin_resume.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  return byte;
}

void put_back_unread_stdin() {
  const off_t at = g_stdin_resume.load(std::memory_order_relaxed);
  if (at >= 0) lseek(STDIN_FILENO, at, SEEK_SET);
}

void sleep_milliseconds(int ms) {
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) check_pending_signal();
}

void restore_terminal() {
  if (g_have_saved) tcsetattr(g_keyboard, TCSANOW, &g_saved);
  g_raw = false;
}

void restore_terminal_from_signal() {
  if (g_have_saved) tcsetattr(g_keyboard, TCSANOW, &g_saved);
}

}  // namespace kelvor::platform
