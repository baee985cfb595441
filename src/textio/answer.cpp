#include "textio/answer.h"

namespace kelvor {

bool cut_answer(std::string_view line, std::string& text) {
  auto skip = [&](std::size_t i) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\n')) ++i;
    return i;
  };
  // Leading blanks, tabs and line feeds are skipped; nothing after them is the empty text.
  std::size_t i = skip(0);
  if (i == line.size()) {
    text.clear();
    return true;
  }
  // A quoted text.
  if (line[i] == '"') {
    std::size_t close = line.find('"', i + 1);
    if (close == std::string_view::npos) {
      text.assign(line.substr(i + 1));
      return true;
    }
    text.assign(line.substr(i + 1, close - i - 1));
    return skip(close + 1) == line.size();
  }
  // Up to a comma, trailing blanks removed; a comma starts a second text.
  std::size_t comma = line.find(',', i);
  std::string_view t =
      line.substr(i, comma == std::string_view::npos ? std::string_view::npos : comma - i);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  text.assign(t);
  return comma == std::string_view::npos;
}

}  // namespace kelvor
