/*
 * Works out output paths from the text of the input paths, and looks at the host's files only to
 * find an input that the output would overwrite.
 */
#include "gamtool/output_names.h"

#include "platform/host_files.h"

namespace gamtool {

std::string without_suffix(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: a.b/data stays as it is. Without a slash,
  // npos + 1 wraps to 0, which is the dot == 0 case again.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1 ||
      dot == 0) {
    return path;
  }
  return path.substr(0, dot);
}

std::string base_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string output_for(const std::string& input, const std::string& chosen_output,
                       const std::string& folder, const char* suffix) {
  // The order matters: a chosen output wins even when the input is standard input.
  if (!chosen_output.empty()) return chosen_output;
  if (input == "-") return "-";
  if (!folder.empty()) {
    std::string in_folder = folder;
    if (in_folder.back() != '/') in_folder += '/';
    return in_folder + base_name(without_suffix(input)) + suffix;
  }
  return without_suffix(input) + suffix;
}

const std::string* input_replaced_by(const std::string& output,
                                     const std::vector<std::string>& inputs) {
  if (output == "-") return nullptr;
  namespace platform = kelvor::platform;
  const platform::FileIdentity target = platform::file_identity(output);
  for (const std::string& input : inputs) {
    // The identity {0, 0} matches nothing, so that two files without one are not taken for the
    // same; equal paths still match. The result points into inputs and lasts only as long as that
    // element.
    if (input == output ||
        (target != platform::FileIdentity{0, 0} && platform::file_identity(input) == target))
      return &input;
  }
  return nullptr;
}

}  // namespace gamtool
