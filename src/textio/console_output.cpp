#include "textio/console_output.h"

#include <cstring>
#include <string>

#include "platform/terminal.h"

namespace kelvor {

namespace {

bool g_on_screen = false;
unsigned g_width = 80;
unsigned g_screen_column = 0;     // screen: 0..width
std::uint8_t g_redirected_column = 0;

// The most screen bytes that one byte of a text becomes: a tab's blanks.
constexpr std::size_t kMostScreenBytes = 8;

// Code page 437 glyphs of the control bytes, in UTF-8.
constexpr const char* kGlyphs[32] = {
    " ",  "\u263A", "\u263B", "\u2665", "\u2666", "\u2663", "\u2660", "\u2022",
    "\u25D8", "\u25CB", "\u25D9", "\u2642", "\u2640", "\u266A", "\u266B", "\u263C",
    "\u25BA", "\u25C4", "\u2195", "\u203C", "\u00B6", "\u00A7", "\u25AC", "\u21A8",
    "\u2191", "\u2193", "\u2192", "\u2190", "\u221F", "\u2194", "\u25B2", "\u25BC",
};

void screen_new_line(unsigned& column, std::string& out) {
  out += "\r\n";
  column = 0;
}

}  // namespace

void render_screen_text(std::string_view text, unsigned width, unsigned& column, std::string& out) {
  for (unsigned char c : text) {
    switch (c) {
      case 7: out += '\a'; continue;
      case 9: {
        if (column >= width) column = 0;
        unsigned next = (column / 8 + 1) * 8;
        if (next > width) next = width;
        out.append(next - column, ' ');
        column = next;
        continue;
      }
      case 10:
      case 13: screen_new_line(column, out); continue;
      case 11: out += "\x1b[H"; column = 0; continue;
      case 12: out += "\x1b[H\x1b[2J"; column = 0; continue;
      case 28: out += "\x1b[C"; if (column < width) ++column; continue;
      case 29: out += "\x1b[D"; if (column > 0) --column; continue;
      case 30: out += "\x1b[A"; continue;
      case 31: out += "\x1b[B"; continue;
      default: break;
    }
    // The terminal wraps by itself once the cursor has passed the last column.
    if (column >= width) column = 0;
    if (c < 32) {
      out += kGlyphs[c];
    } else if (c == 0x7F) {
      out += "\u2302";  // a terminal shows DEL as nothing: its glyph keeps one cell
    } else {
      out += static_cast<char>(c);
    }
    ++column;
  }
}

void init_console_output() {
  g_on_screen = platform::stdout_is_console();
  g_width = static_cast<unsigned>(platform::console_columns());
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
      render_screen_text(text, g_width, g_screen_column, out);
      platform::write_screen(out);
      return;
    }
    std::size_t size = 0;
    std::string cell;  // within its own small room
    for (std::size_t i = 0; i < text.size(); ++i) {
      cell.clear();
      render_screen_text(text.substr(i, 1), g_width, g_screen_column, cell);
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
      g_redirected_column = static_cast<std::uint8_t>(c == 9 ? (g_redirected_column / 8 + 1) * 8 : g_redirected_column + 1);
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
    platform::write_stdout(text);
    return;
  }
  std::string out;
  render_screen_text(text, g_width, g_screen_column, out);
  platform::write_screen(out);
}

bool console_on_screen() { return g_on_screen; }
unsigned screen_column() { return g_screen_column; }
void set_screen_column(unsigned column) { g_screen_column = column; }
unsigned screen_width() { return g_width; }

}  // namespace kelvor
