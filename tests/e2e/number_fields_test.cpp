// Field texts of the input file read by the real program: the single each
// one gives shows in the data line as the frequency's number text.
#include <gtest/gtest.h>

#include <bit>

#include "e2e/run_kelvor.h"
#include "textio/number_format.h"

namespace kelvor::test {
namespace {

// One field text and its expected outcome: either the exact bit pattern of the single it becomes,
// or the message that ends the run. When error is set, bits is not looked at.
struct Case {
  std::string field;
  std::uint32_t bits;
  const char* error = nullptr;
};

// Builds the expected text from bits, so no decimal literal is rounded on the way. A leading space
// is dropped because the frequency starts its line in the table; a minus sign stays, as in "-45".
std::string frequency_text(std::uint32_t bits) {
  std::string t(format_single(std::bit_cast<float>(bits)).view());
  return t[0] == ' ' ? t.substr(1) : t;
}

TEST(NumberFields, EveryTextGivesItsSingle) {
  // Near-identical texts mark the boundaries: &HFFFF wraps to -1, but &HFFFF& gives 65535 and
  // &H10000 gives 65536. A tab or a lone line feed does not end a field, so "50\n14.2" reads as
  // 5014.2.
  const Case cases[] = {
      {"50", 0x42480000},
      {"14.2", 0x41633333},
      {"-45", 0xC2340000},
      {".5", 0x3F000000},
      {"5.", 0x40A00000},
      {"0.05", 0x3D4CCCCD},
      {"123.456", 0x42F6E979},
      {"1E3", 0x447A0000},
      {"1e-3", 0x3A83126F},
      {"1.5D2", 0x43160000},
      {"2.5E+01", 0x41C80000},
      {"-0", 0},
      {"-", 0},
      {"", 0},
      {"abc", 0},
      {"12abc", 0x41400000},
      {"1.2.3", 0x3F99999A},
      {"+7", 0x40E00000},
      {"3.14159265358979", 0x40490FDB},
      {"13.344383716583252", 0x41558298},
      {"16777217", 0x4B800000},
      {"9999999999999999999999", 0x64078678},
      {"0.1000000000000000000009", 0x3DCCCCCD},
      {"3.4028235E38", 0x7F7FFFFF},
      {"3.4028236E38", 0, "Overflow"},
      {"1E309", 0, "Overflow"},
      {"1E-45", 0x00000001},
      {"1E-46", 0},
      {"-1E-50", 0x80000000},
      {"12%", 0x41400000},
      {"-32768%", 0xC7000000},
      {"32768%", 0, "Type mismatch"},
      {"12.0%", 0, "Type mismatch"},
      {"12&", 0x41400000},
      {"1.5&", 0, "Type mismatch"},
      {"1.5!", 0x3FC00000},
      {"1.5@", 0x3FC00000},
      {"1E3@", 0, "Type mismatch"},
      {"&H10", 0x41800000},
      {"&HFFFF", 0xBF800000},
      {"&H10000", 0x47800000},
      {"&HFFFF&", 0x477FFF00},
      {"&O17", 0x41700000},
      {"&17", 0x41700000},
      {"&H-1", 0xBF800000},
      {"&H", 0},
      {"1.5E", 0x3FC00000},
      {"E5", 0},
      {"4\t5", 0x42340000},
      {"50\n14.2", 0x459CB19A},
  };
  StartFolder dir;
  for (const Case& c : cases) {
    // Only the frequency varies: a magnitude of 0 makes the impedance equal the 50 of the first
    // line, hence the fixed ",50,0" expected below.
    dir.write("IN.GAM", "50\r\n" + c.field + ",0,0\r\n");
    RunResult r = dir.run("in\r\nout\r\n");
    if (c.error != nullptr) {
      // The report is searched for, not compared whole, since an address follows it. The heading
      // is already in the table by then, but no data line is.
      EXPECT_NE(r.out.find(report(c.error)), std::string::npos) << c.field;
      EXPECT_EQ(dir.read("OUT"), kHeading) << c.field;
    } else {
      EXPECT_EQ(dir.read("OUT"), kHeading + frequency_text(c.bits) + ",50,0\r\n") << c.field;
    }
  }
}

}  // namespace
}  // namespace kelvor::test
