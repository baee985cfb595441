// The process: its environment and its end.
#pragma once

namespace kelvor::platform {

const char* const* environment();
[[noreturn]] void exit_process(int code);

}  // namespace kelvor::platform
