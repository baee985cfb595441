// Runs a program and measures it, for bench/run.sh.
//
//   kelvor_measure run [--cwd DIR] [--stdin FILE | --pipe FILE] [--stdout FILE]
//                  -- PROGRAM [ARG...]
//       One run.  --pipe hands the bytes of FILE to the child through a pipe instead, written and
//       closed before the clock starts (they must fit in the pipe's buffer), as a shell's
//       `printf ... | program` gives them.  Prints "WALL_NS PEAK_RSS_KIB STATUS": the wall time
//       from just before the child is started to just after it has been reaped, the child's own
//       peak resident set from wait4's rusage, and its exit status (128 + the signal when a signal
//       ended it).  Standard input and output default to /dev/null.
//
//   kelvor_measure first-output [--cwd DIR] [--runs N] [--until TEXT] [--answer TEXT]
//                  -- PROGRAM [ARG...]
//       Starts the program N times (default 200) with pipes on its standard input and output and
//       times each start until its output holds TEXT (default "? ", the end of a question).  Then
//       writes the answer (default CR, an empty answer), drains the output and reaps the child.
//       Prints "MEDIAN_NS MIN_NS P90_NS".
//
// The environment is passed on unchanged: `NO87= kelvor_measure run ...` runs the program with NO87
// set.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

std::int64_t now_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "kelvor_measure: %s: %s\n", what, std::strerror(errno));
  std::exit(2);
}

[[noreturn]] void usage() {
  std::fprintf(
      stderr,
      "usage: kelvor_measure run [--cwd DIR] [--stdin FILE | --pipe FILE] [--stdout FILE] -- "
      "PROGRAM [ARG...]\n"
      "       kelvor_measure first-output [--cwd DIR] [--runs N] [--until TEXT] [--answer TEXT] "
      "-- PROGRAM [ARG...]\n");
  std::exit(2);
}

struct Options {
  std::string mode;
  std::string cwd;
  std::string stdin_path = "/dev/null";
  bool stdin_pipe = false;
  std::string stdout_path = "/dev/null";
  int runs = 200;
  std::string until = "? ";
  std::string answer = "\r";
  std::vector<char*> argv;  // null-terminated
};

Options parse(int argc, char** argv) {
  if (argc < 2) usage();
  Options o;
  o.mode = argv[1];
  int i = 2;
  for (; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (i + 1 >= argc) usage();
    const char* value = argv[++i];
    if (a == "--cwd") {
      o.cwd = value;
    } else if (a == "--stdin" || a == "--pipe") {
      o.stdin_path = value;
      o.stdin_pipe = a == "--pipe";
    } else if (a == "--stdout") {
      o.stdout_path = value;
    } else if (a == "--runs") {
      o.runs = std::atoi(value);
    } else if (a == "--until") {
      o.until = value;
    } else if (a == "--answer") {
      o.answer = value;
    } else {
      usage();
    }
  }
  if (i >= argc || o.runs < 1 || (o.mode != "run" && o.mode != "first-output")) usage();
  o.argv.assign(argv + i, argv + argc);
  o.argv.push_back(nullptr);
  return o;
}

// The exit status, or 128 + the signal.
int status_of(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return 255;
}

// The descriptors are opened close-on-exec; only the two duplicates reach the child.
pid_t spawn(const Options& o, int in, int out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  // This process ignores SIGPIPE; the child starts with the default, as from a shell.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int e = posix_spawnp(&pid, o.argv[0], &actions, &attributes, o.argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (e != 0) {
    errno = e;
    die(o.argv[0]);
  }
  return pid;
}

// The read end of a pipe that holds the bytes of the file and whose write end is closed.
int pipe_of(const std::string& path) {
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) die(path.c_str());
  char bytes[4096];
  const ssize_t n = read(file, bytes, sizeof bytes);
  if (n < 0) die(path.c_str());
  close(file);
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) die("pipe");
  if (write(ends[1], bytes, static_cast<std::size_t>(n)) != n) die("write");
  close(ends[1]);
  return ends[0];
}

int measure_run(const Options& o) {
  const int in =
      o.stdin_pipe ? pipe_of(o.stdin_path) : open(o.stdin_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) die(o.stdin_path.c_str());
  const int out = open(o.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) die(o.stdout_path.c_str());
  const std::int64_t start = now_ns();
  const pid_t pid = spawn(o, in, out);
  int wait_status = 0;
  rusage usage{};
  while (wait4(pid, &wait_status, 0, &usage) < 0) {
    if (errno != EINTR) die("wait4");
  }
  const std::int64_t wall = now_ns() - start;
  std::printf("%lld %ld %d\n", static_cast<long long>(wall), usage.ru_maxrss,
              status_of(wait_status));
  return 0;
}

// One timed start; the time until the output holds o.until.
std::int64_t first_output_once(const Options& o) {
  int to_child[2], from_child[2];
  if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) die("pipe");
  const std::int64_t start = now_ns();
  const pid_t pid = spawn(o, to_child[0], from_child[1]);
  close(to_child[0]);
  close(from_child[1]);
  std::string seen;
  std::int64_t elapsed = -1;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(from_child[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(n));
    if (elapsed < 0 && seen.find(o.until) != std::string::npos) {
      elapsed = now_ns() - start;
      // A child that has already ended makes this fail with EPIPE, which is no fault of the
      // measurement.
      if (write(to_child[1], o.answer.data(), o.answer.size()) < 0 && errno != EPIPE) die("write");
      close(to_child[1]);
      to_child[1] = -1;
    }
  }
  if (to_child[1] >= 0) close(to_child[1]);
  close(from_child[0]);
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0) {
    if (errno != EINTR) die("waitpid");
  }
  if (elapsed < 0) {
    std::fprintf(stderr, "kelvor_measure: the output never held \"%s\" (exit status %d)\n",
                 o.until.c_str(), status_of(wait_status));
    std::exit(1);
  }
  return elapsed;
}

int measure_first_output(const Options& o) {
  std::vector<std::int64_t> times;
  for (int i = 0; i < o.runs; ++i) times.push_back(first_output_once(o));
  std::sort(times.begin(), times.end());
  const auto at = [&](double q) {
    return times[static_cast<std::size_t>(q * static_cast<double>(times.size() - 1))];
  };
  std::printf("%lld %lld %lld\n", static_cast<long long>(at(0.5)),
              static_cast<long long>(times.front()), static_cast<long long>(at(0.9)));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  std::signal(SIGPIPE, SIG_IGN);
  if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) die(o.cwd.c_str());
  return o.mode == "run" ? measure_run(o) : measure_first_output(o);
}
