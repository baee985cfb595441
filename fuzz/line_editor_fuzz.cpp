// The line editor under any key sequence, with its echo drawn on a model
// terminal.
//
// Input: a width byte and a start byte, then steps.  A step is one control
// byte, bits 0-1 the kind, bit 2 "redraw after it", bits 3-7 a repeat count
// less one:
//   0  the key of the next byte (redirected standard input)
//   1  the next byte through the terminal's key decoder
//   2  commit, then redraw: no further key is waiting
//   3  the decoder's timeout: no further byte came
// Kinds 0 and 1 take their byte once and feed it count times.
//
// Editor: the line never passes 255 characters, the cursor stays in it, at
// most 16 characters wait, a refused group changes nothing, each key leaves
// the cursor and the mode as it must, and the changed-from mark tells the
// truth.  Echo: after every redraw the model terminal shows exactly the line
// after the question, erased beyond it, with the cursor at the cursor's
// index, or after the last column where that index starts a row at the end of
// the line (also after a cut back to there); no row is started below the line's last cell (on the
// bottom row that would scroll), nothing is written past the line's width on a wider terminal, and
// every byte is one glyph, never a C1 control; the line end goes to column 0 of the row below.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "textio/console_output.h"
#include "textio/key_decoder.h"
#include "textio/line_echo.h"
#include "textio/line_editor.h"

namespace {

using kelvor::Key;
using kelvor::KeyCode;
using kelvor::LineEcho;
using kelvor::LineEditor;
using kelvor::fuzz::escaped;
using kelvor::fuzz::fail;

// The terminal behind a console of `width` columns: as wide, or wider (it
// then does not wrap at `width`, and the echo starts the next row itself).
constexpr unsigned kWiderBy = 3;

// An xterm-like screen, for the sequences the echo emits, whose cursor stands
// on its bottom row: a move down stops at the lowest row reached so far, and
// only printing past the last column or a line feed starts a new one.  A cell
// holds the bytes of one glyph; the empty string is an erased cell.  It is
// `width` columns wide, or wider when the echo must start its rows itself.
class ModelTerminal {
 public:
  // The question ends in the blank after its question mark.
  ModelTerminal(unsigned width, bool wider, unsigned question_cells)
      : limit_(width), width_(wider ? width + kWiderBy : width) {
    for (unsigned i = 0; i < question_cells; ++i) print(i + 1 < question_cells ? "q" : " ");
  }

