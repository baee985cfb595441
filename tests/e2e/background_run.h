// kelvor in the background, for tests that need a hand in the child (a
// handle limit, no terminal) or act on it while it runs (a signal, a FIFO's
// writer).
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/run_kelvor.h"

namespace kelvor::test {

inline bool wait_until(const std::function<bool()>& done, int timeout_s = 30) {
  for (int waited_ms = 0; waited_ms < timeout_s * 1000; ++waited_ms) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

struct ChildSetup {
  long open_files = -1;      // RLIMIT_NOFILE, counting the three standard handles
  bool new_session = false;  // a session of its own, without a controlling terminal
  std::string threads = {};  // KELVOR_THREADS, when not empty
  // The answers through a pipe, read a byte at a time, whose writing end the
  // test keeps (answers_writer) instead of a memory file.
  bool answers_through_a_pipe = false;
  // Signals that the parent ignores, as kelvor inherits them.
  std::vector<int> ignored_signals = {};
  // Started by nohup(1), which ignores SIGHUP and runs kelvor in its place.
  bool through_nohup = false;
  // More variables of kelvor's environment (a preloaded shim and its settings).
  std::vector<std::pair<std::string, std::string>> environment = {};
  // Done in the child last, just before kelvor starts (a umask, a capability dropped).
  std::function<void()> before_start = {};
};

// kelvor in the background, for faults that need a hand in the child (a
// handle limit, no terminal) or a peer while it runs (a FIFO's writer).  Its
// answers come from one memory file and its standard output goes to another,
// so neither side ever waits for the other.  No handle of the test leaks into
// it, so a handle limit counts kelvor's own handles only.
class Background {
 public:
  Background(const StartFolder& dir, const std::string& answers, ChildSetup setup = {}) {
    int in = -1;
    if (setup.answers_through_a_pipe) {
      int ends[2];
      if (pipe2(ends, O_CLOEXEC) != 0) std::abort();
      in = ends[0];
      writer_ = ends[1];
    } else {
      in = memfd_create("answers", 0);
    }
    out_ = memfd_create("stdout", 0);
    const int answers_to = setup.answers_through_a_pipe ? writer_ : in;
    if (in < 0 || out_ < 0 ||
        ::write(answers_to, answers.data(), answers.size()) !=
            static_cast<ssize_t>(answers.size()) ||
        (!setup.answers_through_a_pipe && lseek(in, 0, SEEK_SET) != 0)) {
      std::abort();
    }
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in, 0);
      dup2(out_, 1);
      close_range(3, ~0u, 0);
      rlimit no_core{0, 0};  // no core file for SIGQUIT
      setrlimit(RLIMIT_CORE, &no_core);
      if (setup.new_session) setsid();
      if (setup.open_files >= 0) {
        rlimit lim{static_cast<rlim_t>(setup.open_files), static_cast<rlim_t>(setup.open_files)};
        setrlimit(RLIMIT_NOFILE, &lim);
        // A sanitizer build's leak check at the exit needs a handle of its own.
        const char* asan = getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS",
               (std::string(asan == nullptr ? "" : asan) + ":detect_leaks=0").c_str(), 1);
#if defined(__SANITIZE_ADDRESS__)
        // So do its checks of memory in a new thread (they open a pipe): the run keeps to one
        // thread.
        setenv("KELVOR_THREADS", "1", 1);
#endif
      }
      if (!setup.threads.empty()) setenv("KELVOR_THREADS", setup.threads.c_str(), 1);
      if (chdir(dir.path().c_str()) != 0) _exit(127);
      set_arithmetic_of_the_run();
      for (const auto& [name, value] : setup.environment) setenv(name.c_str(), value.c_str(), 1);
      for (int s : setup.ignored_signals) signal(s, SIG_IGN);
      if (setup.before_start) setup.before_start();
      if (setup.through_nohup) {
        // Quiet: nohup speaks of a standard error on a terminal.
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 2);
        execlp("nohup", "nohup", KELVOR_BINARY, static_cast<char*>(nullptr));
        _exit(127);
      }
      become_kelvor();
    }
    close(in);
  }
  ~Background() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
    if (writer_ >= 0) close(writer_);
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  pid_t pid() const { return pid_; }
  // The writing end of the answers' pipe (answers_through_a_pipe).
  int answers_writer() const { return writer_; }

  // Standard output so far.
  std::string output() const {
    std::string text;
    char buf[65536];
    for (off_t at = 0;;) {
      ssize_t n = pread(out_, buf, sizeof buf, at);
      if (n <= 0) break;
      text.append(buf, static_cast<std::size_t>(n));
      at += n;
    }
    return text;
  }

  // Waits for the end.  A run still going after the guard is killed, so a
  // hang fails as signal 9 instead of stopping the suite.
  RunResult wait(int guard_s = 60) {
    int status = 0;
    rusage usage{};
    for (int waited_ms = 0; wait4(pid_, &status, WNOHANG, &usage) == 0; waited_ms += 10) {
      if (waited_ms >= guard_s * 1000) {
        kill(pid_, SIGKILL);
        wait4(pid_, &status, 0, &usage);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    max_rss_kib_ = usage.ru_maxrss;
    RunResult r;
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    r.out = output();
    return r;
  }

  long max_rss_kib() const { return max_rss_kib_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int writer_ = -1;
  long max_rss_kib_ = 0;
};

// A file of /proc; empty when its process is gone, even between the opening
// and the read (where a stream would throw).
inline std::string read_proc_file(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

// The state letter of a process (R, S, D, ...), 0 when it is gone.
inline char process_state(pid_t pid) {
  const std::string stat = read_proc_file("/proc/" + std::to_string(pid) + "/stat");
  std::size_t paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() ? 0 : stat[paren + 2];
}

inline bool holds_open(pid_t pid, const std::filesystem::path& file) {
  std::error_code ec;
  for (const auto& fd :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    if (std::filesystem::read_symlink(fd.path(), ec) == file) return true;
  }
  return false;
}

}  // namespace kelvor::test
