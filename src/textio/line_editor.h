// The keys of console line entry and the editor of one answer line.
//
// The editor is a pure state machine fed one key at a time; the keyboard or redirected-input driver
// above it reads the keys, sounds the bell and draws the line.  Typed characters wait in a group of
// at most 16 and reach the line together: when 16 are waiting, when any other key comes (it puts
// them in first), or when the driver calls commit() because no further key is waiting.  A group
// that would make the line longer than 255 characters is refused whole, so the line never passes
// 255 in either mode.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace kelvor {

enum class KeyCode : unsigned char {
  kChar,  // a typed character (the byte in Key::ch): 32..255 and control bytes
          // 1,4,15,16,17,19,22..26
  kEnter,
  kBackspace,
  kDel,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kCtrlLeft,
  kCtrlRight,
  kCtrlEnd,
  kEsc,
  kTab,
  kIns,
  kLineFeed,
  kBreak,
  kCtrlT,
  kFunction,  // F1..F12: ignored, no sound
  kRefused,   // Up, Down, Ctrl-Home, Ctrl-PgDn, Ctrl-G, Ctrl-L, 30, 31, 0 and every other special
              // key: beep
};
struct Key {
  KeyCode code;
  unsigned char ch = 0;
};

// The key of one byte, as typed on the keyboard or read from redirected standard input (13 Enter, 8
// Backspace, 29 Left, 28 Right, 11 Home, 14 End, 2 Ctrl-Left, 6 Ctrl-Right, 5 Ctrl-End, 27 and 21
// Esc, 9 Tab, 18 Ins, 10 ignored line feed, 3 break, 20 Ctrl-T, 7/12/30/31/0 refused, the rest
// typed; byte 127 is an ordinary char).
Key key_of_byte(unsigned char byte);

class LineEditor {
 public:
  static constexpr std::size_t kMaxLine = 255;
  static constexpr std::size_t kGroup = 16;
  static constexpr std::size_t kTabStop = 8;
  static constexpr std::size_t npos = std::string_view::npos;
  enum class Result { kContinue, kBeep, kEnter, kBreak };

  void reset();  // empty line, cursor 0, overwrite mode, nothing waiting

  // One key.  A kChar is queued; the 16th waiting one commits the group (kBeep if refused).  Every
  // other key first commits the waiting characters in the mode they were typed in, then sets
  // overwrite mode if it is one of Enter, Left, Right, Ctrl-Left, Ctrl-Right, Home, End, Ctrl-End,
  // Esc, line feed and break, then acts.  A refused commit gives kBeep and the key acts all the
  // same; a refused key gives one kBeep even when its commit was refused too.  Enter and break give
  // kEnter and kBreak whatever their commit did: beep_before_end() tells whether the bell is due
  // first.  Right at the end of the line and Tab queue their blanks as typed characters, so the
  // driver's commit() (or the next key) puts them in.
  Result feed(Key key);

  // Puts the waiting characters into the line at the cursor, the cursor after them.  The keyboard
  // driver calls this when no further key is waiting.  kBeep if the group was refused whole;
  // kContinue otherwise, also when nothing was waiting.
  Result commit();

  // After feed() gave kEnter or kBreak: the waiting characters that key put in first were refused,
  // so one beep is due before the line ends.
  bool beep_before_end() const { return beep_before_end_; }

  std::string_view line() const { return {line_.data(), length_}; }
  std::size_t cursor() const { return cursor_; }
  bool insert_mode() const { return insert_; }
  std::size_t waiting() const { return waiting_; }  // characters queued, not yet in the line

  // The lowest index at which the line differs from the line at the last call (or at reset()), an
  // index past the end of just one of the two counting as a difference, so a line that only got
  // shorter gives its new length; npos if the line is the same.  The renderer redraws from there.
  // Clears the mark.
  std::size_t take_changed_from();

 private:
  Result act(Key key);
  void queue(char c) { queue_[waiting_++] = c; }
  void erase_at(std::size_t index);

  std::array<char, kMaxLine> line_{};
  std::size_t length_ = 0;
  std::size_t cursor_ = 0;
  bool insert_ = false;
  std::array<char, kGroup> queue_{};
  std::size_t waiting_ = 0;
  bool beep_before_end_ = false;
  // The line as the renderer was last told of it.
  std::array<char, kMaxLine> shown_{};
  std::size_t shown_length_ = 0;
};

}  // namespace kelvor
