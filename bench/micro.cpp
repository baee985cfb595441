// Micro-benchmarks of the per-record work: number text, text to number, the field reader, the
// computation under both arithmetic kinds, the table line, and the whole record loop with its count
// of heap allocations.
//
// The file benchmarks run in a fresh temporary folder, which becomes the program's drive C:, and go
// through the channels as the conversion run does (512-byte reads and writes included).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "app/reflection.h"
#include "arith/soft_arithmetic.h"
#include "arith/x87_arithmetic.h"
#include "errors/float_env.h"
#include "platform/files.h"
#include "textio/channels.h"
#include "textio/field_input.h"
#include "textio/number_format.h"
#include "textio/number_scan.h"
#include "textio/print.h"

// Every allocation through operator new is counted, so that the record loop can show that it makes
// none. new and delete are replaced as a pair (a sanitizer checks that they match); release is kept
// out of line so that the compiler does not pair a free it can see with an operator new.
namespace {
std::uint64_t g_allocations = 0;
[[gnu::noinline]] void release(void* p) noexcept { std::free(p); }
}  // namespace

void* operator new(std::size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++g_allocations;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return ::operator new(size, tag);
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace {

using namespace kelvor;

// Inputs per set: small enough for the L1 cache with the code, and a power of two, so that stepping
// through a set costs an AND rather than a division.
constexpr std::size_t kSetSize = 4096;
static_assert((kSetSize & (kSetSize - 1)) == 0);
constexpr std::size_t next_in_set(std::size_t i) { return (i + 1) & (kSetSize - 1); }
constexpr std::size_t kFileRecords = 200000;

// splitmix64, seeded the same in every run.
struct Random {
  std::uint64_t state = 0x6D6963726Fu;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
  int between(int lo, int hi) {
    return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
  }
};

// A value as a measurement file holds it: 2 to 6 significant digits, never in the exponent form.
std::string measured_text(double value, Random& random) {
  int whole_digits = 0;
  for (double v = std::fabs(value); v >= 1; v /= 10) ++whole_digits;
  const int decimals = std::max(0, random.between(2, 6) - whole_digits);
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

struct Record {
  std::string frequency, magnitude, angle;
};

std::vector<Record> make_records(std::size_t count) {
  Random random;
  std::vector<Record> records;
  records.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    records.push_back({measured_text(1 + random.unit() * 999, random),
                       measured_text(0.1 + random.unit() * 0.899, random),
                       measured_text((random.unit() * 2 - 1) * 179, random)});
  }
  return records;
}

std::string gam_text(const std::vector<Record>& records) {
  std::string text = "50\r\n";
  for (const Record& r : records)
    text += r.frequency + ", " + r.magnitude + ", " + r.angle + "\r\n";
  return text;
}

float to_single(const std::string& text) { return std::strtof(text.c_str(), nullptr); }

// --- number text
// ---------------------------------------------------------------------------------------

void format_set(benchmark::State& state, const std::vector<float>& values) {
  std::size_t i = 0;
  for (auto _ : state) {
    NumberText t = format_single(values[i]);
    benchmark::DoNotOptimize(t);
    i = next_in_set(i);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// The data line of three numbers of a table, as the run formats it into the output buffer.
void number_line_set(benchmark::State& state, const std::vector<float>& values) {
  char line[kNumberLineBytes];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(number_record_line(values[i], values[i + 1], values[i + 2], line));
    benchmark::ClobberMemory();
    i = i + 3 < values.size() - 2 ? i + 3 : 0;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

std::vector<float> random_singles() {
  Random random;
  std::vector<float> values;
  while (values.size() < kSetSize) {
    const auto bits = static_cast<std::uint32_t>(random.next());
    const float f = std::bit_cast<float>(bits);
    if (std::isfinite(f)) values.push_back(f);
  }
  return values;
}

// The three numbers of table lines: frequencies as read, R and X as computed.
std::vector<float> table_values() {
  std::vector<float> values;
  for (const Record& r : make_records(kSetSize / 3 + 1)) {
    float angle = to_single(r.angle);
    const Impedance z = convert_reflection_with<X87Arithmetic>(50, to_single(r.magnitude), angle);
    values.insert(values.end(), {to_single(r.frequency), z.r, z.x});
  }
  values.resize(kSetSize);
  return values;
}

// --- text to number
// ------------------------------------------------------------------------------------

template <class Arith>
void scan_one(benchmark::State& state, std::string_view text) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(text);
    ScanResult r = scan_single_with<Arith>(text);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

std::vector<std::string> field_mix() {
  std::vector<std::string> fields;
  for (const Record& r : make_records(kSetSize / 3 + 1)) {
    fields.insert(fields.end(), {r.frequency, r.magnitude, r.angle});
  }
  fields.resize(kSetSize);
  return fields;
}

template <class Scan>
void scan_set(benchmark::State& state, const std::vector<std::string>& fields, Scan scan) {
  std::size_t i = 0;
  for (auto _ : state) {
    ScanResult r = scan(fields[i]);
    benchmark::DoNotOptimize(r);
    i = next_in_set(i);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// --- the field reader
// ----------------------------------------------------------------------------------

// An input file channel whose one buffer holds the text (of 64 KiB at most).
struct MemoryChannel {
  MemorySource source;
  std::unique_ptr<Channel> channel;
  explicit MemoryChannel(const std::string& text)
      : source(text), channel(Channel::on_source(source, static_cast<std::uint16_t>(text.size()))) {
    channel->take_block();
  }
};

// A file channel whose buffer holds whole lines; it is rewound instead of refilled, so no system
// call is timed.  Refilling happens only when the position reaches the end, which is always between
// two fields.
void field_reader_memory(benchmark::State& state) {
  const std::string text = gam_text(make_records(2000));
  if (text.size() > UINT16_MAX) {
    state.SkipWithError("the lines do not fit in one channel buffer");
    return;
  }
  MemoryChannel memory(text);
  Channel& channel = *memory.channel;
  FieldText field;
  for (auto _ : state) {
    if (channel.position() == channel.fill()) channel.move_to(0);
    read_field_text(channel, field);
    benchmark::DoNotOptimize(field);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// Whole records of three fields from a channel buffer that holds lines, as the run's loop takes
// them, with or without the scanning of their texts; the buffer is rewound at its end, where the
// last record does not lie wholly in it.
void plain_record_memory(benchmark::State& state, bool scan) {
  const std::string text = gam_text(make_records(2000));
  if (text.size() > UINT16_MAX) {
    state.SkipWithError("the lines do not fit in one channel buffer");
    return;
  }
  MemoryChannel memory(text);
  Channel& channel = *memory.channel;
  const std::size_t first = text.find('\n') + 1;
  channel.move_to(first);
  std::string_view fields[3];
  for (auto _ : state) {
    if (!read_plain_record(channel, fields)) {
      channel.move_to(first);
      continue;
    }
    if (scan) {
      for (std::string_view t : fields) benchmark::DoNotOptimize(scan_single(t));
    } else {
      benchmark::DoNotOptimize(fields);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

constexpr unsigned kIn = 1, kOut = 2;

void open_input() {
  open_channel("BENCH.GAM", kIn, -1, kInputMode);
  float z0;
  read_number_field(kIn, z0);
}

void open_output() { open_channel("OUT.TXT", kOut, -1, kOutputMode); }

// The reading of one record as the run does it: the end test and three fields, from a real file.
void read_record_file(benchmark::State& state, ArithmeticKind kind) {
  set_arithmetic_kind(kind);
  open_input();
  for (auto _ : state) {
    if (at_end_of_file(kIn) != 0) {
      state.PauseTiming();
      close_channel(find_channel(kIn));
      open_input();
      state.ResumeTiming();
    }
    float f, m, a;
    read_number_field(kIn, f);
    read_number_field(kIn, m);
    read_number_field(kIn, a);
    benchmark::DoNotOptimize(f);
    benchmark::DoNotOptimize(m);
    benchmark::DoNotOptimize(a);
  }
  close_channel(find_channel(kIn));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// --- the computation
// -----------------------------------------------------------------------------------

struct Reflection {
  float magnitude, angle;
};

std::vector<Reflection> reflections() {
  std::vector<Reflection> set;
  for (const Record& r : make_records(kSetSize))
    set.push_back({to_single(r.magnitude), to_single(r.angle)});
  return set;
}

template <class Convert>
void convert_set(benchmark::State& state, Convert convert) {
  const std::vector<Reflection> set = reflections();
  std::size_t i = 0;
  for (auto _ : state) {
    float angle = set[i].angle;
    Impedance z = convert(50.0f, set[i].magnitude, angle);
    benchmark::DoNotOptimize(z);
    benchmark::DoNotOptimize(angle);
    i = next_in_set(i);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// --- the table line and the whole record
// ---------------------------------------------------------------

// One data line through the output channel; the file is started again every kFileRecords lines.
void write_line_file(benchmark::State& state) {
  const std::vector<float> values = table_values();
  open_output();
  std::size_t i = 0, lines = 0;
  for (auto _ : state) {
    if (++lines == kFileRecords) {
      state.PauseTiming();
      close_channel(find_channel(kOut));
      open_output();
      lines = 0;
      state.ResumeTiming();
    }
    write_record(kOut, {values[i], values[i + 1], values[i + 2]});
    i = i + 3 < values.size() - 2 ? i + 3 : 0;
  }
  close_channel(find_channel(kOut));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// One record of the run after another: the end test, three fields, the computation and the data
// line.  Heap allocations are counted outside the reopening of the files.
void record_loop_file(benchmark::State& state, ArithmeticKind kind) {
  set_arithmetic_kind(kind);
  float z0 = 50;
  open_input();
  open_output();
  std::uint64_t allocations = 0;
  std::uint64_t mark = g_allocations;
  for (auto _ : state) {
    if (at_end_of_file(kIn) != 0) {
      allocations += g_allocations - mark;
      state.PauseTiming();
      close_all_channels();
      open_input();
      open_output();
      state.ResumeTiming();
      mark = g_allocations;
    }
    float f, m, a;
    read_number_field(kIn, f);
    read_number_field(kIn, m);
    read_number_field(kIn, a);
    const Impedance z = convert_reflection(z0, m, a);
    write_record(kOut, {f, z.r, z.x});
  }
  allocations += g_allocations - mark;
  close_all_channels();
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  // A label rather than a counter: the CSV output wants the same counters in every benchmark.
  char label[64];
  std::snprintf(label, sizeof label, "allocations per record: %g",
                static_cast<double>(allocations) / static_cast<double>(state.iterations()));
  state.SetLabel(label);
}

// --- set-up
// ------------------------------------------------------------------------------------------------

struct Folder {
  std::filesystem::path path;
  Folder() {
    char pattern[] = "/tmp/kelvor-micro-XXXXXX";
    if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) {
      std::perror("temporary folder");
      std::exit(1);
    }
    path = pattern;
    std::FILE* f = std::fopen("BENCH.GAM", "wb");
    const std::string text = gam_text(make_records(kFileRecords));
    if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size() ||
        std::fclose(f) != 0) {
      std::perror("BENCH.GAM");
      std::exit(1);
    }
    platform::set_start_folder();
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

template <class F>
void add(const std::string& name, F f) {
  benchmark::RegisterBenchmark(name.c_str(), f);
}

void register_all() {
  static const std::vector<float> random = random_singles();
  static const std::vector<float> table = table_values();
  add("format_single/random", [](benchmark::State& s) { format_set(s, random); });
  add("format_single/table", [](benchmark::State& s) { format_set(s, table); });
  add("number_line/table", [](benchmark::State& s) { number_line_set(s, table); });

  static const std::vector<std::string_view> typical = {"14.2", "-45", "0.5", "123.456"};
  static const std::vector<std::string_view> long_ones = {"3.14159265358979323846264338327950288",
                                                          "-1.23456789012345678E+30",
                                                          "0.000000000000000000012345"};
  static const std::vector<std::string> mix = field_mix();
  const auto add_scans = [&](const std::string& kind, auto one, auto set) {
    for (std::string_view t : typical) {
      add("scan_single/" + kind + "/" + std::string(t), [=](benchmark::State& s) { one(s, t); });
    }
    for (std::string_view t : long_ones) {
      add("scan_single/" + kind + "/long" + std::to_string(t.size()),
          [=](benchmark::State& s) { one(s, t); });
    }
    add("scan_single/" + kind + "/fields", [=](benchmark::State& s) { scan_set(s, mix, set); });
  };
  add_scans(
      "x87", [](benchmark::State& s, std::string_view t) { scan_one<X87Arithmetic>(s, t); },
      [](std::string_view t) { return scan_single_with<X87Arithmetic>(t); });
  add_scans(
      "soft", [](benchmark::State& s, std::string_view t) { scan_one<SoftArithmetic>(s, t); },
      [](std::string_view t) { return scan_single_with<SoftArithmetic>(t); });

  add("field_reader/memory", field_reader_memory);
  add("plain_record/memory", [](benchmark::State& s) { plain_record_memory(s, false); });
  add("plain_record/memory/scanned", [](benchmark::State& s) { plain_record_memory(s, true); });
  add("read_record/file/x87",
      [](benchmark::State& s) { read_record_file(s, ArithmeticKind::kCoprocessor); });
  add("read_record/file/soft",
      [](benchmark::State& s) { read_record_file(s, ArithmeticKind::kSoftware); });

  add("convert_reflection/x87", [](benchmark::State& s) {
    convert_set(s, [](float z0, float m, float& a) {
      return convert_reflection_with<X87Arithmetic>(z0, m, a);
    });
  });
  add("convert_reflection/soft", [](benchmark::State& s) {
    convert_set(s, [](float z0, float m, float& a) {
      return convert_reflection_with<SoftArithmetic>(z0, m, a);
    });
  });
  // As the run computes a record: in doubles where they settle every rounding, else by the kind.
  add("convert_reflection/program", [](benchmark::State& s) {
    convert_set(s, [](float z0, float m, float& a) { return convert_reflection(z0, m, a); });
  });

  add("write_record/file", write_line_file);
  add("record_loop/file/x87",
      [](benchmark::State& s) { record_loop_file(s, ArithmeticKind::kCoprocessor); });
  add("record_loop/file/soft",
      [](benchmark::State& s) { record_loop_file(s, ArithmeticKind::kSoftware); });
}

}  // namespace

int main(int argc, char** argv) {
  init_floating_point(nullptr);
  Folder folder;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  register_all();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
