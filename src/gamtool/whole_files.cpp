#include "gamtool/whole_files.h"

#include <cerrno>

#include "gamtool/messages.h"
#include "platform/files.h"
#include "platform/host_files.h"

namespace gamtool {

namespace platform = kelvor::platform;

bool read_whole_input(const std::string& path, std::string& bytes, std::string& reason) {
  const platform::HostInput in = platform::open_host_input(path);
  if (in.handle < 0) {
    reason = platform::reason_of(in.error);
    return false;
  }
  bytes.clear();
  if (in.regular_file) bytes.reserve(static_cast<std::size_t>(in.size));
  char block[65536];
  for (;;) {
    const platform::IoResult r =
        platform::read_block_quietly(in.handle, block, sizeof block, false);
    if (r.condition != platform::Condition::kOk) {
      platform::close_host_input(in);
      reason = "the file cannot be read";
      return false;
    }
    if (r.count == 0) break;
    bytes.append(block, r.count);
  }
  platform::close_host_input(in);
  return true;
}

std::string output_name(const std::string& path) { return path == "-" ? "standard output" : path; }

bool output_failure_is_said(const std::string& path, int error) {
  return !(path == "-" && error == EPIPE);
}

void complain_of_output(const std::string& path, int error) {
  if (output_failure_is_said(path, error)) complain(output_name(path), platform::reason_of(error));
}

bool write_whole_output(const std::string& path, std::string_view bytes) {
  platform::ReplacingFile out;
  if (!out.open(path) || !out.write(bytes.data(), bytes.size()) || !out.commit()) {
    complain_of_output(path, out.error());
    return false;
  }
  return true;
}

bool print(std::string_view text) { return write_whole_output("-", text); }

}  // namespace gamtool
