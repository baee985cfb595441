// What the picture takes of a file, read by kelvor's reading: the records of
// kelvor's table and those after its stop, G where it was read (at the rim
// for G = 1, beyond it for |G| > 1), the fields that do not read, and the
// change from records kept to the grid and the bins.
#include "gamtool/sweep_digest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "errors/run_error.h"
#include "gamtool/digest_support.h"

namespace gamtool {
namespace {

using test::digest_of;
using test::numbers_of;

TEST(SweepDigest, RecordsAfterTheStopAreApart) {
  // Record 3's magnitude overflows: kelvor's table stops there; its G is unread, the four after it
  // are read and drawn apart.
  const SweepDigest over = digest_of(
      "50\r\n100,.5,30\r\n200,.6,40\r\n300,1E39,0\r\n400,.5,10\r\n500,.55,-20\r\n600,.4,-60\r\n"
      "700,.3,-90\r\n");
  EXPECT_EQ(over.stop().error, kelvor::kOverflow);
  EXPECT_EQ(over.stop().record, 3u);
  EXPECT_EQ(over.records(), 7u);
  EXPECT_EQ(over.placed(kInTable), 2u);
  EXPECT_EQ(over.placed(kApart), 4u);
  EXPECT_FALSE(over.stopper());
  ASSERT_EQ(over.unread_examples().size(), 1u);
  EXPECT_EQ(over.unread_examples()[0].number, 3u);
  EXPECT_EQ(over.unread_examples()[0].field, 1);
  EXPECT_EQ(numbers_of(over.in_order(kApart, Series::kResistance)),
            (std::vector<std::uint64_t>{4, 5, 6, 7}));

  // G = 1 at angle 0 stops the run at record 2: it is on the chart, at the rim, and so is the open
  // after it; neither has R and X.
  const SweepDigest open = digest_of("50\r\n300,.5,90\r\n100,1,0\r\n200,1,0\r\n150,.2,0\r\n");
  EXPECT_EQ(open.stop().record, 2u);
  ASSERT_TRUE(open.stopper());
  EXPECT_EQ(open.stopper()->number, 2u);
  EXPECT_EQ(open.stopper()->gamma_re, 1);
  EXPECT_EQ(open.stopper()->gamma_im, 0);
  EXPECT_FALSE(open.stopper()->converted);
  EXPECT_EQ(open.placed(), 4u);
  EXPECT_EQ(numbers_of(open.in_order(kApart, Series::kEnds)),
            (std::vector<std::uint64_t>{2, 4, 3}));
  EXPECT_EQ(numbers_of(open.in_order(kApart, Series::kResistance)),
            (std::vector<std::uint64_t>{4}));
  // G of a converted record from the single angle the computation works with, a little past 90
  // degrees.
  const DrawnRecord first = open.in_order(kInTable, Series::kEnds).at(0);
  EXPECT_LT(first.gamma_re, 0);
  EXPECT_EQ(first.r, 29.999984741210938f);

  // A record cut short ends the reading; kelvor's table ends before it.
  const SweepDigest cut = digest_of("50\r\n100,.5,30\r\n200,.6\r\n");
  EXPECT_EQ(cut.stop().error, kelvor::kInputPastEnd);
  EXPECT_EQ(cut.records(), 1u);
  ASSERT_TRUE(cut.incomplete());
  EXPECT_EQ(cut.incomplete()->fields_read, 2u);

  const SweepDigest none = digest_of("1E39\r\n100,.5,30\r\n");
  EXPECT_FALSE(none.has_reference());
  EXPECT_EQ(none.records(), 0u);
}

TEST(SweepDigest, BeyondTheRimLeastAndMarkers) {
  const SweepDigest d =
      digest_of("50\r\n100,.5,30\r\n200,-1.3,40\r\n300,1.8,-10\r\n400,.25,10\r\n500,.25,-20\r\n",
                Panel::kVswr, {240, 450, -5});
  EXPECT_EQ(d.beyond_rim(), 2u);
  EXPECT_EQ(d.largest().number, 3u);
  // A negative magnitude is the same |G| the other way round.
  const DrawnRecord r2 = d.in_order(kInTable, Series::kEnds).at(1);
  EXPECT_EQ(r2.size, 1.3f);
  EXPECT_LT(r2.gamma_re, 0);
  double re = r2.gamma_re, im = r2.gamma_im;
  on_chart(re, im);
  EXPECT_NEAR(std::hypot(re, im), 1, 1e-12);
  // The least |G| is the first of its equals; a marker goes to the nearest record, the earlier of
  // two as near.
  ASSERT_TRUE(d.least_size());
  EXPECT_EQ(d.least_size()->number, 4u);
  ASSERT_EQ(d.markers().size(), 3u);
  EXPECT_EQ(d.markers()[0].record->number, 2u);
  EXPECT_EQ(d.markers()[1].record->number, 4u);
  EXPECT_EQ(d.markers()[2].record->number, 1u);
  // VSWR of |G| >= 1 is infinite, counted beyond the values.
  EXPECT_EQ(d.values(0).finite(), 3u);
  EXPECT_EQ(d.values(0).infinite_above(), 2u);
  EXPECT_EQ(return_loss_db(0), HUGE_VAL);
  EXPECT_EQ(vswr_of(1), HUGE_VAL);
  EXPECT_DOUBLE_EQ(vswr_of(size_of_vswr(2)), 2);
}

TEST(SweepDigest, ManyRecordsGoToTheGridAndTheBins) {
  std::string bytes = "50\r\n";
  const std::size_t n = SweepDigest::kKeptRecords + 1;
  // A circle of |G| = 0.5, in an order that is not that of the frequencies.
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t k = i * 7919 % n;
    bytes += std::to_string(100 + k) + ",.5," + std::to_string(k * 360.0 / n) + "\r\n";
  }
  SweepDigest few = digest_of(bytes.substr(0, bytes.rfind("\r\n", bytes.size() - 3) + 2));
  EXPECT_FALSE(few.dense());
  EXPECT_EQ(few.kept().size(), SweepDigest::kKeptRecords);
  EXPECT_TRUE(few.grid(kInTable).empty());
  const SweepDigest many = digest_of(bytes);
  EXPECT_TRUE(many.dense());
  EXPECT_TRUE(many.kept().empty());
  std::size_t marked = 0;
  for (int row = 0; row < GammaGrid::kCells; ++row) {
    for (int column = 0; column < GammaGrid::kCells; ++column) {
      if (!many.grid(kInTable).marked(column, row)) continue;
      ++marked;
      // Every cell marked is on the circle of |G| = 0.5.
      const double re = (column + 0.5) * 2 / GammaGrid::kCells - 1;
      const double im = 1 - (row + 0.5) * 2 / GammaGrid::kCells;
      EXPECT_NEAR(std::hypot(re, im), 0.5, 0.003);
    }
  }
  EXPECT_GT(marked, n / 2);
  // In frequency order from the bins: the first and the last record of the sweep at its ends.
  const std::vector<DrawnRecord> ends = many.in_order(kInTable, Series::kEnds);
  EXPECT_EQ(ends.front().frequency, 100);
  EXPECT_EQ(ends.back().frequency, 100 + n - 1);
  EXPECT_TRUE(std::is_sorted(ends.begin(), ends.end(), before));
}

TEST(GammaGrid, WidenedIsADiscOfCellsAboutEachMark) {
  // Marks at the edges of the grid and of the words of its rows.
  const int marks[][2] = {{0, 0}, {63, 10}, {64, 10}, {127, 500}, {999, 999}, {500, 3}, {998, 0}};
  GammaGrid grid;
  for (const auto& m : marks) grid.mark_cell(m[0], m[1]);
  constexpr int kRadius = 3;
  const GammaGrid wide = grid.widened(kRadius);
  for (int row = 0; row < GammaGrid::kCells; ++row) {
    for (int column = 0; column < GammaGrid::kCells; ++column) {
      bool expected = false;
      for (const auto& m : marks) {
        const int dx = column - m[0], dy = row - m[1];
        if (std::abs(dy) <= kRadius &&
            std::abs(dx) <= static_cast<int>(std::sqrt(kRadius * kRadius - dy * dy)))
          expected = true;
      }
      ASSERT_EQ(wide.marked(column, row), expected) << column << "," << row;
    }
  }
  EXPECT_TRUE(GammaGrid{}.widened(kRadius).empty());
}

}  // namespace
}  // namespace gamtool
