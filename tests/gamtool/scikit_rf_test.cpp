// from-s1p and to-s1p against scikit-rf, where the system's Python has it
// (Debian's python3-scikit-rf): its own Touchstone files and files the tests
// write, through from-s1p and the real kelvor to its table, against
// Network.z, the reflection at a port, renormalize(); and every variant of
// to-s1p read back by scikit-rf.  scikit_rf_check.py does the comparing and
// prints the largest differences of each file.
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <random>
#include <sstream>

#include "e2e/run_kelvor.h"
#include "gamtool/support.h"

namespace gamtool::test {
namespace {

// Runs a command in the folder; its standard output and error.
int run_in(const StartFolder& dir, const std::string& command, std::string& out) {
  const int status =
      std::system(("cd '" + dir.path().string() + "' && " + command + " > .out 2>&1").c_str());
  out = dir.read(".out");
  return status;
}

// scikit-rf's own Touchstone files whose names match the pattern, sorted.
std::vector<std::string> scikit_rf_files(const std::string& python, const std::string& pattern) {
  StartFolder dir;
  std::string out;
  run_in(dir,
         python +
             " -c 'import glob, os, skrf; print(\"\\n\".join(sorted(glob.glob(os.path.join("
             "os.path.dirname(skrf.__file__), \"**\", \"" +
             pattern + "\"), recursive=True))))'",
         out);
  std::vector<std::string> files;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("/")) files.push_back(line);
  }
  return files;
}

std::string check_script() {
  return std::string(KELVOR_SOURCE_DIR) + "/tests/gamtool/scikit_rf_check.py";
}

class ScikitRf : public ::testing::Test {
 protected:
  void SetUp() override {
    python_ = python_with_scikit_rf();
    if (python_.empty()) GTEST_SKIP() << "scikit-rf is not installed for /usr/bin/python3";
  }

  // from-s1p of a file, then kelvor's table of the .GAM file; a line of the
  // manifest for the check, or false where from-s1p refused the file.
  bool convert(const std::string& file, const std::vector<std::string>& options, ToolResult& r) {
    const std::string n = std::to_string(count_++);
    std::vector<std::string> args = {"from-s1p", "-o", "G" + n + ".GAM"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(file);
    r = run_gamtool(dir_.path(), args);
    if (r.exit_code != 0) return false;
    const KelvorTable table = kelvor_table(dir_.read("G" + n + ".GAM"));
    dir_.write("T" + n + ".TXT", table.table);
    gam_ = "G" + n + ".GAM";
    table_ = "T" + n + ".TXT";
    return true;
  }

  void check(const std::string& command, const std::string& manifest) {
    dir_.write("manifest.txt", manifest);
    std::string out;
    const int status =
        run_in(dir_, python_ + " " + check_script() + " " + command + " manifest.txt", out);
    // The figures of each file, for the log of the run.
    std::cout << out;
    EXPECT_EQ(status, 0) << out;
  }

  std::string python_;
  StartFolder dir_;
  std::size_t count_ = 0;
  std::string gam_, table_;
};

// The one-port files: kelvor's table against Network.z, renormalised where
// the file has port impedances; refused where they define no S; an open
// circuit, which stops kelvor at its first record, said.
TEST_F(ScikitRf, OnePortFilesThroughKelvorsTable) {
  use_arithmetic_of_the_run();
  const std::vector<std::string> files = scikit_rf_files(python_, "*.s1p");
  ASSERT_GE(files.size(), 20u);
  std::string manifest;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    ToolResult r;
    if (!convert(file, {}, r)) {
      // HFSS's test_multiport files: port impedances of 0 + jX ohms.
      EXPECT_NE(r.err.find("without a positive real part it defines no S"), std::string::npos)
          << r.err;
      std::cout << file << ": refused: " << r.err;
      continue;
    }
    if (r.err.find("kelvor's run stops at record 1 ") != std::string::npos) {
      EXPECT_EQ(kelvor_table(dir_.read(gam_)).exit_code, 255);
      std::cout << file << ": " << r.err;
      continue;
    }
    manifest +=
        file + "\t" + table_ + "\t" + dir_.read(gam_).substr(0, dir_.read(gam_).find('\r')) + "\n";
  }
  check("one-port", manifest);
}

