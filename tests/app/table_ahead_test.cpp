// The table converted ahead by helper threads against the run's own loop, on
// real files in a start folder: the same table bytes, the same error and the
// same call, wherever the batch edges, a fault, the end of the input or a
// full disk fall.
#include "app/table_ahead.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

#include <random>

#include "app/conversion_run.h"
#include "app/program_end.h"
#include "app/record_step.h"
#include "app/run_sites.h"
#include "e2e/run_kelvor.h"
#include "e2e/small_disk.h"
#include "errors/float_env.h"
#include "errors/run_error.h"
#include "platform/files.h"
#include "textio/channels.h"
#include "textio/field_input.h"

namespace kelvor {
namespace {

struct Table {
  bool ahead = false;  // the helper threads made it
  int error = 0;
  std::uint16_t site = 0;
  std::string bytes;
};

class TableAhead : public testing::Test {
 protected:
  void SetUp() override { in_.emplace(dir_); }
  void TearDown() override {
    close_channels_quietly();
    in_.reset();
  }

  // The table of IN.GAM in the file out: the channels opened, the reference
  // impedance read, then convert(z0, t) makes the records; a run-time error
  // it raises is kept in t.
  template <class Convert>
  Table table_by(const std::string& out, Convert convert) {
    std::filesystem::remove(dir_.path() / out);
    Table t;
    open_channel("IN.GAM", 1, -1, kInputMode);
    open_channel(out, 2, -1, kOutputMode);
    try {
      float z0 = 0;
      read_number_field(1, z0);
      convert(z0, t);
    } catch (const FatalError& e) {
      t.error = e.number;
      t.site = error_state().site.offset;
      reset_floating_point();
    }
    close_channels_quietly();
    t.bytes = dir_.read(out);
    return t;
  }

  // The table of IN.GAM in the file out, by the run's loop (threads 0) or
  // converted ahead with the threads.
  Table make(const std::string& out, unsigned threads, std::uint64_t ahead_from_bytes = 0) {
    return table_by(out, [&](float z0, Table& t) {
      RunOptions options;
      options.threads = threads;
      options.read_ahead = true;
      options.ahead_from_bytes = ahead_from_bytes;
      // An error raised from within the call comes from the table made ahead:
      // declining raises nothing.
      t.ahead = threads > 0;
      if (t.ahead) t.ahead = convert_table_ahead(find_channel(1), find_channel(2), z0, options);
      if (!t.ahead) convert_records(z0);
    });
  }

  // The run's loop, then 2 and 4 threads: every table must be the same.
  void expect_same_ahead(const std::string& input, const std::string& what,
                         const std::string& out = "OUT") {
    dir_.write("IN.GAM", input);
    const Table alone = make(out, 0);
    for (unsigned threads : {2u, 4u}) {
      const Table t = make(out, threads);
      EXPECT_TRUE(t.ahead) << what << ", " << threads << " threads";
      EXPECT_EQ(t.error, alone.error) << what << ", " << threads << " threads";
      EXPECT_EQ(t.site, alone.site) << what << ", " << threads << " threads";
      EXPECT_TRUE(t.bytes == alone.bytes)
          << what << ", " << threads << " threads: tables of " << t.bytes.size() << " and "
          << alone.bytes.size() << " bytes differ";
    }
  }

