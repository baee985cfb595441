#include "textio/line_echo.h"

#include "textio/console_output.h"

namespace kelvor {

namespace {

void append_count(std::string& out, std::size_t n, char final_byte) {
  out += "\x1b[";
  out += std::to_string(n);
  out += final_byte;
}

// The glyph of each typed byte; every byte is one cell.
void append_cells(std::string& out, std::string_view text) {
  unsigned ignored = 0;
  render_screen_text(text, 0xFFFF, ignored, out);
}

}  // namespace

std::string LineEcho::begin() const {
  // Out of a deferred wrap left by the text before the answer.
  return start_ >= width_ ? std::string(" \b") : std::string();
}

void LineEcho::move(std::string& out, std::size_t to) {
  std::size_t from_row = row(cursor_), to_row = row(to);
  if (to_row < from_row) append_count(out, from_row - to_row, 'A');
  if (to_row > from_row) append_count(out, to_row - from_row, 'B');
  if (column(to) != column(cursor_) || to_row != from_row) {
    out += '\r';
    if (column(to) > 0) append_count(out, column(to), 'C');
  }
  cursor_ = to;
}

std::string LineEcho::move_to(std::size_t index) {
  std::string out;
  move(out, index);
  return out;
}

std::string LineEcho::redraw(std::string_view line, std::size_t from, std::size_t old_length, std::size_t cursor) {
  std::string out;
  if (from > line.size()) from = line.size();
  move(out, from);
  append_cells(out, line.substr(from));
  cursor_ = line.size();
  if (line.size() > from && column(line.size()) == 0) out += " \b";
  if (old_length > line.size()) out += "\x1b[J";
  move(out, cursor);
  return out;
}

unsigned LineEcho::column_after(std::size_t index, std::size_t length) const {
  if (index == length && start_ + index > 0 && column(index) == 0) return width_;
  return static_cast<unsigned>(column(index));
}

std::string LineEcho::line_end(std::size_t index, std::size_t length) const {
  // At the end of a line that filled its last column the cursor has already
  // passed onto the next row: the line end moves only once.
  return column_after(index, length) == width_ ? std::string("\r") : std::string("\r\n");
}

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
  std::string_view t = line.substr(i, comma == std::string_view::npos ? std::string_view::npos : comma - i);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  text.assign(t);
  return comma == std::string_view::npos;
}

}  // namespace kelvor