  void write(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1B) {
        i = control_sequence(bytes, i);
      } else if (c == '\r') {
        col_ = 0;
        pending_ = false;
        ++i;
      } else if (c == '\n') {
        new_row();
        pending_ = false;
        ++i;
      } else if (c == '\b') {
        if (col_ > 0) --col_;
        pending_ = false;
        ++i;
      } else if (c < 0x20) {
        fail("the echo sent control byte %02X", c);
      } else {
        // One glyph: a byte below 80 hex, or one UTF-8 sequence that is no C1 control.
        const std::size_t n = c < 0x80                ? 1
                              : c >= 0xC2 && c < 0xE0 ? 2
                              : c >= 0xE0 && c < 0xF0 ? 3
                                                      : 0;
        if (n == 0) fail("a raw byte %02X in \"%s\"", c, escaped(bytes).c_str());
        if (i + n > bytes.size()) fail("a glyph cut short in \"%s\"", escaped(bytes).c_str());
        for (std::size_t k = 1; k < n; ++k) {
          if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) fail("a broken glyph");
        }
        if (c == 0xC2 && static_cast<unsigned char>(bytes[i + 1]) < 0xA0) fail("a C1 control");
        print(bytes.substr(i, n));
        i += n;
      }
    }
  }

  const std::string& cell(std::size_t row, unsigned col) {
    static const std::string erased;
    return row < rows_.size() && col < rows_[row].size() ? rows_[row][col] : erased;
  }
  std::size_t rows() const { return rows_.size(); }
  std::size_t lowest_row() const { return lowest_; }
  std::size_t row() const { return row_; }
  unsigned col() const { return col_; }
  bool pending() const { return pending_; }

 private:
  std::string& at(std::size_t row, unsigned col) {
    if (rows_.size() <= row) rows_.resize(row + 1);
    if (rows_[row].size() <= col) rows_[row].resize(width_);
    return rows_[row][col];
  }

  void new_row() {
    ++row_;
    if (row_ > lowest_) lowest_ = row_;
  }

  void print(std::string_view glyph) {
    if (pending_) {
      new_row();
      col_ = 0;
      pending_ = false;
    }
    if (col_ >= limit_) fail("a cell written past column %u of a wider terminal", limit_);
    at(row_, col_) = std::string(glyph);
    if (col_ + 1 == width_) {
      pending_ = true;
    } else {
      ++col_;
    }
  }

  std::size_t control_sequence(std::string_view bytes, std::size_t i) {
    if (i + 1 >= bytes.size() || bytes[i + 1] != '[')
      fail("a lone ESC in \"%s\"", escaped(bytes).c_str());
    std::size_t j = i + 2;
    std::size_t n = 0;
    bool digits = false;
    while (j < bytes.size() && bytes[j] >= '0' && bytes[j] <= '9') {
      n = n * 10 + static_cast<std::size_t>(bytes[j++] - '0');
      digits = true;
    }
    if (j >= bytes.size()) fail("a sequence cut short in \"%s\"", escaped(bytes).c_str());
    if (!digits) n = 1;
    pending_ = false;
    switch (bytes[j]) {
      case 'A': row_ = n > row_ ? 0 : row_ - n; break;
      case 'B': row_ = row_ + n > lowest_ ? lowest_ : row_ + n; break;
      case 'C': col_ = col_ + n >= width_ ? width_ - 1 : col_ + static_cast<unsigned>(n); break;
      case 'J':
        if (digits) fail("ESC [ %zu J", n);
        for (std::size_t r = row_; r < rows_.size(); ++r) {
          for (unsigned c = r == row_ ? col_ : 0; c < rows_[r].size(); ++c) rows_[r][c].clear();
        }
        break;
      default: fail("the echo sent ESC [ %c", bytes[j]);
    }
    return j + 1;
  }

  unsigned limit_, width_;
  std::vector<std::vector<std::string>> rows_;
  std::size_t row_ = 0, lowest_ = 0;
  unsigned col_ = 0;
  bool pending_ = false;
};

// The cell of each byte as the echo draws it.
const std::string& glyph(char c) {
  static const std::vector<std::string> glyphs = [] {
    std::vector<std::string> g(256);
    for (unsigned b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      unsigned column = 0;
      kelvor::render_screen_text(std::string_view(&c, 1), 0xFFFF, column, g[b]);
    }
    return g;
  }();
  return glyphs[static_cast<unsigned char>(c)];
}

// One question: the editor, the echo and the screen, driven as line entry drives them.
class Session {
 public:
  Session(unsigned width, bool wider, unsigned start)
      : width_(width),
        start_(start),
        wider_(wider),
        echo_(start, width, !wider),
        screen_(width, wider, start) {
    check_screen("begin");
  }

  // false when the line has ended (Enter or break).
  bool feed(Key key, bool redraw_after) {
    const LineEditor::Result r = check_key(key);
    if (r == LineEditor::Result::kEnter) {
      redraw();
      line_end();
      return false;
    }
    if (r == LineEditor::Result::kBreak) {
      redraw();
      screen_.write(echo_.move_to(editor_.line().size()));
      check_screen("break");
      return false;
    }
    if (redraw_after) redraw();
    return true;
  }

  void commit() {
    const std::string before(editor_.line());
    const std::size_t cursor = editor_.cursor();
    const std::size_t waiting = editor_.waiting();
    if (editor_.commit() == LineEditor::Result::kBeep) {
      if (editor_.line() != before || editor_.cursor() != cursor)
        fail("a refused group changed the line");
    } else if (editor_.cursor() != cursor + waiting) {
      fail("commit of %zu from %zu left the cursor at %zu", waiting, cursor, editor_.cursor());
    }
    check_bounds();
    redraw();
  }

