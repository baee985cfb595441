// What the picture says in words, verbatim: the title, and the notes on
// kelvor's table, the fields that do not read, |G| beyond the rim, values
// cut off at the axis, the bands inside the circle and the markers, each in
// the singular or the plural as the count wants.
#include "gamtool/picture_notes.h"

#include <gtest/gtest.h>

#include <string>

#include "gamtool/digest_support.h"
#include "gamtool/export_text.h"

namespace gamtool {
namespace {

using test::digest_of;

// Collects the texts of the notes in the order `notes_of` gives them, which the comparisons below
// rely on. The empty name keeps a file name from heading each note. The default axis is so wide
// that ordinary values are not cut off, and a VSWR of 0 asks for no bands.
std::vector<std::string> texts(const SweepDigest& d, double vswr = 0,
                               Axis values = axis_for(-1e30, 1e30)) {
  std::vector<std::string> t;
  for (const PictureNote& n : notes_of(d, "", vswr, values)) t.push_back(n.text);
  return t;
}

TEST(PictureNotes, WhatKelvorsTableHolds) {
  const SweepDigest one = digest_of("50\r\n14.2,.3,45\r\n");
  // The name goes in already as picture text and comes out unchanged: \xCE\x98 is a theta in
  // UTF-8.
  EXPECT_EQ(title_of("caf\xCE\x98.GAM", one), "caf\xCE\x98.GAM: 1 record");
  EXPECT_EQ(count_of(1, "record", "records"), "1 record");
  // A count of 0 takes the plural.
  EXPECT_EQ(count_of(0, "record", "records"), "0 records");
  EXPECT_EQ(count_of(2, "record", "records"), "2 records");
  EXPECT_TRUE(texts(one).empty());

  // Records are numbered from 1, after the line of the reference impedance. 1E39 exceeds the
  // largest single, about 3.4E38, so that field overflows wherever it stands.
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> notes;
  } cases[] = {
      {"a magnitude that overflows",
       "50\r\n100,.5,30\r\n200,.6,40\r\n300,1E39,0\r\n400,.5,10\r\n500,.55,-20\r\n600,.4,-60\r\n"
       "700,.3,-90\r\n",
       {"kelvor's table stops at record 3: Overflow; the 4 records after it are not in kelvor's "
        "table, drawn pale",
        "1 record has a field that does not read: record 3, its magnitude (Overflow), not "
        "drawn"}},
      {"the open circuit, one record after it",
       "50\r\n100,.5,30\r\n300,1,0\r\n400,.5,10\r\n",
       {"kelvor's table stops at record 2 (300 MHz): Overflow; drawn as \xC3\x97; the record after "
        "it is not in kelvor's table, drawn pale"}},
      {"the last record cut short",
       "50\r\n100,.5,30\r\n200,.6\r\n",
       {"kelvor's table stops at record 2: Input past end of file, the record has 2 fields of 3"}},
      {"fields that do not read, after the stop",
       "50\r\n1E39,.5,30\r\n2,.5,1E40\r\n3,.5,0\r\n",
       {"kelvor's table stops at record 1: Overflow; drawn as \xC3\x97; the 2 records after it are "
        "not in kelvor's table, drawn pale",
        "2 records have a field that does not read: record 1, its frequency (Overflow), on the "
        "Smith chart only; record 2, its angle (Overflow), not drawn"}},
      {"no reference impedance",
       "1E39\r\n100,.5,30\r\n",
       {"no reference impedance: Overflow; kelvor's table has no line"}},
      {"one record beyond the rim",
       "50\r\n100,.5,30\r\n200,1.25,40\r\n",
       {"1 record has |\xCE\x93| > 1 (1.25 at 200 MHz): drawn on the rim of the chart"}},
      {"two records beyond the rim",
       "50\r\n100,1.5,30\r\n200,-1.75,40\r\n300,.5,0\r\n",
       {"2 records have |\xCE\x93| > 1 (up to 1.75 at 200 MHz): drawn on the rim of the chart"}},
  };
  // Whole lists are compared, so an extra, missing or reordered note fails as well as a changed
  // word.
  for (const auto& c : cases) EXPECT_EQ(texts(digest_of(c.bytes)), c.notes) << c.what;
}

TEST(PictureNotes, ValuesCutOffBandsAndMarkers) {
  // R of 100 and 150, X of 40 and 0, and one record near the open circuit.
  const SweepDigest d = digest_of("50\r\n100,.5,30\r\n200,.999999,.01\r\n300,.5,0\r\n",
                                  Panel::kResistanceReactance, {190, 1e4});
  // Record 3 has R = 50 * (1 + .5) / (1 - .5) = 150, exactly the top of this axis, and does not
  // count as beyond it. Record 2 has R near 3300 and X near 573000, so it alone is cut off, once
  // for each curve.
  const std::vector<std::string> notes = texts(d, 0, axis_for(0, 150));
  // Fatal on failure, since the checks below index all four notes.
  ASSERT_EQ(notes.size(), 4u);
  // Compared only up to the parenthesis, which leaves the computed value out of the check.
  EXPECT_EQ(notes[0].substr(0, notes[0].find('(')),
            "R of 1 record beyond the top of the axis, cut off there ");
  EXPECT_NE(notes[0].find(" at 200 MHz)"), std::string::npos);
  EXPECT_EQ(notes[1].substr(0, notes[1].find('(')),
            "X of 1 record beyond the top of the axis, cut off there ");
  // 190 is 10 from record 2 and 90 from record 1.
  EXPECT_EQ(notes[2].substr(0, notes[2].find(':')), "M1, nearest 190 MHz");
  EXPECT_NE(notes[2].find("record 2 at 200 MHz: R "), std::string::npos);
  // A marker far past the end of the sweep falls on the last record.
  EXPECT_EQ(notes[3].substr(0, notes[3].find("record 3")), "M2, nearest 10000 MHz: ");

  // Return loss: infinite for G = 0, cut off; the bands inside VSWR 2 (|G| <= 1/3), their edges
  // where the lines between records cross it.
  const SweepDigest rl =
      digest_of("50\r\n10,.5,0\r\n20,.1,0\r\n30,.5,0\r\n40,0,0\r\n50,0,0\r\n", Panel::kReturnLoss);
  // Between 10 and 20 MHz |G| falls from .5 to .1 and meets 1/3 at 10 + 10 * (.5 - .3333) / .4 =
  // 14.1667. The second band has no crossing after 33.3333, so it ends with the sweep at 50.
  EXPECT_EQ(texts(rl, 2, axis_for(0, 30)),
            (std::vector<std::string>{
                "return loss of 2 records beyond the top of the axis, cut off there (infinite "
                "where |\xCE\x93| = 0)",
                "VSWR \xE2\x89\xA4 2 (|\xCE\x93| \xE2\x89\xA4 0.3333) in 2 bands: 14.1667 to "
                "25.8333 MHz, 33.3333 to 50 MHz"}));
  const SweepDigest far = digest_of("50\r\n10,.5,0\r\n20,.6,0\r\n", Panel::kVswr);
  // The limit is (1.5 - 1) / (1.5 + 1) = .2, below both records. Their VSWRs, 3 and 4, fit the
  // axis, so no note of a cut-off joins this one.
  EXPECT_EQ(texts(far, 1.5, axis_for(0, 10)),
            (std::vector<std::string>{"VSWR \xE2\x89\xA4 1.5 (|\xCE\x93| \xE2\x89\xA4 0.2): "
                                      "nowhere in the sweep"}));
}

}  // namespace
}  // namespace gamtool
