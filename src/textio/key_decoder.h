// Turns the bytes of a terminal in raw mode into the keys of line entry.
//
// Sequences of an xterm-compatible terminal and of the Linux console:
//
//   bytes                                      key
//   7F, 08                                     Backspace
//   ESC [ D, ESC [ C, ESC O D, ESC O C         Left, Right
//   ESC [ A, ESC [ B, ESC O A, ESC O B         Up, Down: refused
//   ESC [ H, ESC [ 1 ~, ESC [ 7 ~, ESC O H     Home
//   ESC [ F, ESC [ 4 ~, ESC [ 8 ~, ESC O F     End
//   ESC [ 2 ~, ESC [ 3 ~                       Ins, Del
//   ESC [ 5 ~, ESC [ 6 ~                       PgUp, PgDn: refused
//   ESC [ 1 ; 5 D, ESC [ 1 ; 5 C               Ctrl-Left, Ctrl-Right
//   ESC [ 1 ; 5 F                              Ctrl-End
//   ESC [ 1 ; 5 H, ESC [ 6 ; 5 ~               Ctrl-Home, Ctrl-PgDn: refused
//   ESC O P .. ESC O S                         F1..F4
//   ESC [ 11 ~ .. 15 ~, 17 ~ .. 21 ~, 23 ~, 24 ~   F1..F12
//   ESC [ [ A .. ESC [ [ E                     F1..F5 (Linux console)
//   03                                         break
//   any other byte                             key_of_byte()
//
// Every other control sequence is refused, and consumed whole by its grammar so that none of it is
// ever typed: ESC [ or ESC O, parameter and intermediate bytes 20..3F, one final byte 40..7E (some
// terminals send modified F1..F4 as ESC O 2 P); ESC [ [ and one byte 20..7E.  A byte that cannot
// continue a sequence ends it: after a lone ESC it gives Esc and then the byte's own key (ESC a is
// Esc, then a); inside a longer sequence it gives one refused key and then the byte's own key, so
// that a break or a new ESC is never swallowed.
#pragma once

#include <array>
#include <cstddef>

#include "textio/line_editor.h"

namespace kelvor {

// The keys that one byte (or the timeout) completed, in the order they were typed.
struct DecodedKeys {
  std::array<Key, 2> keys{};
  std::size_t count = 0;

  const Key* begin() const { return keys.data(); }
  const Key* end() const { return keys.data() + count; }
};

class KeyDecoder {
 public:
  // One byte read from the terminal.
  DecodedKeys feed(unsigned char byte);

  // True while the bytes so far are an incomplete escape sequence.  Only then does the driver wait
  // 50 ms for a further byte before it calls timeout().
  bool pending() const { return state_ != State::kGround; }

  // No further byte came: a lone ESC is the Esc key; an unfinished longer sequence (ESC [,
  // ESC O, ESC [ 1 ; ...) is a special key the program does not know, refused.  Nothing when no
  // sequence is pending.
  DecodedKeys timeout();

  // Forgets a pending sequence (the driver discards the keys waiting).
  void reset() { state_ = State::kGround; }

 private:
  enum class State : unsigned char { kGround, kEscape, kCsi, kSs3, kConsoleFunction };
  // Long enough for every parameter text that means a key ("1;5", "24"); longer ones are refused.
  static constexpr std::size_t kMaxParameters = 4;

  void ground(unsigned char byte, DecodedKeys& out);
  KeyCode csi_key(unsigned char final_byte) const;

  State state_ = State::kGround;
  std::array<char, kMaxParameters> parameters_{};
  std::size_t parameter_length_ = 0;
  // an intermediate byte or too many parameter bytes: refused whatever the final byte
  bool unknown_ = false;
};

}  // namespace kelvor
