#include "textio/line_editor.h"

#include <algorithm>
#include <cstring>

namespace kelvor {

namespace {

// A word, for Ctrl-Left and Ctrl-Right, is a run of ASCII letters and digits.
bool is_word_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

Key key_of_byte(unsigned char byte) {
  switch (byte) {
    case 2: return {KeyCode::kCtrlLeft};
    case 3: return {KeyCode::kBreak};
    case 5: return {KeyCode::kCtrlEnd};
    case 6: return {KeyCode::kCtrlRight};
    case 8: return {KeyCode::kBackspace};
    case 9: return {KeyCode::kTab};
    case 10: return {KeyCode::kLineFeed};
    case 11: return {KeyCode::kHome};
    case 13: return {KeyCode::kEnter};
    case 14: return {KeyCode::kEnd};
    case 18: return {KeyCode::kIns};
    case 20: return {KeyCode::kCtrlT};
    case 21:
    case 27: return {KeyCode::kEsc};
    case 28: return {KeyCode::kRight};
    case 29: return {KeyCode::kLeft};
    case 0:
    case 7:
    case 12:
    case 30:
    case 31: return {KeyCode::kRefused};
    default: return {KeyCode::kChar, byte};
  }
}

void LineEditor::reset() { *this = LineEditor(); }

LineEditor::Result LineEditor::feed(Key key) {
  if (key.code == KeyCode::kChar) {
    queue(static_cast<char>(key.ch));
    return waiting_ == kGroup ? commit() : Result::kContinue;
  }
  const bool refused = commit() == Result::kBeep;
  const Result result = act(key);
  if (result == Result::kEnter || result == Result::kBreak) {
    beep_before_end_ = refused;
    return result;
  }
  return refused ? Result::kBeep : result;
}

LineEditor::Result LineEditor::commit() {
  const std::size_t count = waiting_;
  if (count == 0) return Result::kContinue;
  waiting_ = 0;
  // The length the line would have: insert moves the rest right, overwrite extends it only past its
  // end.
  const std::size_t grown = insert_ ? length_ + count : std::max(length_, cursor_ + count);
  // Too long: the whole group is lost, nothing of it stored.
  if (grown > kMaxLine) return Result::kBeep;
  // Store the group at the cursor and stand after it.
  if (insert_)
    std::memmove(line_.data() + cursor_ + count, line_.data() + cursor_, length_ - cursor_);
  std::memcpy(line_.data() + cursor_, queue_.data(), count);
  length_ = grown;
  cursor_ += count;
  return Result::kContinue;
}

LineEditor::Result LineEditor::act(Key key) {
  switch (key.code) {
    case KeyCode::kEnter: insert_ = false; return Result::kEnter;
    case KeyCode::kBreak:
      // The answer is discarded; the cursor goes to the end so that "*Break*" follows the whole
      // line.
      insert_ = false;
      cursor_ = length_;
      return Result::kBreak;
    case KeyCode::kBackspace:
      if (cursor_ > 0) {
        erase_at(--cursor_);
      } else if (length_ > 0) {
        erase_at(0);
      }
      return Result::kContinue;
    case KeyCode::kDel:
      if (cursor_ < length_) erase_at(cursor_);
      return Result::kContinue;
    case KeyCode::kLeft:
      insert_ = false;
      if (cursor_ > 0) --cursor_;
      return Result::kContinue;
    case KeyCode::kRight:
      insert_ = false;
      if (cursor_ < length_) {
        ++cursor_;
      } else {
        queue(' ');  // the queue is empty after the commit in feed()
      }
      return Result::kContinue;
    case KeyCode::kHome:
      insert_ = false;
      cursor_ = 0;
      return Result::kContinue;
    case KeyCode::kEnd:
      insert_ = false;
      cursor_ = length_;
      return Result::kContinue;
    case KeyCode::kCtrlLeft:
      insert_ = false;
      while (cursor_ > 0 && !is_word_char(line_[cursor_ - 1])) --cursor_;
      while (cursor_ > 0 && is_word_char(line_[cursor_ - 1])) --cursor_;
      return Result::kContinue;
    case KeyCode::kCtrlRight:
      insert_ = false;
      while (cursor_ < length_ && is_word_char(line_[cursor_])) ++cursor_;
      while (cursor_ < length_ && !is_word_char(line_[cursor_])) ++cursor_;
      return Result::kContinue;
    case KeyCode::kCtrlEnd:
      insert_ = false;
      length_ = cursor_;
      return Result::kContinue;
    case KeyCode::kEsc:
      insert_ = false;
      length_ = 0;
      cursor_ = 0;
      return Result::kContinue;
    case KeyCode::kTab:
      // 1 to 8 blanks into the queue, which the commit in feed() has emptied.
      for (std::size_t n = kTabStop - cursor_ % kTabStop; n > 0; --n) queue(' ');
      return Result::kContinue;
    case KeyCode::kIns: insert_ = !insert_; return Result::kContinue;
    case KeyCode::kLineFeed: insert_ = false; return Result::kContinue;
    case KeyCode::kCtrlT:
    case KeyCode::kFunction:
    case KeyCode::kChar:  // handled by feed()
      return Result::kContinue;
    case KeyCode::kRefused: return Result::kBeep;
  }
  return Result::kBeep;  // a value outside the enumeration is some other special key
}

void LineEditor::erase_at(std::size_t index) {
  std::memmove(line_.data() + index, line_.data() + index + 1, length_ - index - 1);
  --length_;
}

std::size_t LineEditor::take_changed_from() {
  const std::size_t common = std::min(length_, shown_length_);
  std::size_t from = 0;
  while (from < common && line_[from] == shown_[from]) ++from;
  if (from == common && length_ == shown_length_) return npos;
  shown_ = line_;
  shown_length_ = length_;
  return from;
}

}  // namespace kelvor
