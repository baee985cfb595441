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

LineEcho::LineEcho(unsigned start, unsigned width, bool terminal_wraps)
    : start_(start), width_(width == 0 ? 80 : width), terminal_wraps_(terminal_wraps) {
  if (start_ > width_) start_ = width_;
  after_last_ = start_ == width_;
}

// Moves the terminal cursor to an index on a row already drawn on.
void LineEcho::place(std::string& out, std::size_t to) {
  std::size_t from_row = cursor_row(), to_row = row(to);
  if (to_row < from_row) append_count(out, from_row - to_row, 'A');
  if (to_row > from_row) append_count(out, to_row - from_row, 'B');
  if (after_last_ || column(to) != column(cursor_) || to_row != from_row) {
    out += '\r';
    if (column(to) > 0) append_count(out, column(to), 'C');
  }
  cursor_ = to;
  after_last_ = false;
}

void LineEcho::move(std::string& out, std::size_t to) {
  if (to == cursor_) return;
  if (row(to) > rows_reached_ && to > 0 && to <= line_.size()) {
    // The end of a line that filled its last row: after the last column.
    place(out, to - 1);
    put(out, to - 1);
    return;
  }
  place(out, to);
}

// Writes the cell of an index, with the cursor standing at that index.
void LineEcho::put(std::string& out, std::size_t index) {
  if (after_last_ && !terminal_wraps_) out += "\r\n";
  append_cells(out, std::string_view(line_).substr(index, 1));
  if (row(index) > rows_reached_) rows_reached_ = row(index);
  cursor_ = index + 1;
  after_last_ = column(cursor_) == 0;
}

std::string LineEcho::move_to(std::size_t index) {
  std::string out;
  move(out, index);
  return out;
}

std::string LineEcho::redraw(std::string_view line, std::size_t from, std::size_t old_length,
                             std::size_t cursor) {
  std::string out;
  // The cells before `from` are the same in the old line and the new.
  line_.assign(line);
  if (from > line.size()) from = line.size();
  move(out, from);
  for (std::size_t i = from; i < line.size(); ++i) put(out, i);
  if (old_length > line.size()) {
    // Out of a deferred wrap first, so that the erase spares the last cell;
    // the old line reached this row, so the cursor can go down to it.
    place(out, line.size());
    out += "\x1b[J";
  }
  move(out, cursor);
  return out;
}

unsigned LineEcho::column_after() const {
  return after_last_ ? width_ : static_cast<unsigned>(column(cursor_));
}

std::string LineEcho::line_end() const {
  // At the end of a line shortened back to a row boundary the cursor already
  // stands at the start of the row below the last column.
  bool at_row_start =
      !after_last_ && cursor_ == line_.size() && start_ + cursor_ > 0 && column(cursor_) == 0;
  return at_row_start ? std::string("\r") : std::string("\r\n");
}

}  // namespace kelvor
