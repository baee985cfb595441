// from-s1p and to-s1p as their users run them: the real binary in a folder
// of its own, the .GAM files it writes read by the real kelvor.
#include <gtest/gtest.h>

#include "e2e/run_kelvor.h"
#include "gamtool/support.h"

namespace gamtool::test {
namespace {

// Readings that were wrong or silent, each with what from-s1p must do now:
// the .GAM file it writes, or its refusal with the line and no output; and
// the warnings about what kelvor will make of what it writes.
TEST(FromS1p, FaultsOfReadingAndWriting) {
  struct Case {
    const char* what;
    std::string name;
    std::string file;
    std::vector<std::string> options;
    int exit_code;
    std::string gam;  // the .GAM file written, or empty for none
    std::string err;  // standard error, or a part of it after "~"
    std::string output = "OUT.GAM";
  };
  const std::string two_port_line = "1 0.1 0 0.2 0 0.3 0 0.4 0\n";
  const Case cases[] = {
      {"CR alone ends a line",
       "m.s1p",
       "! old Mac\r# GHz S MA R 50\r1 0.5 30\r2 0.6 -45\r",
       {},
       0,
       "50\r\n1000,0.5,30\r\n2000,0.6,-45\r\n",
       ""},
      {"CR alone, no comment first",
       "m.s1p",
       "# GHz S MA R 50\r1 0.5 30\r2 0.6 -45\r",
       {},
       0,
       "50\r\n1000,0.5,30\r\n2000,0.6,-45\r\n",
       ""},
      {"a byte order mark",
       "b.s1p",
       "\xEF\xBB\xBF# MHz S MA R 50\r\n14.2 0.5 30\r\n",
       {},
       0,
       "50\r\n14.2,0.5,30\r\n",
       ""},
      {"an empty file",
       "e.s1p",
       "",
       {},
       1,
       "",
       "gamtool: e.s1p:1: no data: the file holds no point\n"},
      {"comments only",
       "c.s1p",
       "! one\n! two\n",
       {},
       1,
       "",
       "gamtool: c.s1p:2: no data: the file holds no point\n"},
      {"an option line after data",
       "late.s1p",
       "1 0.5 30\n# MHz S RI R 75\n2 0.6 -45\n",
       {},
       1,
       "",
       "gamtool: late.s1p:2: an option line after the data of line 1: it must come before the "
       "data\n"},
      {"a second option line",
       "two.s1p",
       "# MHZ S MA R 50\n# GHZ S DB R 75\n1 0.5 0\n",
       {},
       1,
       "",
       "~a second option line (the first is line 1)"},
      {"a 4-port file",
       "x.s4p",
       "# GHZ S MA R 50\n" + two_port_line +
           "0.1 0 0.2 0 0.3 0 0.4 0\n0.1 0 0.2 0 0.3 0 0.4 0\n"
           "0.1 0 0.2 0 0.3 0 0.4 0\n",
       {},
       1,
       "",
       "gamtool: x.s4p:2: a 4-port file: from-s1p takes the reflection at one of its ports, "
       "--port 1 to --port 4\n"},
      {"a 3-port file",
       "tee.s3p",
       "# GHZ S MA R 50\n1 0.1 0 0.2 0 0.3 0\n",
       {},
       1,
       "",
       "~a 3-port file: from-s1p takes the reflection at one of its ports, --port 1 to --port 3"},
      {"[Reference] on the next line",
       "r.ts",
       "[Version] 2.0\n# MHz S MA R 50\n[Number of Ports] 1\n[Reference]\n75\n[Number of "
       "Frequencies] 1\n[Network Data]\n10 0.5 0\n[End]\n",
       {},
       0,
       "75\r\n10,0.5,0\r\n",
       ""},
      // Bytes of the file in a message are escaped.
      {"an escape sequence",
       "esc.s1p",
       "# MHZ S MA\n1 0.5 \x1B[2J\x1B]0;x\x07\n",
       {},
       1,
       "",
       "gamtool: esc.s1p:2: malformed number '\\x1B[2J\\x1B]0;x\\x07'\n"},
      {"a zero byte",
       "nul.s1p",
       std::string("# MHZ S MA\n1 0.5 3\0x\n", 21),
       {},
       1,
       "",
       "gamtool: nul.s1p:2: malformed number '3\\x00x'\n"},
      // What kelvor will make of the file: said, and the file written all the same.
      {"a name kelvor cannot open",
       "ring slot measured.s1p",
       "# MHZ S MA\n1 0.5 0\n",
       {},
       0,
       "50\r\n1,0.5,0\r\n",
       "gamtool: ring slot measured.GAM: warning: kelvor cannot open a file of this name: kelvor's "
       "file names have at most 8 characters before .GAM, no blank at either end, and no control "
       "character or \" * + , : ; < = > ? [ \\ ] |\n",
       "ring slot measured.GAM"},
      {"a comma in the name",
       "ro,1.s1p",
       "# MHZ S MA\n1 0.5 0\n",
       {},
       0,
       "50\r\n1,0.5,0\r\n",
       "~gamtool: ro,1.GAM: warning: kelvor cannot open a file of this name",
       "ro,1.GAM"},
      {"-o writes what was asked",
       "a.s1p",
       "# MHZ S MA\n1 0.5 0\n",
       {"-o", "sweep 2027.gam"},
       0,
       "50\r\n1,0.5,0\r\n",
       "~gamtool: sweep 2027.gam: warning: kelvor cannot open",
       "sweep 2027.gam"},
      {"an open circuit",
       "open.s1p",
       "# GHZ S RI R 50\n500 1 0\n500.625 1 0\n",
       {},
       0,
       "50\r\n5e+05,1,0\r\n500625,1,0\r\n",
       "gamtool: open.GAM: warning: kelvor's run stops at record 1 (5e+05 MHz): Overflow (|G| = 1 "
       "at angle 0); its table holds no record\n",
       "open.GAM"},
      {"frequencies that become one single",
       "hz.s1p",
       "# HZ S MA\n100000000 0.5 0\n100000001 0.5 0\n100000002 0.5 0\n",
       {},
       0,
       "50\r\n100,0.5,0\r\n100,0.5,0\r\n100,0.5,0\r\n",
       "gamtool: hz.GAM: warning: records 1 and 2 both have the frequency 100 MHz in kelvor's "
       "singles, 100 and 100.000001 MHz in the file; 2 records have the single frequency of the "
       "record before them so\n",
       "hz.GAM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartFolder dir;
    dir.write(c.name, c.file);
    std::vector<std::string> args = {"from-s1p"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    if (c.options.empty() && c.output == "OUT.GAM") args.insert(args.end(), {"-o", "OUT.GAM"});
    args.push_back(c.name);
    const ToolResult r = run_gamtool(dir.path(), args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    if (c.err.starts_with("~"))
      EXPECT_NE(r.err.find(c.err.substr(1)), std::string::npos) << r.err;
    else
      EXPECT_EQ(r.err, c.err);
    if (c.gam.empty()) {
      EXPECT_FALSE(dir.exists(c.output));
      EXPECT_EQ(dir.entries().size(), 1u) << "only the input";
    } else {
      EXPECT_EQ(shown(dir.read(c.output)), shown(c.gam));
    }
  }
}

// A refused file leaves an older output as it was.
TEST(FromS1p, ARefusalReplacesNothing) {
  StartFolder dir;
  dir.write("OLD.GAM", "50\r\n1,0.5,0\r\n");
  dir.write("bad.s1p", "# MHZ S MA\n1 0.5 0\n2 0.5 x\n");
  const ToolResult r = run_gamtool(dir.path(), {"from-s1p", "-o", "OLD.GAM", "bad.s1p"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(dir.read("OLD.GAM"), "50\r\n1,0.5,0\r\n");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"OLD.GAM", "bad.s1p"}));
}

// --port and --z0 through to kelvor's table: a two-port file whose port 2
// is 200 ohms in a 50-ohm system (S22 = 0.6), read at port 2 and referred
// to 200 ohms, is matched; the port impedances of an HFSS file are said.
TEST(FromS1p, PortReferenceAndPortImpedances) {
  StartFolder dir;
  dir.write("t.s2p", "# MHZ S RI R 50\n100 0 0 1 0 1 0 0.6 0\n");
  ToolResult r = run_gamtool(dir.path(), {"from-s1p", "--port", "2", "--z0", "200", "t.s2p"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir.read("t.GAM"), "200\r\n100,0,0\r\n");
  const KelvorTable table = kelvor_table(dir.read("t.GAM"));
  EXPECT_EQ(table.table, "\"Freq MHz\",\"R ohms\",\"X ohms\"\r\n\r\n100,200,0\r\n");
  r = run_gamtool(dir.path(), {"from-s1p", "t.s2p"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "gamtool: t.s2p:2: a two-port file: from-s1p takes the reflection at one of its ports, "
            "--port 1 or --port 2\n");
  dir.write("h.s1p",
            "!Data is not renormalized\n# GHZ S MA\n1 0 0\n! Port Impedance 100 0\n2 0 0\n! Port "
            "Impedance 25 0\n");
  r = run_gamtool(dir.path(), {"from-s1p", "h.s1p"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err,
            "gamtool: h.s1p: S renormalised from the port impedance of each point (25 to 100 "
            "ohms) to 50 ohms\n");
  // 1/3 at 0 and 180 degrees: 100 and 25 ohms.
  EXPECT_EQ(dir.read("h.GAM"), "50\r\n1000,0.33333334,0\r\n2000,0.33333334,180\r\n");
  // An imaginary port impedance defines no S: refused, never 50 ohms.
  dir.write("i.s1p", "# GHZ S MA\n1 0.001 180\n! Port Impedance 0 29.25\n");
  r = run_gamtool(dir.path(), {"from-s1p", "i.s1p"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("gamtool: i.s1p:2: a port impedance of 0 + j29.25 ohms: without a "
                       "positive real part it defines no S"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(dir.exists("i.GAM"));
}

TEST(FromS1p, UsageErrors) {
  StartFolder dir;
  dir.write("a.s1p", "# MHZ S MA\n1 0.5 0\n");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"from-s1p", "--port", "0", "a.s1p"},
           {"from-s1p", "--port", "x", "a.s1p"},
           {"from-s1p", "--z0", "0", "a.s1p"},
           {"from-s1p", "--z0", "-50", "a.s1p"},
           {"from-s1p", "--z0", "1e39", "a.s1p"},
           {"from-s1p", "--z0", "fifty", "a.s1p"},
           {"to-s1p", "--format", "XY", "a.gam"},
           {"to-s1p", "--unit", "THZ", "a.gam"},
           {"to-s1p", "--version", "1.0", "a.gam"},
           {"to-s1p", "--version", "2.0", "-"},
       }) {
    const ToolResult r = run_gamtool(dir.path(), args);
    EXPECT_EQ(r.exit_code, 2) << args[1] << " " << args[2] << ": " << r.err;
    EXPECT_NE(r.err.find("Try 'gamtool " + args[0] + " --help'"), std::string::npos) << r.err;
  }
}

// to-s1p's options: each variant read back by from-s1p gives the very
// records of the .GAM file (the angle of RI in (-180, 180]); the name of the
// source in the comment line is UTF-8 on one line, whatever its bytes.
TEST(ToS1p, VariantsAndTheSourceName) {
  StartFolder dir;
  const std::string gam = "50\r\n14.2,0.5,30\r\n14.25,0.05,170\r\n14.3,0.61,-98.4\r\n";
  const std::string name = "caf\xE9\nx.GAM";
  dir.write(name, gam);
  for (const char* format : {"MA", "DB", "RI"}) {
    for (const char* unit : {"HZ", "KHZ", "MHZ", "GHZ"}) {
      for (const char* version : {"1.1", "2.0"}) {
        SCOPED_TRACE(std::string(format) + " " + unit + " " + version);
        ToolResult r = run_gamtool(dir.path(), {"to-s1p", "--format", format, "--unit", unit,
                                                "--version", version, "-o", "v.s1p", name});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::string s1p = dir.read("v.s1p");
        EXPECT_EQ(s1p.substr(0, s1p.find('\n') + 1),
                  "! gamtool to-s1p from caf\xEF\xBF\xBD\xEF\xBF\xBDx.GAM\n");
        EXPECT_NE(s1p.find(std::string("# ") + unit + " S " + format + " R 50\n"),
                  std::string::npos);
        r = run_gamtool(dir.path(), {"from-s1p", "-o", "BACK.GAM", "v.s1p"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(dir.read("BACK.GAM"), gam);
      }
    }
  }
}

}  // namespace
}  // namespace gamtool::test
