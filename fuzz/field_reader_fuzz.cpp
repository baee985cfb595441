// The numeric field reader over any file bytes, through the real channel: the
// bytes are written to a file in a private start folder, opened on channel 1
// and read field by field until the end test is true or an error is raised.
//
// Each read statement and each end test is checked against a splitter that
// works on the whole byte string at once: the same value bits, the same
// error, the same end.  Every statement that succeeds consumes at least one
// byte, so the number of statements bounds the work by the input's length.
#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "errors/run_error.h"
#include "fuzz_check.h"
#include "platform/files.h"
#include "textio/channels.h"
#include "textio/field_input.h"
#include "textio/number_scan.h"

namespace {

using kelvor::fuzz::escaped;
using kelvor::fuzz::fail;

constexpr const char* kFileName = "FIELDS.GAM";

// The start folder of the channels: a fresh temporary folder, while the
// process itself stays in its own working folder (libFuzzer writes there).
class StartFolder {
 public:
  StartFolder() {
    char name[] = "/tmp/kelvor-fields-XXXXXX";
    if (mkdtemp(name) == nullptr) fail("no temporary folder");
    path_ = name;
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(path_);
    kelvor::platform::set_start_folder();
    std::filesystem::current_path(here);
  }
  ~StartFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  void write(std::string_view bytes) const {
    const std::string file = (path_ / kFileName).string();
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) fail("cannot write %s", file.c_str());
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) fail("cannot write %s", file.c_str());
      done += static_cast<std::size_t>(n);
    }
    close(fd);
  }

 private:
  std::filesystem::path path_;
};

// The bytes of the file as field reading sees them: a byte 1A ends the data.
class Splitter {
 public:
  explicit Splitter(std::string_view file) : data_(file.substr(0, file.find('\x1A'))) {}

  bool at_end() const { return pos_ >= data_.size(); }

  // The text of the next field in full; false when the data ends before it.
  bool field(std::string& text) {
    text.clear();
    int b;
    do {
      b = next();
    } while (b == ' ');
    if (b < 0) return false;
    bool after_line_feed = false;
    for (;; b = next()) {
      if (b < 0 || b == ',') return true;
      if (b == 0) continue;
      if (b == '\r' && after_line_feed) {
        after_line_feed = false;
        continue;
      }
      if (b == '\r' || b == ' ') break;
      text += static_cast<char>(b);
      after_line_feed = b == '\n';
    }
    if (b == ' ') {
      do {
        b = next();
      } while (b == ' ');
      if (b < 0 || b == ',') return true;
      if (b != '\r') {
        --pos_;
        return true;
      }
    }
    // After a carriage return a line feed belongs to the line end.
    b = next();
    if (b >= 0 && b != '\n') --pos_;
    return true;
  }

 private:
  int next() { return pos_ < data_.size() ? static_cast<unsigned char>(data_[pos_++]) : -1; }

  std::string_view data_;
  std::size_t pos_ = 0;
};

struct Value {
  int error = 0;
  std::uint32_t bits = 0;
  bool operator==(const Value&) const = default;
};

Value expected_field(Splitter& splitter) {
  std::string text;
  if (!splitter.field(text)) return {kelvor::kInputPastEnd, 0};
  try {
    return {0, std::bit_cast<std::uint32_t>(kelvor::scan_single(text).value)};
  } catch (const kelvor::FatalError& e) {
    return {e.number, 0};
  }
}

Value read_field() {
  try {
    float value = 0;
    kelvor::read_number_field(1, value);
    return {0, std::bit_cast<std::uint32_t>(value)};
  } catch (const kelvor::FatalError& e) {
    return {e.number, 0};
  }
}

// How the statements follow one another: as the conversion run reads (one
// field, then the end test before every three), or with the end test before
// every field.
enum class Pattern { kRun, kEveryField };

void read_all(std::string_view file, std::int16_t record_length, Pattern pattern) {
  try {
    kelvor::open_channel(kFileName, 1, record_length, kelvor::kInputMode);
  } catch (const kelvor::FatalError& e) {
    fail("opening the field file gave error %d", e.number);
  }
  Splitter splitter(file);
  const std::size_t limit = file.size() + 2;
  bool first = true;
  for (std::size_t statements = 0;; ++statements) {
    if (statements > limit) fail("more than %zu statements for %zu bytes", limit, file.size());
    const bool test_end = pattern == Pattern::kEveryField ? true : (!first && statements % 3 == 1);
    if (test_end) {
      const bool end = kelvor::at_end_of_file(1) != 0;
      if (end != splitter.at_end()) {
        fail("end test %d, expected %d, after %zu statements of \"%s\"", end, splitter.at_end(),
             statements, escaped(file).c_str());
      }
      if (end) break;
    }
    first = false;
    const Value got = read_field();
    const Value want = expected_field(splitter);
    if (!(got == want)) {
      fail("statement %zu: error %d bits %08X, expected error %d bits %08X, in \"%s\"", statements,
           got.error, got.bits, want.error, want.bits, escaped(file).c_str());
    }
    if (got.error != 0) break;
  }
  kelvor::close_all_channels();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const StartFolder folder;
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  folder.write(file);
  read_all(file, -1, Pattern::kRun);
  // A small buffer puts the block ends of the reader everywhere: in short inputs one of 1 to 7
  // bytes, in longer ones (where each block read costs a system call) one of 61 to 127.
  const std::size_t buffer = size < 256 ? 1 + size % 7 : 61 + size % 67;
  read_all(file, static_cast<std::int16_t>(buffer), Pattern::kEveryField);
  return 0;
}