  test::StartFolder dir_;
  std::optional<test::WorkingIn> in_;
};

std::string plain_records(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> digits(0, 99999);
  std::string s;
  for (int i = 0; i < n; ++i) {
    s += std::to_string(digits(rng) % 1000) + "." + std::to_string(digits(rng)) + ", 0." +
         std::to_string(digits(rng)) + ", -" + std::to_string(digits(rng) % 360) + "\r\n";
  }
  return s;
}

// Around the edges of the batches of 1024 records that the threads convert.
constexpr int kAtBatchEdges[] = {0, 1, 1023, 1024, 1025, 2047, 2048, 2049};

TEST_F(TableAhead, EveryRecordCountAroundTheBatchEdges) {
  for (int n : kAtBatchEdges) {
    expect_same_ahead("50\r\n" + plain_records(n, 1), std::to_string(n) + " records");
    const Table t = make("OUT", 2);
    EXPECT_EQ(t.error, 0);
    EXPECT_EQ(std::count(t.bytes.begin(), t.bytes.end(), '\n'), n) << n << " records";
  }
}

TEST_F(TableAhead, RecordsThatNeedTheFieldByFieldReading) {
  // A record over two lines, tabs, a field past the scan window, a zero byte,
  // an empty line, Unix line ends: each at a batch edge.
  using namespace std::string_literals;
  const std::string odd[] = {"1,0.5\r\n-45\r\n"s, "1\t,0.5 ,\t-45\r\n"s, "1,0.5,0\n"s,
                             "1,0.5,0\r\n\r\n\r\n\r\n"s, "12\0003,0.5,0\r\n"s};
  for (const std::string& piece : odd) {
    for (int at : {1023, 1024}) {
      expect_same_ahead("50\r\n" + plain_records(at, 2) + piece + plain_records(1500, 3) +
                            std::string(300, '7') + ",0.5,0\r\n",
                        piece + " after " + std::to_string(at));
    }
  }
}

TEST_F(TableAhead, FaultsAtAndAroundTheBatchEdges) {
  struct Fault {
    const char* record;
    int error;
    RunSite site;
  };
  const Fault faults[] = {
      {"2, 1, 0\r\n", kOverflow, kAtConversion},
      {"2, 1, 1E-21\r\n", kDivisionByZero, kAtConversion},
      {"3.4028236E38, 0.5, 0\r\n", kOverflow, kAtFrequency},
      {"1, 0.5, 1E39\r\n", kOverflow, kAtAngle},
      {"12.5%, 0.5, 0\r\n", kTypeMismatch, kAtFrequency},
  };
  for (const Fault& f : faults) {
    for (int at : kAtBatchEdges) {
      const std::string what = std::string(f.record) + " after " + std::to_string(at) + " records";
      expect_same_ahead("50\r\n" + plain_records(at, 4) + f.record + plain_records(1100, 5), what);
      const Table t = make("OUT", 3);
      EXPECT_EQ(t.error, f.error) << what;
      EXPECT_EQ(t.site, f.site) << what;
    }
  }
}

TEST_F(TableAhead, TheInputEndingInsideARecordOrAtABatchEdge) {
  struct End {
    const char* tail;
    int error;
    RunSite site;
  };
  const End ends[] = {
      {"", 0, kAtEndTest},  // the end at the edge itself
      {"1, 0.5", kInputPastEnd, kAtAngle},
      {"1", kInputPastEnd, kAtMagnitude},
      {"  ", kInputPastEnd, kAtFrequency},          // blanks after the last line end
      {"1E39, 0.5", kOverflow, kAtFrequency},       // a field read before the end faults first
      {"1, 0.5\r\n\x1A", kInputPastEnd, kAtAngle},  // the end-of-file byte ends the data
  };
  for (const End& e : ends) {
    for (int at : kAtBatchEdges) {
      const std::string what =
          std::string("tail \"").append(e.tail) + "\" after " + std::to_string(at) + " records";
      expect_same_ahead("50\r\n" + plain_records(at, 6) + e.tail, what);
      const Table t = make("OUT", 2);
      EXPECT_EQ(t.error, e.error) << what;
      if (e.error != 0) {
        EXPECT_EQ(t.site, e.site) << what;
      }
    }
  }
}

// The run's loop, which reads a record of short plain fields ahead of the
// conversion of the record before it, against the field-by-field reading of
// every record: the same table, error and call, wherever records of other
// shapes, faults and the end fall among short plain ones.
TEST_F(TableAhead, TheRunsLoopIsTheFieldByFieldReading) {
  using namespace std::string_literals;
  const std::string pieces[] = {
      "14.2, 0.5, 30\r\n"s,
      "-3.75,.25,-179.5\r\n"s,
      "1, 0.5, 0\r\n"s,
      "123456789, 0.5, 10\r\n"s,
      "1E3, 0.25, -45\r\n"s,
      "12, 0.000000001, 5\r\n"s,
      "1\t,0.5 ,\t-45\r\n"s,
      "1,0.5\r\n-45\r\n"s,
      "7 0.5 8\r\n"s,
      "2, 1, 0\r\n"s,
      "2, 1, 1E-21\r\n"s,
      "3.4028236E38, 0.5, 0\r\n"s,
      "12.5%, 0.5, 0\r\n"s,
      "1, 0.5, 1E39\r\n"s,
      "1, 0.5"s,
  };
  const auto by_fields = [&](const std::string& out) {
    return table_by(out, [](float z0, Table&) {
      for (;;) {
        at(kAtEndTest);
        if (at_end_of_file(1) != 0) break;
        float values[kRecordFields];
        for (unsigned k = 0; k < kRecordFields; ++k) {
          set_call_site(kRunRecordSites.fields[k]);
          read_number_field(1, values[k]);
        }
        convert_record(z0, values);
      }
    });
  };
  std::mt19937 rng(0x6c6f6f70);
  for (int round = 0; round < 60; ++round) {
    std::string input = "50\r\n";
    const int records = 1 + static_cast<int>(rng() % 200);
    for (int i = 0; i < records; ++i) {
      // Mostly short plain records, now and then a piece of another kind.
      input += rng() % 4 != 0 ? plain_records(1, static_cast<unsigned>(rng()))
                              : pieces[rng() % std::size(pieces)];
    }
    dir_.write("IN.GAM", input);
    const Table loop = make("OUT", 0);
    const Table fields = by_fields("OUT");
    EXPECT_EQ(loop.error, fields.error) << "round " << round;
    EXPECT_EQ(loop.site, fields.site) << "round " << round;
    EXPECT_TRUE(loop.bytes == fields.bytes)
        << "round " << round << ": tables of " << loop.bytes.size() << " and "
        << fields.bytes.size() << " bytes differ";
  }
}

class TableAheadOnAFullDisk : public TableAhead {
 protected:
  void SetUp() override {
    TableAhead::SetUp();
    disk_.emplace(dir_.path() / "DISK", "16k");
    if (const char* why = disk_->unavailable()) GTEST_SKIP() << why;
  }
  void TearDown() override {
    close_channels_quietly();
    disk_.reset();
    TableAhead::TearDown();
  }
  std::optional<test::SmallDisk> disk_;
};

TEST_F(TableAheadOnAFullDisk, DiskFullAndTheErrorsBeforeAndAfterIt) {
  // About 26 bytes a line: the 16 KiB are full near record 630.
  expect_same_ahead("50\r\n" + plain_records(3000, 7), "3000 records", "DISK\\OUT");
  EXPECT_EQ(make("DISK\\OUT", 2).error, kDiskFull);
  for (const char* error : {"2, 1, 0\r\n", "1, 0.5"}) {
    for (int at : {100, 1023, 1024, 2500}) {
      expect_same_ahead("50\r\n" + plain_records(at, 8) + error + plain_records(200, 9),
                        std::string(error) + " after " + std::to_string(at) + " records",
                        "DISK\\OUT");
    }
  }
}

// Where the threads would not gain, nothing is read or written.
TEST_F(TableAhead, DeclinesWhereTheThreadsCannotGain) {
  dir_.write("IN.GAM", "50\r\n" + plain_records(200, 10));
  struct Case {
    const char* out;
    unsigned threads;
    std::uint64_t ahead_from_bytes;
    const char* what;
  };
  const Case cases[] = {
      {"OUT", 1, 0, "one thread"},
      {"NUL", 2, 0, "a table on a character device"},
      {"OUT", 4, 64 * 1024, "an input too short"},
  };
  for (const Case& c : cases) {
    open_channel("IN.GAM", 1, -1, kInputMode);
    open_channel(c.out, 2, -1, kOutputMode);
    float z0 = 0;
    read_number_field(1, z0);
    const std::size_t position = find_channel(1).position();
    RunOptions options;
    options.threads = c.threads;
    options.read_ahead = true;
    options.ahead_from_bytes = c.ahead_from_bytes;
    EXPECT_FALSE(convert_table_ahead(find_channel(1), find_channel(2), z0, options)) << c.what;
    EXPECT_EQ(find_channel(1).position(), position) << c.what;
    EXPECT_FALSE(find_channel(1).reads_ahead()) << c.what;
    close_all_channels();
  }
  EXPECT_EQ(dir_.read("OUT"), "");
  // The default of the options: 201 records are far too few.
  EXPECT_FALSE(make("OUT", 4, RunOptions{}.ahead_from_bytes).ahead);
}

}  // namespace
}  // namespace kelvor
