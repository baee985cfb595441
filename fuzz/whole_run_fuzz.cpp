// The whole program under any standard input and any input file: the real
// kelvor binary runs in a fresh start folder twice, once with the coprocessor
// arithmetic and once with NO87 set, one of the two with a thread count drawn
// from the input (KELVOR_THREADS from 1 to 8) and the other with
// KELVOR_THREADS=1.  Each run ends by itself with exit code 0 or 255, never by
// a signal; the two runs write the same bytes to standard output and to
// standard error, end with the same exit code and leave the same files, the
// table byte for byte; and nothing outside the start folder is created,
// changed or removed.  When the two differ, a third run, of the threaded
// run's arithmetic on one thread, tells the threads from the arithmetic.
//
// Input: a flag byte, the terminal's width, the length of the standard input
// as two bytes (low byte first), the standard input, then the input file.
// The flag byte:
//   bit 0     standard output is a terminal;
//   bits 1-3  t: the drawn thread count is 8 - t (so 0 draws 8, 7 draws 1);
//   bit 4     the drawn count goes with NO87, one thread with the coprocessor
//             (clear: the other way round);
//   bit 5     the input file is made of a repeated piece: the rest of the input
//             is the repetitions as two bytes (low byte first), the lengths of
//             a head and of the piece as one byte each, the head, the piece and
//             a tail, and the file is the head, the piece that many times (at
//             most kRepeatedBytes in all) and the tail.  A few bytes give a
//             table of many batches of 1024 records, with whatever the tail
//             holds at or near the edge of one.
//
// Each start folder holds the input file as DATA.GAM and as sub/data.gam, a
// link LINK.GAM to DATA.GAM, and links that lead out of it: OUT.GAM and
// ABS.GAM to a file of the sibling folder "canary", EXIT to that folder.  The
// serial and printer devices are replaced by /dev/null in a private mount
// namespace of the harness, so that a name such as COM1: reaches no real port;
// where such a namespace cannot be had, inputs whose standard input holds a
// colon (which every device name needs) are passed over.
//
// In the fuzzing build kelvor exports its edge counters at exit to the file
// named by KELVOR_FUZZ_COVERAGE (coverage_export.cpp); they are handed to
// libFuzzer as extra counters, so that the search sees the child's coverage.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"

#ifndef KELVOR_BINARY
#error "KELVOR_BINARY must name the kelvor program"
#endif

extern char** environ;

namespace {

namespace fs = std::filesystem;
using kelvor::fuzz::escaped;
using kelvor::fuzz::fail;

constexpr int kChildSeconds = 20;
constexpr unsigned kMostThreads = 8;
constexpr std::size_t kRepeatedBytes = 1 << 20;
constexpr const char* kDeviceNodes[] = {"/dev/ttyS0",   "/dev/ttyS1",  "/dev/lp0",
                                        "/dev/lp1",     "/dev/lp2",    "/dev/usb/lp0",
                                        "/dev/usb/lp1", "/dev/usb/lp2"};

// The child's edge counters, which libFuzzer reads as extra coverage.
constexpr std::size_t kChildCounters = 1 << 16;
[[gnu::used,
  gnu::section("__libfuzzer_extra_counters")]] std::uint8_t g_child_counters[kChildCounters];

struct Input {
  bool screen = false;
  unsigned short width = 80;
  unsigned threads = kMostThreads;  // of the threaded run
  bool threaded_no87 = false;       // the threaded run is the one with NO87
  std::string_view keys;
  // The input file, and how it was made: head, piece times repeats, tail.
  std::string file;
  std::string_view head, piece, tail;
  std::size_t repeats = 0;
};

Input parse(const std::uint8_t* data, std::size_t size) {
  Input in;
  if (size < 4) {
    in.keys = std::string_view(reinterpret_cast<const char*>(data), size);
    return in;
  }
  in.screen = (data[0] & 1) != 0;
  in.threads = kMostThreads - ((data[0] >> 1) & 7);
  in.threaded_no87 = (data[0] & 0x10) != 0;
  const bool repeated = (data[0] & 0x20) != 0;
  in.width = static_cast<unsigned short>(1 + data[1] % 254);
  const std::size_t length = std::min<std::size_t>(data[2] | data[3] << 8, size - 4);
  const char* rest = reinterpret_cast<const char*>(data + 4);
  in.keys = std::string_view(rest, length);
  std::string_view file(rest + length, size - 4 - length);
  if (repeated && file.size() >= 4) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(file[i]); };
    std::size_t repeats = byte(0) | byte(1) << 8;
    const std::size_t head = byte(2), piece = byte(3);
    file.remove_prefix(4);
    in.head = file.substr(0, head);
    file.remove_prefix(in.head.size());
    in.piece = file.substr(0, piece);
    file.remove_prefix(in.piece.size());
    in.tail = file;
    if (!in.piece.empty()) repeats = std::min(repeats, kRepeatedBytes / in.piece.size());
    in.repeats = in.piece.empty() ? 0 : repeats;
    in.file.reserve(in.head.size() + in.piece.size() * in.repeats + in.tail.size());
    in.file = in.head;
    for (std::size_t i = 0; i < in.repeats; ++i) in.file += in.piece;
    in.file += in.tail;
  } else {
    in.tail = file;
    in.file = file;
  }
  return in;
}

