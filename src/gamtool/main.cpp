// gamtool: kelvor's reading, computation and number text on the command line.
// The commands and their options are in the table of commands.h; exit codes:
// 0 success, 1 findings or failed files, 2 usage.

#include <new>

#include "errors/float_env.h"
#include "gamtool/commands.h"
#include "gamtool/messages.h"
#include "platform/process.h"

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps its font cache for the life of the process, which cairo
// asks it for when it draws text: not a leak of ours, nor one to tell of on
// standard error, where gamtool's own messages go.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_options();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

int main(int argc, char** argv) {
  kelvor::init_floating_point(kelvor::platform::environment());
  kelvor::platform::ignore_broken_pipes();
  try {
    return gamtool::run_command_line(argc, argv, gamtool::all_commands());
  } catch (const std::bad_alloc&) {
    // Before any command: memory for the command line itself.
    gamtool::say_out_of_memory({});
    return gamtool::kFailed;
  }
}
