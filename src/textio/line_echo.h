// The echo of an answer line on the terminal.  Pure: it returns the bytes
// that bring the screen up to date, and the driver writes them at once.
//
// The answer starts at column `start` (0-based) of its first screen row and
// the terminal wraps it at `width` columns.  Index i of the line stands at
// row (start + i) / width, column (start + i) % width, counted from that first
// row.  Between redraws the terminal cursor always stands exactly at the
// cursor's index: where text ends in the last column, a blank and a
// backspace step over the terminal's deferred wrap, so that no later move or
// erase has to reckon with it.
//
// Sequences emitted:
//   ESC [ n A, ESC [ n B   cursor n rows up, down
//   CR, ESC [ n C          column 0, then n columns right
//   ESC [ J                erase from the cursor to the end of the screen
//   blank BS               out of the deferred wrap onto the next row
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvor {

class LineEcho {
 public:
  // start may equal width: the text before the answer filled its row.
  LineEcho(unsigned start, unsigned width) : start_(start), width_(width == 0 ? 80 : width) {}

  // Bytes that make a terminal cursor standing at the end of the text before
  // the answer stand at index 0.
  std::string begin() const;

  // Redraws the line from index `from` (old_length: the length shown before),
  // then puts the cursor at `cursor`.
  std::string redraw(std::string_view line, std::size_t from, std::size_t old_length, std::size_t cursor);

  // Puts the cursor at an index.
  std::string move_to(std::size_t index);

  // The screen column that console output goes on with after the cursor was
  // left at an index: equal to the width when the line ended in the last
  // column and the cursor is at its end (the deferred wrap).
  unsigned column_after(std::size_t index, std::size_t length) const;

  // The end of line after the answer, with the cursor at `index`.
  std::string line_end(std::size_t index, std::size_t length) const;


 private:
  std::size_t row(std::size_t index) const { return (start_ + index) / width_; }
  std::size_t column(std::size_t index) const { return (start_ + index) % width_; }
  void move(std::string& out, std::size_t to);

  unsigned start_, width_;
  std::size_t cursor_ = 0;
};

// Cuts the one text out of an answer line; false when the line must be
// answered again (a second text after a comma or after a closing quote).
bool cut_answer(std::string_view line, std::string& text);

}  // namespace kelvor
