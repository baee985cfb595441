// Start-up: the console, the floating-point environment and the signals,
// then the conversion run, which never returns.
#include <new>
#include <string_view>

#include "app/conversion_run.h"
#include "app/program_end.h"
#include "app/run_options.h"
#include "errors/float_env.h"
#include "errors/run_error.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "textio/channels.h"
#include "textio/console_output.h"

namespace {

void terminate_by_signal(int) {
  kelvor::close_channels_quietly();
  kelvor::platform::restore_terminal();
}

// The threads that convert a table: KELVOR_THREADS when it is a number from 1
// to 64, else as the processors say (RunOptions::kThreadsByProcessors).
unsigned conversion_threads() {
  for (const char* const* e = kelvor::platform::environment(); *e != nullptr; ++e) {
    std::string_view entry(*e);
    constexpr std::string_view kName = "KELVOR_THREADS=";
    if (!entry.starts_with(kName)) continue;
    entry.remove_prefix(kName.size());
    unsigned n = 0;
    for (char c : entry) {
      if (c < '0' || c > '9' || n > 64) {
        n = 0;
        break;
      }
      n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (n >= 1 && n <= 64) return n;
    break;
  }
  return kelvor::RunOptions::kThreadsByProcessors;
}

}  // namespace

int main() {
  using namespace kelvor;
  platform::set_start_folder();
  platform::init_console();
  init_console_output();
  // Without even the room that the end needs, nothing can be raised.
  if (!reserve_memory_for_the_end()) end_after_fatal(FatalError{0, InternalFailure::kOutOfMemory});
  try {
    if (auto message = init_floating_point(platform::environment()))
      platform::write_stdout(*message + "\r\n");
    platform::install_signal_handlers(terminate_by_signal);
    RunOptions options;
    options.threads = conversion_threads();
    options.read_ahead = options.threads != 1;
    run_conversion(options);
  } catch (const FatalError& e) {
    end_after_fatal(e);
  } catch (const TrappedError& e) {
    end_after_fatal(FatalError{e.number});
  } catch (const BreakRequest&) {
    end_on_break();
  } catch (const std::bad_alloc&) {
    end_after_fatal(FatalError{0, InternalFailure::kOutOfMemory});
  }
}
