// Start-up: the console, the floating-point environment and the signals,
// then the conversion run, which never returns.
#include <new>

#include "app/conversion_run.h"
#include "errors/float_env.h"
#include "errors/program_end.h"
#include "errors/run_error.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "textio/console_output.h"

namespace {

void terminate_by_signal(int) {
  kelvor::close_channels_quietly();
  kelvor::platform::restore_terminal();
}

}  // namespace

int main() {
  using namespace kelvor;
  platform::set_start_folder();
  platform::init_console();
  init_console_output();
  if (auto message = init_floating_point(platform::environment())) platform::write_stdout(*message + "\r\n");
  platform::install_signal_handlers(terminate_by_signal);
  try {
    run_conversion();
  } catch (const FatalError& e) {
    end_after_fatal(e);
  } catch (const TrappedError& e) {
    end_after_fatal(FatalError{e.number});
  } catch (const std::bad_alloc&) {
    end_after_fatal(FatalError{0, InternalFailure::kOutOfMemory});
  }
}
