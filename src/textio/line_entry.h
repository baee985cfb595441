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

// The questions are over: the keyboard, raw from the first question on so
// that keys typed between the questions wait for the next one, goes back to
// the user's settings (or stays raw while a channel on the terminal is open).
// The end of the program puts them back too.
void end_dialogue();

}  // namespace kelvor
