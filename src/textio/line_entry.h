// Console questions: the question, one answer line from the keyboard or from
// redirected standard input, and the one text cut out of it.
#pragma once

#include <string>
#include <string_view>

namespace kelvor {

// Writes the question, "?" and a blank, reads and edits one answer line, and
// gives its one text; an answer with more than one text is refused with "Redo
// from start" and the question asked again.  The break key ends the program.
std::string ask_line(std::string_view question);

}  // namespace kelvor
