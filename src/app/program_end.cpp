#include "app/program_end.h"

#include <cstdio>

#include "platform/process.h"
#include "platform/terminal.h"
#include "textio/channels.h"
#include "textio/console_output.h"

namespace kelvor {

namespace {

constexpr int kPauseDelayMs = 300;

// Marks the break end so that the pause follows; no run-time error has it.
constexpr int kBreakMark = 0x100;

// The report's own line ends are line ends of the console, once each.
void write_report(const FatalError& error) {
  std::string text = fatal_report(error, error_state().site);
  write_console_line_end();
  write_console_text(std::string_view(text).substr(2, text.size() - 4));
  write_console_line_end();
}

// Each error raised while a channel closes gets its own report; the
// failing channel is gone by then, so the sequence goes on with the rest.
void close_all_reporting() {
  for (;;) {
    try {
      close_all_channels();
      return;
    } catch (const FatalError& e) {
      write_report(e);
    } catch (const TrappedError& e) {
      write_report(FatalError{e.number});
    }
  }
}

// Waits for one key; a key that sends several bytes is taken whole.
void wait_for_key() {
  platform::enter_raw_mode();
  platform::sleep_milliseconds(kPauseDelayMs);
  platform::discard_waiting_keys();
  if (platform::read_keyboard_byte(-1) == 0x1b) {
    while (platform::read_keyboard_byte(50) >= 0) {
    }
  }
  platform::discard_waiting_keys();
  platform::leave_raw_mode();
}

[[noreturn]] void end_sequence() {
  ErrorState& s = error_state();
  s.trap = TrapHandler::kNone;
  s.handling = false;
  s.cutting_answer = false;
  // Every channel is closed first, so that bytes waiting in an output buffer reach their file.
  close_all_reporting();
  // The return-to-system pause.
  if (s.last_error != 0 && platform::stdin_is_console() && platform::stdout_is_console()) {
    write_console_line_end();
    write_console_text("Hit any key to return to system");
    wait_for_key();
    write_console_line_end();
  }
  // What the program took over at start-up is handed back before the process ends.
  platform::restore_terminal();
  platform::put_back_unread_stdin();
  platform::exit_process(s.exit_status);
}

}  // namespace

std::string fatal_report(const FatalError& error, CallSite site) {
  std::string text = "\r\n";
  text += error.number == 0 ? internal_failure_message(error.internal) : error_message(error.number);
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", site.segment, site.offset);
  text += " in line No line number in module KELVOR   at address ";
  text += address;
  text += "\r\n";
  return text;
}

void end_program() {
  error_state().last_error = 0;
  end_sequence();
}

void end_on_break() {
  platform::discard_waiting_keys();
  write_console_text("*Break*");
  error_state().last_error = kBreakMark;
  end_sequence();
}

void end_after_fatal(const FatalError& error) {
  ErrorState& s = error_state();
  s.exit_status = 255;
  // An internal failure has no number, but the pause follows as for an error.
  if (error.number == 0) s.last_error = kUnprintableError;
  write_report(error);
  end_sequence();
}

// close_all_channels closes one channel at a time and stops at the first error,
// which leaves that channel closed and the rest open: one attempt for each of
// the 255 channels that can be open, and one more that finds the table empty.
constexpr int kCloseAttempts = 255 + 1;

void close_channels_quietly() {
  for (int attempts = 0; attempts < kCloseAttempts; ++attempts) {
    try {
      close_all_channels();
      return;
    } catch (...) {
    }
  }
}

}  // namespace kelvor
