// The process: its environment and its end.
#pragma once

namespace kelvor::platform {

const char* const* environment();
// The processors this process may run on (its affinity), at least 1.
unsigned usable_processors();
[[noreturn]] void exit_process(int code);
// A write to a pipe whose reader has gone fails with EPIPE instead of ending
// the process, for a program that reports its failed writes itself.
void ignore_broken_pipes();

}  // namespace kelvor::platform
