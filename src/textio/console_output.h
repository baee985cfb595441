// Console output (channel 0): the screen when standard output is a terminal,
// else redirected standard output, each with its own current column.
#pragma once

#include <cstdint>
#include <string_view>

namespace kelvor {

// Takes the destination and the line width from the platform's console.
void init_console_output();

// A console text, without the fit rule.
void write_console_text(std::string_view text);
void write_console_line_end();
std::uint8_t console_column();
std::uint8_t console_line_width();

// The bell, byte 7, to standard output.
void console_beep();

// The screen device channel SCRN: writes through the screen.
void write_screen_device(std::string_view text);

// Screen state for line entry, which draws its echo itself.  The column runs
// from 0 to the width; equal to the width means the cursor has passed the last
// column and the next character starts a new line (the deferred wrap).
bool console_on_screen();
unsigned screen_column();
void set_screen_column(unsigned column);

// How the echo of a typed line is laid out on the terminal: on the screen at
// the console's width, which a terminal wider than 254 columns does not wrap
// at by itself; beside redirected standard output at the width of the
// keyboard's terminal, which wraps there.
struct EchoLayout {
  unsigned width;
  bool terminal_wraps;
};
EchoLayout echo_layout();

// The byte string that shows a text on the terminal, with the control bytes
// that a file name may hold and the bytes from 128 up as their code page 437
// glyphs, one cell each; appended to out.  Advances the column as the screen
// would; where the terminal does not wrap at the width itself, a line end
// starts the next row.  Pure.
void render_screen_text(std::string_view text, unsigned width, unsigned& column, std::string& out,
                        bool terminal_wraps = true);

// The UTF-8 of the one cell the screen shows for a byte of a text: the
// control bytes, DEL and the bytes from 128 up as their code page 437
// glyphs, every other byte as itself.  Pure.
std::string_view screen_glyph(unsigned char byte);

}  // namespace kelvor
