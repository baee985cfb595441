// kelvor in a real terminal: a detached tmux session (80x25 unless a test
// asks for another width) on a private server socket, typed at with
// send-keys and read with capture-pane.
#pragma once

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "e2e/run_kelvor.h"

namespace kelvor::test {

inline std::string shell_output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

inline std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

inline bool have_tmux() { return system("command -v tmux >/dev/null 2>&1") == 0; }

class TmuxSession {
 public:
  // Starts kelvor in the folder; when it ends, the pane shows "[exit N]" and
  // the terminal settings before and after, and stays open.
  // before: put in front of the command (variables, a pipe); after: behind it (redirections).
  explicit TmuxSession(const StartFolder& dir, const std::string& before = "",
                       const std::string& after = "", int columns = 80) {
    static int count = 0;
    socket_ = "kelvor-test-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    // The arithmetic kind as run_kelvor sets it, whatever NO87 the suite was started with.
    // Set in the shell itself, so that what `before` puts in front (a preloaded library) reaches
    // kelvor alone.
    const char* no87 =
        getenv("KELVOR_TEST_NO87") != nullptr ? "export NO87= && " : "unset NO87 && ";
    std::string script = "cd " + shell_quote(dir.path().string()) + " && " + no87 +
                         "stty -g > stty.before && " + before + " " + KELVOR_BINARY + " " + after +
                         "; rc=$?; stty -g > stty.after; echo \"[exit $rc]\"; sleep 600";
    tmux("new-session -d -x " + std::to_string(columns) + " -y 25 -s k " + shell_quote(script));
    tmux("set-option -t k status off");
  }
  // An interactive shell with job control in the folder, at its prompt "$ ".
  struct InteractiveShell {};
  TmuxSession(const StartFolder& dir, InteractiveShell) {
    static int count = 0;
    socket_ = "kelvor-shell-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    std::string script = "cd " + shell_quote(dir.path().string()) +
                         " && exec env PS1='$ ' bash --norc --noprofile -i";
    tmux("new-session -d -x 80 -y 25 -s k " + shell_quote(script));
    tmux("set-option -t k status off");
  }
  ~TmuxSession() { tmux("kill-server"); }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  std::string tmux(const std::string& args) const {
    return shell_output("tmux -L " + socket_ + " -f /dev/null " + args + " 2>&1");
  }

  // Literal text.
  void type(const std::string& text) const { tmux("send-keys -t k -l " + shell_quote(text)); }
  // Key names: Enter, Left, BSpace, DC, IC, C-Left, Escape, C-c ...
  void keys(const std::string& names) const { tmux("send-keys -t k " + names); }
  // An answer: the text, then Enter.
  void answer(const std::string& text) const {
    type(text);
    keys("Enter");
  }
  // A lone Esc, then longer than the program waits for a sequence to go on.
  void escape() const {
    keys("Escape");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }

  std::string screen() const { return tmux("capture-pane -p -t k"); }
  // What the program showed: the screen up to the "[exit N]" that the shell
  // writes after it.
  std::string transcript() const {
    const std::string s = screen();
    return s.substr(0, s.find("[exit"));
  }
  std::string joined() const { return tmux("capture-pane -p -J -t k"); }
  // One row of the screen, counted from 0, without the blanks at its end.
  std::string row(int n) const {
    std::string s = screen();
    std::size_t at = 0;
    for (int i = 0; i < n && at != std::string::npos; ++i) {
      at = s.find('\n', at);
      if (at != std::string::npos) ++at;
    }
    if (at == std::string::npos) return "";
    return s.substr(at, s.find('\n', at) - at);
  }

  // Polls until the screen holds the text; false after the timeout.
  // The pane drops blanks at the ends of its lines, so the text does too.
  bool wait_for(std::string text, int timeout_ms = 5000, bool join = false) const {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    for (int waited = 0; waited < timeout_ms; waited += 20) {
      if ((join ? joined() : screen()).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // The settings of the pane's terminal now: as `stty -g` prints them, and
  // whether it is raw (no line discipline, no echo, CR kept, no signal keys).
  std::string stty() const { return shell_output("stty -g -F " + pane_tty()); }
  bool raw() const {
    int fd = open(pane_tty().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios t{};
    bool got = fd >= 0 && tcgetattr(fd, &t) == 0;
    if (fd >= 0) close(fd);
    return got && !(t.c_lflag & (ICANON | ECHO | ISIG)) && !(t.c_iflag & ICRNL);
  }
  std::string pane_tty() const {
    std::string tty = tmux("display-message -p -t k '#{pane_tty}'");
    while (!tty.empty() && tty.back() == '\n') tty.pop_back();
    return tty;
  }

  // The cursor as tmux reports it: "column,row", both from 0.
  std::string cursor() const { return tmux("display-message -p -t k '#{cursor_x},#{cursor_y}'"); }
  // Polls until the cursor stands at "column,row"; false after the timeout.
  bool wait_for_cursor(const std::string& at, int timeout_ms = 5000) const {
    for (int waited = 0; waited < timeout_ms; waited += 20) {
      if (cursor() == at + "\n") return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

 private:
  std::string socket_;
};

}  // namespace kelvor::test
