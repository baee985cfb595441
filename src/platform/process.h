// The process: its environment and its end.
#pragma once

namespace kelvor::platform {

const char* const* environment();
// The processors this process may run on (its affinity), at least 1.
unsigned usable_processors();
[[noreturn]] void exit_process(int code);

}  // namespace kelvor::platform
