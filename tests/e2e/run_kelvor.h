// Runs the real kelvor binary in a temporary start folder with scripted
// standard input, for end-to-end tests.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/files.h"

namespace kelvor::test {

// In a child that is about to become kelvor: NO87 as the run wants it,
// whatever NO87 the suite was started with (KELVOR_TEST_NO87 runs every test
// with the software arithmetic).
inline void set_arithmetic_of_the_run() {
  if (getenv("KELVOR_TEST_NO87") != nullptr) {
    setenv("NO87", "", 1);
  } else {
    unsetenv("NO87");
  }
}

// The child becomes kelvor, or ends with 127.
[[noreturn]] inline void become_kelvor() {
  execl(KELVOR_BINARY, "kelvor", static_cast<char*>(nullptr));
  _exit(127);
}

struct RunResult {
  std::string out;  // standard output
  int exit_code = -1;
  int signal = 0;
};

class StartFolder {
 public:
  StartFolder() {
    char tmpl[] = "/tmp/kelvor-e2e-XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (made == nullptr) std::abort();
    path_ = made;
  }
  ~StartFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  StartFolder(const StartFolder&) = delete;
  StartFolder& operator=(const StartFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  void write(const std::string& name, const std::string& bytes) const {
    std::filesystem::path p = path_ / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << bytes;
  }

  std::string read(const std::string& name) const {
    std::ifstream f(path_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

  bool exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

  // Names of the entries of the folder, sorted.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_))
      names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs kelvor here; stdin gets the bytes and then its end.
  // file_size_limit: RLIMIT_FSIZE for the child, whose writes past it fail
  // with EFBIG (kelvor ignores SIGXFSZ; the default action is put back here,
  // whatever the test runner had).  address_space_limit: RLIMIT_AS for the
  // child, in bytes (what ulimit -v sets in KiB).
  RunResult run(const std::string& input, const std::map<std::string, std::string>& env = {},
                const std::filesystem::path& cwd = {}, long file_size_limit = -1,
                long address_space_limit = -1) const {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) std::abort();
    pid_t pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[0]);
      close(in[1]);
      close(out[0]);
      close(out[1]);
      if (file_size_limit >= 0) {
        signal(SIGXFSZ, SIG_DFL);
        rlimit lim{static_cast<rlim_t>(file_size_limit), static_cast<rlim_t>(file_size_limit)};
        setrlimit(RLIMIT_FSIZE, &lim);
      }
      if (address_space_limit >= 0) {
        rlimit lim{static_cast<rlim_t>(address_space_limit),
                   static_cast<rlim_t>(address_space_limit)};
        setrlimit(RLIMIT_AS, &lim);
      }
      if (chdir((cwd.empty() ? path_ : cwd).c_str()) != 0) _exit(127);
      set_arithmetic_of_the_run();
      for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
      become_kelvor();
    }
    close(in[0]);
    close(out[1]);
    signal(SIGPIPE, SIG_IGN);
    // Feed and drain together so that neither pipe fills.
    std::size_t fed = 0;
    bool in_open = true;
    RunResult r;
    for (;;) {
      pollfd fds[2] = {{out[0], POLLIN, 0}, {in_open ? in[1] : -1, POLLOUT, 0}};
      if (in_open && fed == input.size()) {
        close(in[1]);
        in_open = false;
        fds[1].fd = -1;
      }
      poll(fds, 2, -1);
      if (fds[1].revents & (POLLOUT | POLLERR)) {
        ssize_t n = ::write(in[1], input.data() + fed, input.size() - fed);
        if (n > 0)
          fed += static_cast<std::size_t>(n);
        else if (n < 0)
          fed = input.size();
      }
      if (fds[0].revents & (POLLIN | POLLHUP)) {
        char buf[65536];
        ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        r.out.append(buf, static_cast<std::size_t>(n));
      }
    }
    if (in_open) close(in[1]);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    return r;
  }

 private:
  std::filesystem::path path_;
};

// The test process itself working in a start folder, as kelvor does, for the
// tests that open channels in-process; the old working folder comes back at
// the end.
class WorkingIn {
 public:
  explicit WorkingIn(const StartFolder& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir.path());
    platform::set_start_folder();
  }
  ~WorkingIn() { std::filesystem::current_path(old_); }
  WorkingIn(const WorkingIn&) = delete;
  WorkingIn& operator=(const WorkingIn&) = delete;

 private:
  std::filesystem::path old_;
};

inline const std::string kInputQuestion =
    "Input file (.GAM assumed) or <Enter> only to end program? ";
inline const std::string kOutputQuestion = "Output file or <Enter> only to end program? ";
inline const std::string kHeading = "\"Freq MHz\",\"R ohms\",\"X ohms\"\r\n\r\n";

// Pieces of the dialogue as they reach redirected standard output.
inline const std::string kStart = "\r\n\r\n";
inline const std::string kEnd = "\r\n\r\n";
inline const std::string kSmallInput = "50\r\n14,0.5,0\r\n14.1,0.5,90\r\n";
inline const std::string kSmallTable = kHeading + "14,150,0\r\n14.1,29.99998,39.99998\r\n";
inline std::string ask_input(const std::string& answer) { return kInputQuestion + answer + "\r\n"; }
inline std::string ask_output(const std::string& answer) {
  return kOutputQuestion + answer + "\r\n";
}
inline std::string input_failure(const std::string& name) {
  return "\r\nUnable to open the input file " + name + "\r\n\r\n";
}
inline std::string output_failure(const std::string& name) {
  return "\r\nUnable to open the output file " + name + "\r\n\r\n";
}

// The fatal report as it reaches redirected standard output.
inline std::string report(const std::string& message) {
  return "\r\n" + message + " in line No line number in module KELVOR   at address ";
}

}  // namespace kelvor::test
