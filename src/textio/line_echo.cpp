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

// Moves the cursor to draw the cell of an index.  From after the last column
// of the row above, the cell is drawn without a move: the row below may not
// be there yet, and a move down does not scroll.
void LineEcho::reach(std::string& out, std::size_t to) {
  if (to == cursor_) return;
  if (to > 0 && row(to) > rows_reached_) {
    place(out, to - 1);
    put(out, to - 1);
    return;
  }
  place(out, to);
}

// Puts the cursor where it rests at an index.  The end of a line that fills
// its last row is after that row's last column, as typing the line left it,
// also where the row below is drawn on (the line was longer): the last cell
// is written again, or, for the empty line after a question that filled its
// row, the blank that ends the question.
void LineEcho::move(std::string& out, std::size_t to) {
  const bool after_last = to == line_.size() && start_ + to > 0 && column(to) == 0;
  if (to == cursor_ && after_last == after_last_) return;
  if (!after_last) {
    place(out, to);
  } else if (to > 0) {
    place(out, to - 1);
    put(out, to - 1);
  } else {
    const std::size_t up = cursor_row();
    if (up > 0) append_count(out, up, 'A');
    out += '\r';
    append_count(out, width_ - 1, 'C');
    out += ' ';
    cursor_ = 0;
    after_last_ = true;
  }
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
  if (from < line.size()) reach(out, from);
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

std::string LineEcho::line_end() const { return "\r\n"; }

}  // namespace kelvor
