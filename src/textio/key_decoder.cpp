#include "textio/key_decoder.h"

#include <string_view>

namespace kelvor {

namespace {

constexpr unsigned char kEscByte = 0x1B;

bool is_parameter_or_intermediate(unsigned char byte) { return byte >= 0x20 && byte <= 0x3F; }
bool is_final(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }

void put(DecodedKeys& out, KeyCode code) { out.keys[out.count++] = Key{code}; }

// The key of ESC O and a final byte, and of ESC [ and a final byte without parameters.
KeyCode cursor_key(unsigned char final_byte) {
  switch (final_byte) {
    case 'C': return KeyCode::kRight;
    case 'D': return KeyCode::kLeft;
    case 'H': return KeyCode::kHome;
    case 'F': return KeyCode::kEnd;
    default: return KeyCode::kRefused;  // A and B (Up, Down) among them
  }
}

// The key of ESC O and a final byte.
KeyCode ss3_key(unsigned char final_byte) {
  return final_byte >= 'P' && final_byte <= 'S' ? KeyCode::kFunction : cursor_key(final_byte);
}

// The key of ESC [ n ~.
KeyCode tilde_key(std::string_view parameters) {
  if (parameters == "1" || parameters == "7") return KeyCode::kHome;
  if (parameters == "4" || parameters == "8") return KeyCode::kEnd;
  if (parameters == "2") return KeyCode::kIns;
  if (parameters == "3") return KeyCode::kDel;
  for (std::string_view f :
       {"11", "12", "13", "14", "15", "17", "18", "19", "20", "21", "23", "24"}) {
    if (parameters == f) return KeyCode::kFunction;
  }
  return KeyCode::kRefused;  // PgUp 5, PgDn 6, Ctrl-PgDn 6;5 and the rest
}

}  // namespace

DecodedKeys KeyDecoder::feed(unsigned char byte) {
  DecodedKeys out;
  switch (state_) {
    case State::kGround: ground(byte, out); break;
    case State::kEscape:
      if (byte == '[' || byte == 'O') {
        state_ = byte == '[' ? State::kCsi : State::kSs3;
        parameter_length_ = 0;
        unknown_ = false;
      } else {
        state_ = State::kGround;
        put(out, KeyCode::kEsc);
        ground(byte, out);
      }
      break;
    case State::kCsi:
    case State::kSs3:
      if (state_ == State::kCsi && byte == '[' && parameter_length_ == 0 && !unknown_) {
        state_ = State::kConsoleFunction;
      } else if (is_parameter_or_intermediate(byte)) {
        // Parameter bytes are kept for the CSI table; ESC O with any is a modified key, refused.
        if (state_ == State::kCsi && byte >= 0x30 && parameter_length_ < kMaxParameters) {
          parameters_[parameter_length_++] = static_cast<char>(byte);
        } else {
          unknown_ = true;
        }
      } else if (is_final(byte)) {
        const KeyCode code = unknown_                ? KeyCode::kRefused
                             : state_ == State::kSs3 ? ss3_key(byte)
                                                     : csi_key(byte);
        state_ = State::kGround;
        put(out, code);
      } else {
        state_ = State::kGround;
        put(out, KeyCode::kRefused);
        ground(byte, out);
      }
      break;
    case State::kConsoleFunction:
      state_ = State::kGround;
      if (byte >= 0x20 && byte <= 0x7E) {
        put(out, byte >= 'A' && byte <= 'E' ? KeyCode::kFunction : KeyCode::kRefused);
      } else {
        put(out, KeyCode::kRefused);
        ground(byte, out);
      }
      break;
  }
  return out;
}

DecodedKeys KeyDecoder::timeout() {
  DecodedKeys out;
  if (state_ == State::kEscape) {
    put(out, KeyCode::kEsc);
  } else if (state_ != State::kGround) {
    put(out, KeyCode::kRefused);
  }
  state_ = State::kGround;
  return out;
}

void KeyDecoder::ground(unsigned char byte, DecodedKeys& out) {
  if (byte == kEscByte) {
    state_ = State::kEscape;
  } else if (byte == 0x7F) {
    put(out, KeyCode::kBackspace);  // the terminal's Backspace; 7F from redirected input is typed
  } else {
    out.keys[out.count++] = key_of_byte(byte);
  }
}

KeyCode KeyDecoder::csi_key(unsigned char final_byte) const {
  const std::string_view parameters(parameters_.data(), parameter_length_);
  if (final_byte == '~') return tilde_key(parameters);
  if (parameters.empty()) return cursor_key(final_byte);
  if (parameters == "1;5") {
    switch (final_byte) {
      case 'C': return KeyCode::kCtrlRight;
      case 'D': return KeyCode::kCtrlLeft;
      case 'F': return KeyCode::kCtrlEnd;
      default: return KeyCode::kRefused;  // Ctrl-Home among them
    }
  }
  return KeyCode::kRefused;
}

}  // namespace kelvor
