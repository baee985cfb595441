#include "gamtool/whole_files.h"

#include <cerrno>

#include "gamtool/messages.h"
#include "platform/host_files.h"

namespace gamtool {

namespace platform = kelvor::platform;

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