 private:
  void check_bounds() const {
    if (editor_.line().size() > LineEditor::kMaxLine)
      fail("line of %zu characters", editor_.line().size());
    if (editor_.cursor() > editor_.line().size()) {
      fail("cursor %zu in a line of %zu", editor_.cursor(), editor_.line().size());
    }
    if (editor_.waiting() >= LineEditor::kGroup) fail("%zu characters waiting", editor_.waiting());
  }

  LineEditor::Result check_key(Key key) {
    const std::string before(editor_.line());
    const bool insert = editor_.insert_mode();
    const LineEditor::Result r = editor_.feed(key);
    check_bounds();
    const std::size_t cursor = editor_.cursor(), length = editor_.line().size();
    const auto wrong = [&](const char* what) {
      fail("key %d: %s (line \"%s\", cursor %zu)", static_cast<int>(key.code), what,
           escaped(editor_.line()).c_str(), cursor);
    };
    switch (key.code) {
      case KeyCode::kChar:
        if (editor_.waiting() != 0 && editor_.line() != before)
          wrong("a queued character changed the line");
        break;
      case KeyCode::kEsc:
        if (length != 0 || cursor != 0) wrong("Esc left a line");
        break;
      case KeyCode::kHome:
        if (cursor != 0) wrong("Home");
        break;
      case KeyCode::kEnd:
      case KeyCode::kBreak:
        if (cursor != length) wrong("End or break");
        break;
      case KeyCode::kCtrlEnd:
        if (cursor != length) wrong("Ctrl-End");
        break;
      default: break;
    }
    if (key.code != KeyCode::kChar && key.code != KeyCode::kRight && key.code != KeyCode::kTab &&
        editor_.waiting() != 0) {
      wrong("characters left waiting");
    }
    switch (key.code) {
      case KeyCode::kEnter:
      case KeyCode::kLeft:
      case KeyCode::kRight:
      case KeyCode::kCtrlLeft:
      case KeyCode::kCtrlRight:
      case KeyCode::kHome:
      case KeyCode::kEnd:
      case KeyCode::kCtrlEnd:
      case KeyCode::kEsc:
      case KeyCode::kLineFeed:
      case KeyCode::kBreak:
        if (editor_.insert_mode()) wrong("insert mode after a key that sets overwrite");
        break;
      case KeyCode::kIns:
        if (editor_.insert_mode() == insert) wrong("Ins did not switch the mode");
        break;
      default:
        if (editor_.insert_mode() != insert) wrong("the mode changed");
        break;
    }
    return r;
  }

  // As line entry redraws: from the changed-from mark, or only the cursor.
  void redraw() {
    const std::size_t from = editor_.take_changed_from();
    const std::string_view line = editor_.line();
    if (from == LineEditor::npos) {
      if (line != shown_) {
        fail("no change reported from \"%s\" to \"%s\"", escaped(shown_).c_str(),
             escaped(line).c_str());
      }
      screen_.write(echo_.move_to(editor_.cursor()));
    } else {
      const std::size_t common = std::min(line.size(), shown_.size());
      if (from > common || line.substr(0, from) != std::string_view(shown_).substr(0, from) ||
          (from < common && line[from] == shown_[from]) ||
          (from == common && line.size() == shown_.size())) {
        fail("change from %zu reported from \"%s\" to \"%s\"", from, escaped(shown_).c_str(),
             escaped(line).c_str());
      }
      screen_.write(echo_.redraw(line, from, shown_.size(), editor_.cursor()));
    }
    shown_.assign(line);
    check_screen("redraw");
  }

  std::size_t row_of(std::size_t index) const { return (start_ + index) / width_; }
  unsigned col_of(std::size_t index) const {
    return static_cast<unsigned>((start_ + index) % width_);
  }

