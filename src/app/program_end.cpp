#include "app/program_end.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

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
  const FatalReportText text = fatal_report(error, error_state().site);
  write_console_line_end();
  write_console_text(text.view().substr(2, text.size - 4));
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
    } catch (const std::bad_alloc&) {
      write_report(FatalError{0, InternalFailure::kOutOfMemory});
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

FatalReportText fatal_report(const FatalError& error, CallSite site) {
  // The longest message has 22 characters: the report takes at most 89 bytes.
  FatalReportText text;
  const auto append = [&text](std::string_view piece) {
    std::memcpy(text.bytes + text.size, piece.data(), piece.size());
    text.size += piece.size();
  };
  const auto append_hex = [&text](std::uint16_t value) {
    for (int shift = 12; shift >= 0; shift -= 4)
      text.bytes[text.size++] = "0123456789ABCDEF"[(value >> shift) & 0xF];
  };
  append("\r\n");
  append(error.number == 0 ? internal_failure_message(error.internal)
                           : error_message(error.number));
  append(" in line No line number in module KELVOR   at address ");
  append_hex(site.segment);
  append(":");
  append_hex(site.offset);
  append("\r\n");
  return text;
}

namespace {

// Room for the exception objects of an error and of the errors of the end
// sequence, should the run's allocations have left none.
constexpr std::size_t kEndReserve = 64 * 1024;
std::atomic<char*> g_end_reserve{nullptr};

void give_back_the_reserve() {
  std::free(g_end_reserve.exchange(nullptr));
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

}  // namespace

bool reserve_memory_for_the_end() {
  // Not by new: a nothrow new that fails throws inside, and where the
  // exceptions' own room could not be had, that ends the process.
  char* reserve = static_cast<char*>(std::malloc(kEndReserve));
  if (reserve == nullptr) return false;
  g_end_reserve = reserve;
  std::set_new_handler(give_back_the_reserve);
  return true;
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
