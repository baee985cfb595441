// Helpers of gamtool's tests: the arithmetic kind of the run, kelvor driven
// through its two questions, the gamtool binary with its streams, the bits
// of a single, and the Python of scikit-rf.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "e2e/run_kelvor.h"
#include "errors/float_env.h"

namespace gamtool::test {

using kelvor::test::RunResult;
using kelvor::test::StartFolder;

// The library side follows the binaries: software arithmetic under KELVOR_TEST_NO87.
inline void use_arithmetic_of_the_run() {
  kelvor::set_arithmetic_kind(std::getenv("KELVOR_TEST_NO87") != nullptr
                                  ? kelvor::ArithmeticKind::kSoftware
                                  : kelvor::ArithmeticKind::kCoprocessor);
}

// A random .GAM file, the file-th of a series: records of numbers of chance
// lengths (|G| = 1 and angle 0 among them), and records of chance pieces: the
// separators and bytes that change a reading, every third file a byte 1A, a
// carriage return alone or trailing text among them too.
inline std::string random_gam_file(std::mt19937& random, int file) {
  const char* const pieces[] = {"0",    "1",  "2",  "5",  "9",    ".",  "-",    "+",    "E",
                                "e-",   "D2", "%",  "&H", "!",    " ",  ",",    "\r\n", "\r\n",
                                "\r\n", "\n", "\t", "x",  "\x1A", "\r", "12abc"};
  const std::size_t n_pieces = sizeof pieces / sizeof pieces[0];
  std::string input = "50\r\n";
  const int records = std::uniform_int_distribution<int>(0, 40)(random);
  for (int r = 0; r < records; ++r) {
    if (random() % 4 == 0) {
      // A record of chance pieces.
      for (int k = std::uniform_int_distribution<int>(1, 12)(random); k > 0; --k) {
        input += pieces[random() % (file % 3 == 0 ? n_pieces : n_pieces - 3)];
      }
      continue;
    }
    const double f = std::uniform_real_distribution<double>(0.1, 3000)(random);
    const double m =
        random() % 20 == 0 ? 1.0 : std::uniform_real_distribution<double>(0, 1.2)(random);
    const double a =
        random() % 20 == 0 ? 0.0 : std::uniform_real_distribution<double>(-400, 400)(random);
    char line[96];
    std::snprintf(line, sizeof line, "%.*g,%.*g,%.*g\r\n", static_cast<int>(random() % 12 + 1), f,
                  static_cast<int>(random() % 10 + 1), m, static_cast<int>(random() % 10 + 1), a);
    input += line;
  }
  return input;
}

// kelvor's table for the bytes of IN.GAM, and its report on standard output.
struct KelvorTable {
  std::string table;
  std::string out;
  int exit_code;
};
inline KelvorTable kelvor_table(const std::string& input) {
  StartFolder dir;
  dir.write("IN.GAM", input);
  RunResult r = dir.run("in\r\nout.txt\r\n");
  return {dir.read("OUT.TXT"), r.out, r.exit_code};
}

struct ToolResult {
  std::string out, err;
  int exit_code = -1;
};

// How gamtool is run beyond its arguments.
struct ToolRun {
  std::vector<std::pair<std::string, std::string>> environment;  // added to the test's
  std::string standard_output;  // a file standard output goes to (/dev/full); empty: captured
  bool reader_gone = false;     // standard output a pipe whose reader has closed it
};

// Runs gamtool with the arguments in the folder; standard input is empty.
inline ToolResult run_gamtool(const std::filesystem::path& cwd,
                              const std::vector<std::string>& args, const ToolRun& how = {}) {
  const std::filesystem::path out_path = cwd / ".stdout", err_path = cwd / ".stderr";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    int in = open("/dev/null", O_RDONLY);
    int out = how.standard_output.empty()
                  ? open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)
                  : open(how.standard_output.c_str(), O_WRONLY);
    if (how.reader_gone) {
      int ends[2];
      if (pipe(ends) != 0) _exit(127);
      close(ends[0]);
      out = ends[1];
    }
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (std::getenv("KELVOR_TEST_NO87") != nullptr) setenv("NO87", "", 1);
    for (const auto& [name, value] : how.environment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>("gamtool")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(GAMTOOL_BINARY, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ToolResult r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream o(out_path, std::ios::binary), e(err_path, std::ios::binary);
  r.out.assign(std::istreambuf_iterator<char>(o), {});
  r.err.assign(std::istreambuf_iterator<char>(e), {});
  std::filesystem::remove(out_path);
  std::filesystem::remove(err_path);
  return r;
}

// The Python that has scikit-rf, or an empty text: Debian's lives in the
// system's Python.
inline std::string python_with_scikit_rf() {
  for (const char* p : {"/usr/bin/python3", "python3"}) {
    if (std::system((std::string(p) + " -c 'import skrf' >/dev/null 2>&1").c_str()) == 0) return p;
  }
  return {};
}

// The bits of a single in hex, for comparing singles exactly.
inline std::string hex(float f) {
  char b[16];
  std::snprintf(b, sizeof b, "%08X", std::bit_cast<std::uint32_t>(f));
  return b;
}

// Visible bytes for a failure message.
inline std::string shown(const std::string& s) {
  std::string o;
  for (unsigned char c : s) {
    if (c == '\r')
      o += "<CR>";
    else if (c == '\n')
      o += "<LF>\n";
    else if (c < 32 || c > 126)
      o.append("<").append(std::to_string(c)).append(">");
    else
      o.push_back(static_cast<char>(c));
  }
  return o;
}

}  // namespace gamtool::test