// Two-port files written here, every port of scikit-rf's files of two to
// four ports, and a reference asked for: the .GAM file's reflection against
// s[:, N-1, N-1] referred by renormalize() to the reference, and kelvor's
// table against the impedance of that port.
TEST_F(ScikitRf, PortsAndReferences) {
  use_arithmetic_of_the_run();
  // Files of the tests: random S in each format, 1.x and 2.0.
  std::mt19937 random(17);
  std::uniform_real_distribution<double> part(-0.7, 0.7);
  const auto pairs = [&](int count, const char* format) {
    std::string s;
    for (int k = 0; k < count; ++k) {
      const double re = part(random), im = part(random);
      char pair[96];
      if (std::string(format) == "RI")
        std::snprintf(pair, sizeof pair, " %.17g %.17g", re, im);
      else if (std::string(format) == "MA")
        std::snprintf(pair, sizeof pair, " %.17g %.17g", std::hypot(re, im),
                      std::atan2(im, re) * 180 / 3.141592653589793);
      else
        std::snprintf(pair, sizeof pair, " %.17g %.17g", 20 * std::log10(std::hypot(re, im)),
                      std::atan2(im, re) * 180 / 3.141592653589793);
      s += pair;
    }
    return s;
  };
  struct Written {
    std::string name;
    unsigned ports;
    std::string head;
    const char* format;
    bool rows;  // a row of the matrix a line
  };
  const Written written[] = {
      {"w1.s2p", 2, "# GHZ S RI R 50\n", "RI", false},
      // scikit-rf 0.15 reads no [Two-Port Data Order], which S11 and S22 need not.
      {"w2.s2p", 2,
       "[Version] 2.0\n# MHZ S MA R 75\n[Number of Ports] 2\n[Number of Frequencies] "
       "30\n[Network Data]\n",
       "MA", false},
      {"w3.s3p", 3, "# KHZ S DB R 50\n", "DB", true},
      {"w4.s4p", 4, "# HZ S RI R 50\n", "RI", true},
  };
  std::vector<std::pair<std::string, unsigned>> files;
  for (const Written& w : written) {
    std::string s = w.head;
    for (int f = 1; f <= 30; ++f) {
      s += std::to_string(f * 997);
      for (unsigned row = 0; row < w.ports; ++row)
        s += pairs(static_cast<int>(w.ports), w.format) + (w.rows ? "\n" : "");
      if (!w.rows) s += "\n";
    }
    if (w.head.starts_with("[Version]")) s += "[End]\n";
    dir_.write(w.name, s);
    files.push_back({(dir_.path() / w.name).string(), w.ports});
  }
  for (const char* pattern : {"*.s2p", "*.s3p", "*.s4p"}) {
    for (const std::string& file : scikit_rf_files(python_, pattern))
      files.push_back({file, static_cast<unsigned>(pattern[3] - '0')});
  }
  ASSERT_GE(files.size(), 40u);
  std::string manifest;
  std::size_t refused = 0;
  for (const auto& [file, ports] : files) {
    for (unsigned port = 1; port <= ports; ++port) {
      for (const char* z0 : {"-", "75"}) {
        SCOPED_TRACE(file + " --port " + std::to_string(port) + " --z0 " + z0);
        std::vector<std::string> options = {"--port", std::to_string(port)};
        if (std::string(z0) != "-") options.insert(options.end(), {"--z0", z0});
        ToolResult r;
        if (!convert(file, options, r)) {
          // Port impedances of 0 + jX ohms (HFSS's test_multiport), a
          // complex R in the option line (simple_touchstone).
          EXPECT_TRUE(r.err.find("without a positive real part") != std::string::npos ||
                      r.err.find("the option R wants a number, not '(50+50j)'") !=
                          std::string::npos)
              << r.err;
          ++refused;
          continue;
        }
        manifest +=
            file + "\t" + std::to_string(port) + "\t" + gam_ + "\t" + table_ + "\t" + z0 + "\n";
      }
    }
  }
  std::cout << refused << " readings refused\n";
  check("port", manifest);
}

// Every variant of to-s1p read back by scikit-rf: the same frequencies and
// magnitudes as singles, and the same S.
TEST_F(ScikitRf, EveryVariantOfToS1pReadsBack) {
  std::mt19937 random(23);
  std::string gam = "50\r\n";
  for (int i = 0; i < 300; ++i) {
    char line[128];
    std::snprintf(line, sizeof line, "%.9g,%.9g,%.9g\r\n",
                  std::uniform_real_distribution<double>(0.1, 6000)(random),
                  std::uniform_real_distribution<double>(0, 1)(random),
                  std::uniform_real_distribution<double>(-720, 720)(random));
    gam += line;
  }
  dir_.write("in.gam", gam);
  // The records as kelvor reads them: from-s1p of the plain variant.
  ASSERT_EQ(run_gamtool(dir_.path(), {"to-s1p", "-o", "plain.s1p", "in.gam"}).exit_code, 0);
  ASSERT_EQ(run_gamtool(dir_.path(), {"from-s1p", "-o", "RECORDS.GAM", "plain.s1p"}).exit_code, 0);
  std::string manifest;
  int n = 0;
  for (const char* format : {"MA", "DB", "RI"}) {
    for (const char* unit : {"HZ", "KHZ", "MHZ", "GHZ"}) {
      for (const char* version : {"1.1", "2.0"}) {
        const std::string name = "v" + std::to_string(n++) + ".s1p";
        const ToolResult r = run_gamtool(dir_.path(), {"to-s1p", "--format", format, "--unit", unit,
                                                       "--version", version, "-o", name, "in.gam"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        manifest += name + "\tRECORDS.GAM\n";
      }
    }
  }
  check("variants", manifest);
}

}  // namespace
}  // namespace gamtool::test