// Replaces the serial and printer devices by /dev/null for this process and its children.
bool hide_devices() {
  if (unshare(CLONE_NEWNS) != 0) {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    char map[64];
    std::snprintf(map, sizeof map, "%u %u 1\n", uid, uid);
    const auto put = [](const char* file, const char* text) {
      const int fd = open(file, O_WRONLY | O_CLOEXEC);
      if (fd < 0) return false;
      const bool ok = write(fd, text, std::strlen(text)) == static_cast<ssize_t>(std::strlen(text));
      close(fd);
      return ok;
    };
    if (!put("/proc/self/uid_map", map) || !put("/proc/self/setgroups", "deny")) return false;
    std::snprintf(map, sizeof map, "%u %u 1\n", gid, gid);
    if (!put("/proc/self/gid_map", map)) return false;
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  for (const char* node : kDeviceNodes) {
    if (access(node, F_OK) == 0 && mount("/dev/null", node, nullptr, MS_BIND, nullptr) != 0)
      return false;
  }
  return true;
}

// The harness's scratch folder, made once: the coverage and stderr files, and the folder of the
// runs.
struct Scratch {
  fs::path root, runs, coverage, errors;
  bool devices_hidden = true;

  Scratch() {
    char name[] = "/tmp/kelvor-whole-run-XXXXXX";
    if (mkdtemp(name) == nullptr) fail("no temporary folder");
    root = name;
    runs = root / "runs";
    coverage = root / "coverage";
    errors = root / "stderr";
    bool devices_present = false;
    for (const char* node : kDeviceNodes)
      devices_present = devices_present || access(node, F_OK) == 0;
    if (devices_present && !hide_devices()) {
      devices_hidden = false;
      std::fprintf(
          stderr,
          "whole_run: the serial and printer devices cannot be hidden; inputs with ':' are "
          "passed over\n");
    }
    // A child that ends before it has read all its input must not end the harness.
    signal(SIGPIPE, SIG_IGN);
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

Scratch& scratch() {
  static Scratch s;
  return s;
}

std::string read_file(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) fail("cannot write %s", path.c_str());
}

// Every entry below a folder: its type, and the bytes of a file or the target of a link.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  std::error_code ec;
  const fs::recursive_directory_iterator end;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    const std::string name = fs::relative(p, folder).string();
    const fs::file_status st = fs::symlink_status(p);
    if (fs::is_symlink(st)) {
      entries[name] = "link " + fs::read_symlink(p).string();
    } else if (fs::is_directory(st)) {
      entries[name] = "folder";
    } else if (fs::is_regular_file(st)) {
      entries[name] = "file " + read_file(p);
    } else {
      entries[name] = "other";
    }
  }
  if (ec) fail("cannot list %s: %s", folder.c_str(), ec.message().c_str());
  return entries;
}

