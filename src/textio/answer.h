// The answer to a question: the one text cut out of the line typed.
#pragma once

#include <string>
#include <string_view>

namespace kelvor {

// Cuts the one text out of an answer line; false when the line must be
// answered again (a second text after a comma or after a closing quote).
bool cut_answer(std::string_view line, std::string& text);

}  // namespace kelvor
