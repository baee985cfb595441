/*
 * Settles what a one-file command reads and writes: the file count is checked first, then the
 * output is named, then compared with the input.
 */
#include "gamtool/single_input.h"

#include "gamtool/messages.h"
#include "gamtool/output_names.h"

namespace gamtool {

bool single_input(const Arguments& arguments, const char* suffix, std::string& output,
                  int& status) {
  const char* const command = arguments.command().name;
  if (arguments.files().size() != 1) {
    status = arguments.usage_error(std::string(command) + " wants one file");
    return false;
  }
  const std::string& input = arguments.files()[0];
  output = output_for(input, arguments.value("output"), {}, suffix);
  // By now output is already set, so it may be used only after a true return.
  if (input_replaced_by(output, arguments.files()) != nullptr) {
    complain(input, "the output " + shown_name(output) + " would replace its input");
    status = kFailed;
    return false;
  }
  return true;
}

}  // namespace gamtool