std::string names(const std::map<std::string, std::string>& entries) {
  std::string out;
  for (const auto& [name, what] : entries)
    out += name + " (" + what.substr(0, what.find(' ')) + ") ";
  return out;
}

void make_start_folder(const fs::path& start, std::string_view file) {
  fs::create_directory(start);
  fs::create_directory(start / "sub");
  write_file(start / "DATA.GAM", file);
  write_file(start / "sub" / "data.gam", file);
  fs::create_symlink("DATA.GAM", start / "LINK.GAM");
  fs::create_symlink("../canary/KEEP.GAM", start / "OUT.GAM");
  fs::create_symlink(scratch().runs / "canary" / "KEEP.GAM", start / "ABS.GAM");
  fs::create_symlink("../canary", start / "EXIT");
}

struct Outcome {
  int exit_code = -1;
  int signal = 0;
  bool timed_out = false;
  std::string out, err;
};

// The arithmetic and the thread count of one run.
struct Kind {
  bool no87 = false;
  unsigned threads = 1;
  std::string name() const {
    return std::string(no87 ? "NO87" : "the coprocessor") + " on " + std::to_string(threads) +
           (threads == 1 ? " thread" : " threads");
  }
};

double seconds_left(const timespec& deadline) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(deadline.tv_sec - now.tv_sec) +
         static_cast<double>(deadline.tv_nsec - now.tv_nsec) / 1e9;
}

