/*
 * Opens and commits the commands' outputs, turning a failure's errno into one complaint that is
 * said unless its text is empty.
 */
#include "gamtool/whole_files.h"

#include <cerrno>

#include "gamtool/messages.h"

namespace gamtool {

namespace platform = kelvor::platform;

bool open_output(platform::ReplacingFile& out, const std::string& path) {
  if (out.open(path)) return true;
  complain_of_output(path, out.error());
  return false;
}

bool commit_output(platform::ReplacingFile& out, const std::string& path, int write_error) {
  // The test of write_error comes first, so an output with a failed write is never committed.
  if (write_error == 0 && out.commit()) return true;
  complain_of_output(path, write_error != 0 ? write_error : out.error());
  return false;
}

std::string output_complaint(const std::string& path, int error) {
  // Only the message is dropped: open_output and commit_output still return false.
  if (path == "-" && error == EPIPE) return {};
  return complaint(path == "-" ? "standard output" : path, platform::reason_of(error));
}

void complain_of_output(const std::string& path, int error) {
  if (const std::string c = output_complaint(path, error); !c.empty()) say(c + "\n");
}

bool print(std::string_view text) {
  platform::ReplacingFile out;
  if (!open_output(out, "-")) return false;
  // A failed write passes its errno on, which skips the commit.
  return commit_output(out, "-", out.write(text.data(), text.size()) ? 0 : out.error());
}

}  // namespace gamtool
