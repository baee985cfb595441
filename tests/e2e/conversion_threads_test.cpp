// The table made with helper threads is the one made by the run alone, byte
// for byte, with the same messages and exit, whatever the input holds and
// wherever a fault, the end of the data or a full disk falls: before, at and
// after the edges of the batches of 1024 records the threads convert.
#include <gtest/gtest.h>

#include <random>

#include "e2e/run_kelvor.h"

namespace kelvor::test {
namespace {

const std::string kAnswers = "in\r\nout\r\n";

struct Outcome {
  RunResult run;
  std::string table;
};

Outcome run_with_threads(const StartFolder& dir, const std::string& threads,
                         long file_size_limit = -1) {
  std::filesystem::remove(dir.path() / "OUT");
  Outcome o;
  o.run = dir.run(kAnswers, {{"KELVOR_THREADS", threads}}, {}, file_size_limit);
  o.table = dir.read("OUT");
  return o;
}

// Runs the input alone and with 2, 3 and 8 threads; every run must agree.
void expect_same_with_threads(const std::string& input, const std::string& what,
                              long file_size_limit = -1) {
  StartFolder dir;
  dir.write("IN.GAM", input);
  const Outcome alone = run_with_threads(dir, "1", file_size_limit);
  for (const char* threads : {"2", "3", "8"}) {
    const Outcome o = run_with_threads(dir, threads, file_size_limit);
    EXPECT_EQ(o.run.out, alone.run.out) << what << ", " << threads << " threads";
    EXPECT_EQ(o.run.exit_code, alone.run.exit_code) << what << ", " << threads << " threads";
    EXPECT_EQ(o.run.signal, alone.run.signal) << what << ", " << threads << " threads";
    EXPECT_TRUE(o.table == alone.table)
        << what << ", " << threads << " threads: tables of " << o.table.size() << " and "
        << alone.table.size() << " bytes differ";
  }
}

std::string number(std::mt19937& rng) {
  std::uniform_int_distribution<int> digits(0, 99999), shape(0, 9);
  const int d = digits(rng);
  switch (shape(rng)) {
    case 0: return std::to_string(d);
    case 1: return "-" + std::to_string(d % 1000) + "." + std::to_string(d % 97);
    case 2: return "." + std::to_string(d);
    case 3: return std::to_string(d % 100) + "E-" + std::to_string(d % 30);
    default: return std::to_string(d % 1000) + "." + std::to_string(d);
  }
}

std::string magnitude(std::mt19937& rng) {
  return "0." + std::to_string(std::uniform_int_distribution<int>(0, 999999)(rng));
}

std::string plain_record(std::mt19937& rng) {
  return number(rng) + ", " + magnitude(rng) + ", " + number(rng) + "\r\n";
}

std::string plain_records(std::mt19937& rng, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += plain_record(rng);
  return s;
}

TEST(ConversionThreads, PlainRecordsAcrossManyBatches) {
  std::mt19937 rng(1);
  const std::string input = "50\r\n" + plain_records(rng, 5000);
  expect_same_with_threads(input, "5000 plain records");
  StartFolder dir;
  dir.write("IN.GAM", input);
  const Outcome o = run_with_threads(dir, "3");
  EXPECT_EQ(o.run.exit_code, 0);
  EXPECT_EQ(std::count(o.table.begin(), o.table.end(), '\n'), 5002);
}

TEST(ConversionThreads, FaultsAtAndAroundTheBatchEdges) {
  const char* const faults[] = {
      "2, 1, 0\r\n",               // Overflow in the conversion
      "2, 1, 1E-21\r\n",           // Division by zero
      "2, 0.5, 123041701888\r\n",  // Illegal function call
      "3.4028236E38, 0.5, 0\r\n",  // Overflow in the frequency field
      "12.5%, 0.5, 0\r\n",         // Type mismatch
      "1, 0.5, 1E39\r\n",          // Overflow in the angle field
  };
  std::mt19937 rng(2);
  for (const char* fault : faults) {
    for (int at : {0, 1, 1023, 1024, 1025, 2047, 2048, 3100}) {
      const std::string input =
          "50\r\n" + plain_records(rng, at) + fault + plain_records(rng, 1500);
      expect_same_with_threads(input,
                               std::string(fault) + " after " + std::to_string(at) + " records");
    }
  }
}

TEST(ConversionThreads, TheDataEndingInsideARecord) {
  const char* const tails[] = {
      "1, 0.5",          // Input past end of file at the angle
      "1",               // ... at the magnitude
      "1E39, 0.5",       // the frequency read before the end overflows first
      "1, 1E39",         // so does the magnitude
      "1, 0.5\r\n\x1A",  // the end-of-file byte ends the data
      "1, 0.5, 0",       // a last record without a line end is whole
  };
  std::mt19937 rng(3);
  for (const char* tail : tails) {
    for (int at : {0, 1023, 1024, 2500}) {
      const std::string input = "50\r\n" + plain_records(rng, at) + tail;
      expect_same_with_threads(input,
                               std::string(tail) + " after " + std::to_string(at) + " records");
    }
  }
}

// Records in every shape the field reader knows, mixed into plain ones.
std::string odd_piece(std::mt19937& rng) {
  switch (std::uniform_int_distribution<int>(0, 11)(rng)) {
    case 0:
      return number(rng) + "," + magnitude(rng) + "\r\n" + number(rng) +
             "\r\n";  // a record over two lines
    case 1:
      return number(rng) + "," + magnitude(rng) + "," + number(rng) + "\n";  // a Unix line end
    case 2: return number(rng) + "\t," + magnitude(rng) + " ,\t" + number(rng) + "\r\n";   // tabs
    case 3: return number(rng) + "   " + magnitude(rng) + "  " + number(rng) + "   \r\n";  // blanks
    case 4: return ",," + number(rng) + "\r\n";                 // empty fields
    case 5: return std::string(300, '1') + ",0.5,0\r\n";        // a field past the window
    case 6: return "1" + std::string(1, '\0') + "2,0.5,0\r\n";  // a zero byte
    case 7: return "\r\n";                                      // an empty line
    case 8:
      return number(rng) + "," + magnitude(rng) + "," + number(rng) + "," + number(rng) +
             "\r\n";  // 4 fields
    case 9: return "&H1F, .5, &O17\r\n";
    case 10: return "1.5D2! 0.5# -45\r\n";
    default: return number(rng) + ", " + magnitude(rng) + ", " + number(rng) + "\r\r\n";
  }
}

TEST(ConversionThreads, IrregularRecordsAnywhere) {
  for (unsigned seed = 10; seed < 30; ++seed) {
    std::mt19937 rng(seed);
    std::string input = "50\r\n";
    const int pieces = std::uniform_int_distribution<int>(1, 12)(rng);
    for (int p = 0; p < pieces; ++p) {
      input += plain_records(rng, std::uniform_int_distribution<int>(0, 900)(rng));
      input += odd_piece(rng);
    }
    input += plain_records(rng, std::uniform_int_distribution<int>(0, 1200)(rng));
    expect_same_with_threads(input, "seed " + std::to_string(seed));
  }
}

TEST(ConversionThreads, AFullDiskStopsTheTableAtTheSameByte) {
  std::mt19937 rng(4);
  const std::string input = "50\r\n" + plain_records(rng, 6000);
  for (long limit : {0L, 511L, 512L, 4096L, 70000L, 100001L}) {
    expect_same_with_threads(input, "file size limit " + std::to_string(limit), limit);
  }
}

TEST(ConversionThreads, AFullDiskAndALaterOrEarlierErrorComeInTheirOrder) {
  // About 25 bytes a line: the disk is full from about record 160 (4096 bytes) or 2800 (70000).
  const char* const errors[] = {"2, 1, 0\r\n", "1, 0.5"};
  std::mt19937 rng(6);
  for (const char* error : errors) {
    for (int at : {50, 200, 1100, 2600, 3000}) {
      const std::string input = "50\r\n" + plain_records(rng, at) + error + plain_records(rng, 100);
      for (long limit : {4096L, 70000L}) {
        expect_same_with_threads(input,
                                 std::string(error) + " after " + std::to_string(at) +
                                     " records, limit " + std::to_string(limit),
                                 limit);
      }
    }
  }
}

}  // namespace
}  // namespace kelvor::test