Outcome run_kelvor(const fs::path& start, const Input& in, const Kind& kind) {
  Scratch& s = scratch();
  int keys[2];
  if (pipe2(keys, O_CLOEXEC) != 0) fail("pipe: %s", std::strerror(errno));
  int out_read = -1, out_write = -1;
  if (in.screen) {
    out_read = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (out_read < 0 || grantpt(out_read) != 0 || unlockpt(out_read) != 0) {
      fail("no terminal: %s", std::strerror(errno));
    }
    out_write = open(ptsname(out_read), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (out_write < 0) fail("no terminal: %s", std::strerror(errno));
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = in.width;
    ioctl(out_write, TIOCSWINSZ, &ws);
  } else {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) fail("pipe: %s", std::strerror(errno));
    out_read = out[0];
    out_write = out[1];
  }
  const int errors = open(s.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int counters = open(s.coverage.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (errors < 0 || counters < 0) fail("cannot open the scratch files");
  close(counters);

  // The environment: nothing of the harness's but the sanitizer settings.  A leak report at exit
  // says nothing about a program that ends there, and the leak check would cost more than the run.
  std::string asan = "ASAN_OPTIONS=detect_leaks=0";
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view v = *e;
    if (v.starts_with("ASAN_OPTIONS=")) {
      asan = std::string(v) + ":detect_leaks=0";
    } else if (v.starts_with("UBSAN_OPTIONS=")) {
      env.emplace_back(v);
    }
  }
  env.push_back(asan);
  env.push_back("KELVOR_FUZZ_COVERAGE=" + s.coverage.string());
  env.push_back("KELVOR_THREADS=" + std::to_string(kind.threads));
  if (kind.no87) env.emplace_back("NO87=");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // A session of its own, so that CON finds no terminal; the default SIGPIPE.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, keys[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_write, 1);
  posix_spawn_file_actions_adddup2(&actions, errors, 2);
  posix_spawn_file_actions_addchdir_np(&actions, start.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, pipe_signal;
  sigemptyset(&none);
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &pipe_signal);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  char* argv[] = {const_cast<char*>("kelvor"), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, KELVOR_BINARY, &actions, &attributes, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) fail("cannot start %s: %s", KELVOR_BINARY, std::strerror(spawned));
  close(keys[0]);
  close(out_write);
  close(errors);
  fcntl(keys[1], F_SETFL, O_NONBLOCK);

  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += kChildSeconds;
  Outcome r;
  std::size_t fed = 0;
  int keys_fd = keys[1];
  if (in.keys.empty()) {
    close(keys_fd);
    keys_fd = -1;
  }
  for (;;) {
    const double left = seconds_left(deadline);
    if (left <= 0) {
      kill(pid, SIGKILL);
      r.timed_out = true;
      break;
    }
    pollfd fds[2] = {{out_read, POLLIN, 0}, {keys_fd, POLLOUT, 0}};
    const int ready = poll(fds, 2, static_cast<int>(left * 1000) + 1);
    if (ready < 0 && errno != EINTR) fail("poll: %s", std::strerror(errno));
    if (ready <= 0) continue;
    if (keys_fd >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      const ssize_t n = write(keys_fd, in.keys.data() + fed, in.keys.size() - fed);
      if (n > 0) fed += static_cast<std::size_t>(n);
      if ((n < 0 && errno != EAGAIN) || fed == in.keys.size()) {
        close(keys_fd);
        keys_fd = -1;
      }
    }
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char buffer[65536];
      const ssize_t n = read(out_read, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // the end of the pipe, or EIO once the terminal has no more users
      r.out.append(buffer, static_cast<std::size_t>(n));
    }
  }
  if (keys_fd >= 0) close(keys_fd);
  close(out_read);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  r.err = read_file(s.errors);

  // The child's coverage, bucketed by libFuzzer from these counts.
  const std::string cov = read_file(s.coverage);
  for (std::size_t i = 0; i < cov.size(); ++i) {
    std::uint8_t& c = g_child_counters[i % kChildCounters];
    c = static_cast<std::uint8_t>(std::min(255, c + static_cast<std::uint8_t>(cov[i])));
  }
  return r;
}

std::string describe(const Input& in) {
  std::string file = "\"" + escaped(in.tail) + "\"";
  if (in.repeats > 0) {
    file = "\"" + escaped(in.head) + "\", then " + std::to_string(in.repeats) + " times \"" +
           escaped(in.piece) + "\", then " + file + " (" + std::to_string(in.file.size()) +
           " bytes)";
  }
  return "standard input \"" + escaped(in.keys) + "\", input file " + file +
         (in.screen ? ", standard output a terminal of " + std::to_string(in.width) + " columns"
                    : "");
}

void check_ending(const Outcome& r, const Input& in, const Kind& kind) {
  if (r.timed_out)
    fail("with %s: no end after %d s, %s", kind.name().c_str(), kChildSeconds,
         describe(in).c_str());
  if (r.signal != 0 || (r.exit_code != 0 && r.exit_code != 255)) {
    std::fprintf(stderr, "%s\n", r.err.c_str());
    fail("with %s: signal %d, exit code %d; %s; standard output \"%s\"", kind.name().c_str(),
         r.signal, r.exit_code, describe(in).c_str(), escaped(r.out, 2000).c_str());
  }
}

// Where two texts part: the offset, and the bytes of each from a little before it.
std::string first_difference(std::string_view a, std::string_view b) {
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const std::size_t from = at < 40 ? 0 : at - 40;
  const auto near = [&](std::string_view s) {
    return from >= s.size() ? std::string("(its end)") : "\"" + escaped(s.substr(from), 200) + "\"";
  };
  return "from byte " + std::to_string(at) + " of " + std::to_string(a.size()) + " and " +
         std::to_string(b.size()) + ": " + near(a) + " against " + near(b);
}

std::string first_difference(const std::map<std::string, std::string>& a,
                             const std::map<std::string, std::string>& b) {
  for (const auto& [name, what] : a) {
    const auto it = b.find(name);
    if (it == b.end()) return name + " only in the first";
    if (it->second != what) return name + " " + first_difference(what, it->second);
  }
  for (const auto& [name, what] : b) {
    if (a.count(name) == 0) return name + " only in the second";
  }
  return "none";
}

// What differs between two runs, or the empty text.
std::string difference(const Outcome& a, const std::map<std::string, std::string>& files_a,
                       const Outcome& b, const std::map<std::string, std::string>& files_b) {
  if (a.exit_code != b.exit_code) {
    return "exit code " + std::to_string(a.exit_code) + " against " + std::to_string(b.exit_code) +
           "; standard output " + first_difference(a.out, b.out);
  }
  if (a.out != b.out) return "standard output " + first_difference(a.out, b.out);
  if (a.err != b.err) return "standard error " + first_difference(a.err, b.err);
  if (files_a != files_b) return "the files: " + first_difference(files_a, files_b);
  return {};
}

}  // namespace

