// The console: standard input and output, the terminal behind them, raw mode
// for the keyboard, and the screen that the echo of line entry goes to.
#pragma once

#include <string_view>

namespace kelvor::platform {

// Asks once whether standard input and standard output are terminals, saves
// the terminal settings and finds the screen's width.
void init_console();

bool stdin_is_console();
bool stdout_is_console();
// The console's line width: the terminal's columns at start-up (at most 254,
// 80 when the query fails) when standard output is a terminal, else 80.
int console_columns();
// The columns of the terminal that write_screen() reaches, at start-up: not
// limited to 254, and known also when standard output is redirected; 80 when
// the query fails or there is no such terminal.
int screen_columns();

// Standard output; write errors (a closed pipe) are ignored.
void write_stdout(std::string_view bytes);
// The terminal: standard output when it is one, else the keyboard's terminal.
void write_screen(std::string_view bytes);
// On the run's thread (the one that called init_console) the bytes of those
// two gather, and go out in order, in one write where they fit, before the
// program next reads or waits, changes a terminal's mode, opens, reads,
// writes or closes a file, or ends.  Sends them now.
void send_console_output();
bool have_screen();

// Raw mode of the keyboard: from a question until the dialogue ends (so that
// keys typed between the questions wait for the next one), and during the
// pause.  Leaving it puts back what the terminal has otherwise: raw when a
// channel holds it, else the settings found at start-up.
void enter_raw_mode();
void leave_raw_mode();

// A channel open on a terminal holds it raw for as long as it is open; the
// release puts back what the hold found.  Another handle is no terminal and
// needs nothing.  false when the terminal cannot be made raw.
bool hold_raw_mode(int handle);
void release_raw_mode(int handle);
// The same for the keyboard's own terminal, which KYBD: reads.
bool hold_keyboard_raw();
void release_keyboard_raw();
// A byte from the keyboard in raw mode: the byte, kTimeout when none came
// within timeout_ms (negative: wait for ever), or kEnd when the terminal is gone.
inline constexpr int kTimeout = -1;
inline constexpr int kEnd = -2;
int read_keyboard_byte(int timeout_ms);
bool key_waiting();
void discard_waiting_keys();

// Redirected standard input, byte by byte: the byte, or kEnd.
int read_stdin_byte();
// Gives a plain file on standard input back the bytes read ahead and not
// taken, so that the next reader of the shared handle starts after the last
// byte the program took.  Async-signal-safe; called on every way the
// process ends.
void put_back_unread_stdin();

void sleep_milliseconds(int ms);

// Puts the terminal settings found at start-up back, and those that the
// channels on terminals found; the program does not make them raw again.
void restore_terminal();
// The same, with only async-signal-safe calls.
void restore_terminal_from_signal();

// Around a stop of the process: the user's settings while it is stopped,
// then the program's modes again as they were.
void lend_terminal();
void reclaim_terminal();

}  // namespace kelvor::platform