  void check_screen(const char* after) {
    const std::string_view line = editor_.line();
    const auto wrong = [&](const char* what, std::size_t index) {
      fail(
          "after %s: %s at index %zu (width %u, start %u, line \"%s\", cursor %zu; terminal row "
          "%zu col %u"
          "%s)",
          after, what, index, width_, start_, escaped(line).c_str(), editor_.cursor(),
          screen_.row(), screen_.col(), screen_.pending() ? " wrap pending" : "");
    };
    const std::size_t cursor = editor_.cursor();
    const bool at =
        !screen_.pending() && screen_.row() == row_of(cursor) && screen_.col() == col_of(cursor);
    // The end of a line that fills its last row: after the last column of that row (the
    // deferred wrap), with no new row started, however the line came to end there.
    const bool ends_a_row = cursor == line.size() && start_ + cursor > 0 && col_of(cursor) == 0;
    const bool after_last = screen_.row() + 1 == row_of(cursor) &&
                            (wider_ ? !screen_.pending() && screen_.col() == width_
                                    : screen_.pending() && screen_.col() == width_ - 1);
    if (ends_a_row ? !after_last : !at) wrong("the terminal cursor is elsewhere", cursor);
    if (!line.empty() && row_of(line.size() - 1) > rows_needed_)
      rows_needed_ = row_of(line.size() - 1);
    if (screen_.lowest_row() > rows_needed_) wrong("a row was started below the line", line.size());
    for (unsigned c = 0; c < start_ && c < width_; ++c) {
      if (screen_.cell(0, c) != (c + 1 < start_ ? "q" : " "))
        wrong("the question was overwritten", c);
    }
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (screen_.cell(row_of(i), col_of(i)) != glyph(line[i]))
        wrong("the screen differs from the line", i);
    }
    for (std::size_t i = line.size(); row_of(i) < screen_.rows(); ++i) {
      const std::string& cell = screen_.cell(row_of(i), col_of(i));
      if (!cell.empty() && cell != " ") wrong("a cell beyond the line is not erased", i);
    }
  }

  void line_end() {
    const std::size_t cursor = editor_.cursor(), length = editor_.line().size();
    // At the end of a line that filled its last column the terminal cursor already stands on the
    // row below.
    const bool wrapped = cursor == length && start_ + length > 0 && col_of(length) == 0;
    screen_.write(echo_.line_end());
    const std::size_t row = wrapped ? row_of(cursor) : row_of(cursor) + 1;
    if (screen_.pending() || screen_.col() != 0 || screen_.row() != row) {
      fail(
          "the line end went to row %zu col %u, not row %zu (width %u, start %u, cursor %zu, "
          "length %zu)",
          screen_.row(), screen_.col(), row, width_, start_, cursor, length);
    }
  }

  unsigned width_, start_;
  bool wider_;
  std::size_t rows_needed_ = 0;  // the lowest row that a line has filled so far
  LineEditor editor_;
  LineEcho echo_;
  ModelTerminal screen_;
  std::string shown_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // Terminal widths 1..254 as the console takes them, on a terminal as wide or wider; the answer
  // starts after a question that may fill its row.
  const unsigned width = 1 + data[0] % 254;
  const unsigned start = data[1] % (width + 1);
  const bool wider = (data[1] / (width + 1)) % 2 == 1;
  std::size_t i = 2;
  std::optional<Session> session(std::in_place, width, wider, start);
  kelvor::KeyDecoder decoder;
  while (i < size) {
    const unsigned control = data[i++];
    const unsigned kind = control & 3;
    const bool redraw = (control & 4) != 0;
    const unsigned count = (control >> 3) + 1;
    bool open = true;
    if (kind == 0 || kind == 1) {
      if (i >= size) break;
      const unsigned char byte = data[i++];
      for (unsigned n = 0; n < count && open; ++n) {
        if (kind == 0) {
          open = session->feed(kelvor::key_of_byte(byte), redraw);
        } else {
          for (const Key& k : decoder.feed(byte)) {
            if (open) open = session->feed(k, redraw);
          }
        }
      }
    } else if (kind == 2) {
      session->commit();
    } else {
      for (const Key& k : decoder.timeout()) {
        if (open) open = session->feed(k, redraw);
      }
    }
    if (!open) {
      // The next question: a fresh line on a fresh screen.
      session.emplace(width, wider, start);
      decoder.reset();
    }
  }
  return 0;
}