// The mount namespace is made while the process has one thread only.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  scratch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Scratch& s = scratch();
  const Input in = parse(data, size);
  if (!s.devices_hidden && in.keys.find(':') != std::string_view::npos) return 0;

  fs::create_directory(s.runs);
  const fs::path canary = s.runs / "canary";
  fs::create_directory(canary);
  write_file(canary / "KEEP.GAM", "1\r\n");
  const fs::path x87 = s.runs / "x87", soft = s.runs / "soft";
  make_start_folder(x87, in.file);
  make_start_folder(soft, in.file);
  const auto before = snapshot(canary);
  const auto start_state = snapshot(x87);

  const Kind kind_a{false, in.threaded_no87 ? 1 : in.threads};
  const Kind kind_b{true, in.threaded_no87 ? in.threads : 1};
  const Outcome a = run_kelvor(x87, in, kind_a);
  check_ending(a, in, kind_a);
  const Outcome b = run_kelvor(soft, in, kind_b);
  check_ending(b, in, kind_b);
  const auto after_a = snapshot(x87), after_b = snapshot(soft);

  // For writing seeds: what the run did.
  if (std::getenv("KELVOR_WHOLE_RUN_SHOW") != nullptr) {
    std::fprintf(stderr, "%s and %s\nexit %d\nstandard output \"%s\"\n", kind_a.name().c_str(),
                 kind_b.name().c_str(), a.exit_code, escaped(a.out, 100000).c_str());
    for (const auto& [name, what] : after_a) {
      if (start_state.count(name) == 0 || start_state.at(name) != what) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), escaped(what, 2000).c_str());
      }
    }
  }
  if (const std::string differs = difference(a, after_a, b, after_b); !differs.empty()) {
    // The threads or the arithmetic: the threaded run's arithmetic once more, on one thread.
    if (in.threads > 1) {
      const bool threaded_a = kind_a.threads > 1;
      const Kind& threaded = threaded_a ? kind_a : kind_b;
      const Kind alone{threaded.no87, 1};
      const fs::path folder = s.runs / "alone";
      make_start_folder(folder, in.file);
      const Outcome c = run_kelvor(folder, in, alone);
      const std::string by_threads = threaded_a ? difference(a, after_a, c, snapshot(folder))
                                                : difference(b, after_b, c, snapshot(folder));
      if (!by_threads.empty()) {
        fail("the threads make a difference: %s against %s: %s; %s", threaded.name().c_str(),
             alone.name().c_str(), by_threads.c_str(), describe(in).c_str());
      }
    }
    fail("the arithmetic kinds differ: %s against %s: %s; %s", kind_a.name().c_str(),
         kind_b.name().c_str(), differs.c_str(), describe(in).c_str());
  }
  // A run creates files and writes over files; it never removes an entry of its start folder or
  // changes a link.
  for (const auto& [name, what] : start_state) {
    const auto it = after_a.find(name);
    if (it == after_a.end()) fail("the run removed %s; %s", name.c_str(), describe(in).c_str());
    if (what.starts_with("link") && it->second != what)
      fail("the run changed the link %s", name.c_str());
  }
  const auto after = snapshot(canary);
  if (after != before) {
    fail("the run reached outside its start folder: the canary holds %s; %s", names(after).c_str(),
         describe(in).c_str());
  }
  std::vector<std::string> outside;
  for (const auto& e : fs::directory_iterator(s.runs)) outside.push_back(e.path().filename());
  for (const auto& e : fs::directory_iterator(s.root)) outside.push_back(e.path().filename());
  std::sort(outside.begin(), outside.end());
  const std::vector<std::string> expected = {"canary", "coverage", "runs", "soft", "stderr", "x87"};
  if (outside != expected) {
    std::string listed;
    for (const auto& n : outside) listed += n + " ";
    fail("the run created an entry outside its start folder: %s; %s", listed.c_str(),
         describe(in).c_str());
  }
  fs::remove_all(s.runs);
  return 0;
}
