// The echo of an answer line on the terminal.  Pure: it returns the bytes
// that bring the screen up to date, and the driver writes them at once.
//
// The answer starts at column `start` (0-based) of its first screen row, and
// rows are `width` columns wide.  Index i of the line stands at row
// (start + i) / width, column (start + i) % width, counted from that first
// row.  Where a character fills the last column the terminal cursor stays
// after it, the deferred wrap, with no new row started: on the bottom row the
// screen scrolls only when the next character comes.  A terminal that wraps
// at `width` itself starts that row on its own; on one wider than `width`
// the echo writes the line end.  Moves never go below the rows the line has
// reached, since a move down does not scroll: the cursor goes back after a
// last column by writing that column's cell again.  The end of a line that
// fills its last row is always that place after the last column, also when
// the line is cut back to it; for the empty line after a question that filled
// its row, the cell written again is the question's last, the blank after
// its question mark.
//
// Sequences emitted:
//   ESC [ n A, ESC [ n B   cursor n rows up, down
//   CR, ESC [ n C          column 0, then n columns right
//   ESC [ J                erase from the cursor to the end of the screen
//   CR LF                  the next row, on a terminal wider than `width`
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvor {

class LineEcho {
 public:
  // start may equal width: the text before the answer filled its row and the
  // cursor stands after its last column.
  LineEcho(unsigned start, unsigned width, bool terminal_wraps = true);

  // Redraws the line from index `from` (old_length: the length shown before),
  // then puts the cursor at `cursor`.
  std::string redraw(std::string_view line, std::size_t from, std::size_t old_length,
                     std::size_t cursor);

  // Puts the cursor at an index of the line last drawn.
  std::string move_to(std::size_t index);

  // The screen column that console output goes on with from where the cursor
  // stands: the width while it stands after the last column (the deferred
  // wrap).
  unsigned column_after() const;

  // The end of line after the answer, from where the cursor stands: one line
  // end, also after a last column (where the cursor stands at the end of a
  // line that fills its row).
  std::string line_end() const;

 private:
  std::size_t row(std::size_t index) const { return (start_ + index) / width_; }
  std::size_t column(std::size_t index) const { return (start_ + index) % width_; }
  std::size_t cursor_row() const { return row(cursor_) - (after_last_ ? 1 : 0); }
  void place(std::string& out, std::size_t to);
  void reach(std::string& out, std::size_t to);
  void move(std::string& out, std::size_t to);
  void put(std::string& out, std::size_t index);

  unsigned start_, width_;
  bool terminal_wraps_;
  std::string line_;              // the line as drawn
  std::size_t cursor_ = 0;        // the index the terminal cursor stands at
  bool after_last_ = false;       // ... in the deferred wrap after the cell before it
  std::size_t rows_reached_ = 0;  // the lowest row drawn on so far
};

}  // namespace kelvor
