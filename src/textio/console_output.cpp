#include "textio/console_output.h"

#include <array>
#include <cstring>
#include <string>

#include "platform/terminal.h"

namespace kelvor {

namespace {

bool g_on_screen = false;
unsigned g_width = 80;
bool g_terminal_wraps = true;  // false on a terminal wider than the console
unsigned g_screen_column = 0;  // screen: 0..width
std::uint8_t g_redirected_column = 0;

// The most screen bytes that one byte of a text becomes: a tab's blanks,
// after the line end that starts a new row on a terminal wider than the
// console.
constexpr std::size_t kMostScreenBytes = 10;

// Code page 437 glyphs of the control bytes, in UTF-8.
constexpr const char* kGlyphs[32] = {
    " ",      "\u263A", "\u263B", "\u2665", "\u2666", "\u2663", "\u2660", "\u2022",
    "\u25D8", "\u25CB", "\u25D9", "\u2642", "\u2640", "\u266A", "\u266B", "\u263C",
    "\u25BA", "\u25C4", "\u2195", "\u203C", "\u00B6", "\u00A7", "\u25AC", "\u21A8",
    "\u2191", "\u2193", "\u2192", "\u2190", "\u221F", "\u2194", "\u25B2", "\u25BC",
};

// Code page 437 glyphs of the bytes from 128 up, in UTF-8: one cell each, so
// that a byte of an answer or a name is one cell on the screen whatever the
// terminal's character set, and no byte 80-9F reaches the terminal raw.
constexpr const char* kHighGlyphs[128] = {
    "\u00C7", "\u00FC", "\u00E9", "\u00E2", "\u00E4", "\u00E0", "\u00E5", "\u00E7", "\u00EA",
    "\u00EB", "\u00E8", "\u00EF", "\u00EE", "\u00EC", "\u00C4", "\u00C5", "\u00C9", "\u00E6",
    "\u00C6", "\u00F4", "\u00F6", "\u00F2", "\u00FB", "\u00F9", "\u00FF", "\u00D6", "\u00DC",
    "\u00A2", "\u00A3", "\u00A5", "\u20A7", "\u0192", "\u00E1", "\u00ED", "\u00F3", "\u00FA",
    "\u00F1", "\u00D1", "\u00AA", "\u00BA", "\u00BF", "\u2310", "\u00AC", "\u00BD", "\u00BC",
    "\u00A1", "\u00AB", "\u00BB", "\u2591", "\u2592", "\u2593", "\u2502", "\u2524", "\u2561",
    "\u2562", "\u2556", "\u2555", "\u2563", "\u2551", "\u2557", "\u255D", "\u255C", "\u255B",
    "\u2510", "\u2514", "\u2534", "\u252C", "\u251C", "\u2500", "\u253C", "\u255E", "\u255F",
    "\u255A", "\u2554", "\u2569", "\u2566", "\u2560", "\u2550", "\u256C", "\u2567", "\u2568",
    "\u2564", "\u2565", "\u2559", "\u2558", "\u2552", "\u2553", "\u256B", "\u256A", "\u2518",
    "\u250C", "\u2588", "\u2584", "\u258C", "\u2590", "\u2580", "\u03B1", "\u00DF", "\u0393",
    "\u03C0", "\u03A3", "\u03C3", "\u00B5", "\u03C4", "\u03A6", "\u0398", "\u03A9", "\u03B4",
    "\u221E", "\u03C6", "\u03B5", "\u2229", "\u2261", "\u00B1", "\u2265", "\u2264", "\u2320",
    "\u2321", "\u00F7", "\u2248", "\u00B0", "\u2219", "\u00B7", "\u221A", "\u207F", "\u00B2",
    "\u25A0", "\u00A0",
};

void screen_new_line(unsigned& column, std::string& out) {
  out += "\r\n";
  column = 0;
}

}  // namespace

void render_screen_text(std::string_view text, unsigned width, unsigned& column, std::string& out,
                        bool terminal_wraps) {
  // Past the last column the next cell starts a new row: the terminal's own
  // deferred wrap, or a line end of ours on a terminal wider than the console.
  auto wrap = [&] {
    if (column < width) return;
    if (!terminal_wraps) out += "\r\n";
    column = 0;
  };
  for (unsigned char c : text) {
    switch (c) {
      case 7: out += '\a'; continue;
      case 9: {
        wrap();
        unsigned next = (column / 8 + 1) * 8;
        if (next > width) next = width;
        out.append(next - column, ' ');
        column = next;
        continue;
      }
      case 10:
      case 13: screen_new_line(column, out); continue;
      case 11:
        out += "\x1b[H";
        column = 0;
        continue;
      case 12:
        out += "\x1b[H\x1b[2J";
        column = 0;
        continue;
      case 28:
        out += "\x1b[C";
        if (column < width) ++column;
        continue;
      case 29:
        out += "\x1b[D";
        if (column > 0) --column;
        continue;
      case 30: out += "\x1b[A"; continue;
      case 31: out += "\x1b[B"; continue;
      default: break;
    }
    wrap();
    out += screen_glyph(c);
    ++column;
  }
}

std::string_view screen_glyph(unsigned char byte) {
  // The printable bytes stand for themselves, each in a string of its own.
  static constexpr auto kPrintable = [] {
    std::array<char, 2 * 128> table{};
    for (int c = 0; c < 128; ++c) table[2 * c] = static_cast<char>(c);
    return table;
  }();
  if (byte < 32) return kGlyphs[byte];
  if (byte == 0x7F) return "\u2302";  // a terminal shows DEL as nothing: its glyph keeps one cell
  if (byte >= 0x80) return kHighGlyphs[byte - 0x80];
  return {&kPrintable[2 * byte], 1};
}

void init_console_output() {
  g_on_screen = platform::stdout_is_console();
  g_width = static_cast<unsigned>(platform::console_columns());
  g_terminal_wraps = !g_on_screen || platform::screen_columns() <= platform::console_columns();
  g_screen_column = 0;
  g_redirected_column = 0;
}

void write_console_text(std::string_view text) {
  if (text.empty()) return;
  // A short text is done in place, without allocating: the fatal report and
  // the end of the program show theirs when memory may be gone.
  char in_place[1024];
  if (g_on_screen) {
    if (kMostScreenBytes * text.size() > sizeof in_place) {
      std::string out;
      render_screen_text(text, g_width, g_screen_column, out, g_terminal_wraps);
      platform::write_screen(out);
      return;
    }
    std::size_t size = 0;
    std::string cell;  // within its own small room
    for (std::size_t i = 0; i < text.size(); ++i) {
      cell.clear();
      render_screen_text(text.substr(i, 1), g_width, g_screen_column, cell, g_terminal_wraps);
      std::memcpy(in_place + size, cell.data(), cell.size());
      size += cell.size();
    }
    platform::write_screen(std::string_view(in_place, size));
    return;
  }
  // A line end takes two bytes for one.
  std::string long_text;
  char* out = in_place;
  if (2 * text.size() > sizeof in_place) {
    long_text.resize(2 * text.size());
    out = long_text.data();
  }
  std::size_t size = 0;
  for (unsigned char c : text) {
    if (c == 13 || c == 10) {
      out[size++] = '\r';
      out[size++] = '\n';
      g_redirected_column = 0;
    } else {
      out[size++] = static_cast<char>(c);
      g_redirected_column = static_cast<std::uint8_t>(c == 9 ? (g_redirected_column / 8 + 1) * 8
                                                             : g_redirected_column + 1);
    }
  }
  platform::write_stdout(std::string_view(out, size));
}

void write_console_line_end() {
  if (g_on_screen) {
    platform::write_screen("\r\n");
    g_screen_column = 0;
  } else {
    platform::write_stdout("\r\n");
    g_redirected_column = 0;
  }
}

std::uint8_t console_column() {
  return g_on_screen ? static_cast<std::uint8_t>(g_screen_column) : g_redirected_column;
}

std::uint8_t console_line_width() { return static_cast<std::uint8_t>(g_width); }

void console_beep() { platform::write_stdout("\a"); }

void write_screen_device(std::string_view text) {
  if (!platform::have_screen()) {
    // No terminal at all: the screen is redirected standard output.
    write_console_text(text);
    return;
  }
  std::string out;
  render_screen_text(text, g_width, g_screen_column, out, g_terminal_wraps);
  platform::write_screen(out);
}

bool console_on_screen() { return g_on_screen; }
unsigned screen_column() { return g_screen_column; }
void set_screen_column(unsigned column) { g_screen_column = column; }

EchoLayout echo_layout() {
  if (g_on_screen) return {g_width, g_terminal_wraps};
  return {static_cast<unsigned>(platform::screen_columns()), true};
}

}  // namespace kelvor
