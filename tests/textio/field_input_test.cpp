// Input files as bytes, read by the real program: which records come out, and
// where the reading stops with "Input past end of file".
#include <gtest/gtest.h>

#include <vector>

#include "app/reflection.h"
#include "e2e/run_kelvor.h"
#include "errors/x87_arithmetic.h"
#include "textio/number_format.h"

namespace kelvor::test {
namespace {

struct Record {
  float f, m, a;
};

std::string data_line(float z0, Record rec) {
  float angle = rec.a;
  Impedance z = convert_reflection_with<X87Arithmetic>(z0, rec.m, angle);
  auto text = [](float v) {
    std::string t(format_single(v).view());
    return t[0] == ' ' ? t.substr(1) : t;
  };
  return text(rec.f) + "," + text(z.r) + "," + text(z.x) + "\r\n";
}

struct Case {
  const char* what;
  std::string bytes;
  float z0;
  std::vector<Record> records;
  bool past_end;  // the reading ends with error 62
};

TEST(FieldInput, InputFilesAndTheRecordsReadFromThem) {
  const Case cases[] = {
      {"blanks, commas and CR LF", "50\r\n14.2 0.5 30\r\n14.3,0.6,-45\r\n", 50, {{14.2f, .5f, 30}, {14.3f, .6f, -45}}, false},
      {"no line end at the end", "50\r\n14.2 0.5 30", 50, {{14.2f, .5f, 30}}, false},
      {"end-of-file byte", "50\r\n14.2 0.5 30\r\n\x1a", 50, {{14.2f, .5f, 30}}, false},
      {"nothing after the end-of-file byte", "50\r\n14.2 0.5 30\r\n\x1a" "14.3 0.6 -45\r\n", 50, {{14.2f, .5f, 30}}, false},
      {"zero bytes ignored", std::string("5\0" "0\r\n1\0" "4.2 0.5 30\r\n", 19), 50, {{14.2f, .5f, 30}}, false},
      {"LF CR line ends", "50\n\r14.2 0.5 30\n\r", 5014.2f, {}, true},
      {"one empty line after the last record", "50\r\n14.2 0.5 30\r\n\r\n", 50, {{14.2f, .5f, 30}}, true},
      {"three empty lines make a record", "50\r\n14.2 0.5 30\r\n\r\n\r\n\r\n", 50, {{14.2f, .5f, 30}, {0, 0, 0}}, false},
      {"blanks after the last field", "50\r\n14.2 0.5 30   ", 50, {{14.2f, .5f, 30}}, false},
      {"blanks after the last line end", "50\r\n14.2 0.5 30\r\n   ", 50, {{14.2f, .5f, 30}}, true},
      {"empty file", "", 0, {}, true},
      {"blanks around commas", "50 , 14.2 ,0.5,  30  \r\n", 50, {{14.2f, .5f, 30}}, false},
      {"two commas enclose an empty field", "50,,14.2,0.5\r\n", 50, {{0, 14.2f, .5f}}, false},
      {"a second CR is an empty field", "50\r\r\n14.2 0.5 30\r\n", 50, {{0, 14.2f, .5f}}, true},
      {"line feeds only", "50\n14.2 0.5 30\n14.3 0.6 -45\n", 5014.2f, {{.5f, 3014.3f, .6f}}, true},
      {"tabs do not separate", "50\r\n14.2\t0.5\t30\r\n", 50, {}, true},
      {"a quote is an ordinary character", "\"50\"\r\n", 0, {}, false},
      {"a field without a number", "50\r\n14.2 abc 30\r\n", 50, {{14.2f, 0, 30}}, false},
      {"a block boundary inside a field", std::string(509, ' ') + "50\r\n14.2 0.5 30\r\n", 50, {{14.2f, .5f, 30}}, false},
  };
  StartFolder dir;
  for (const Case& c : cases) {
    dir.write("IN.GAM", c.bytes);
    RunResult r = dir.run("in\r\nout\r\n");
    std::string table = kHeading;
    for (const Record& rec : c.records) table += data_line(c.z0, rec);
    EXPECT_EQ(dir.read("OUT"), table) << c.what;
    EXPECT_EQ(r.exit_code, c.past_end ? 255 : 0) << c.what;
    EXPECT_EQ(r.out.find(report("Input past end of file")) != std::string::npos, c.past_end) << c.what;
  }
}

TEST(FieldInput, TheReferenceImpedanceFromLineFeedsJoinsTheLines) {
  // 5014.2 as the reference impedance shows in R of a magnitude-0 record.
  StartFolder dir;
  dir.write("IN.GAM", "50\n14.2\r\n1,0,0\r\n");
  dir.run("in\r\nout\r\n");
  EXPECT_EQ(dir.read("OUT"), kHeading + "1,5014.2,0\r\n");
}

TEST(FieldInput, AnyBytesGiveRecordsOrAnError) {
  StartFolder dir;
  std::string bytes;
  std::uint32_t seed = 12345;
  for (int i = 0; i < 200000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    bytes += static_cast<char>(seed >> 24);
  }
  dir.write("IN.GAM", bytes);
  RunResult r = dir.run("in\r\nout\r\n");
  EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 255);
  EXPECT_EQ(r.signal, 0);
  // A very long field: only its start counts.
  dir.write("IN.GAM", "50\r\n" + std::string(3000000, '1') + " 0 0\r\n");
  r = dir.run("in\r\nout\r\n");
  EXPECT_NE(r.out.find(report("Overflow")), std::string::npos);
  dir.write("IN.GAM", "50\r\n1" + std::string(3000000, '0') + "E-2999999 0 0\r\n");
  r = dir.run("in\r\nout\r\n");
  EXPECT_EQ(r.exit_code, 255);  // the exponent lies beyond the 255 characters that are looked at
}

}  // namespace
}  // namespace kelvor::test
