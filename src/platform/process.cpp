#include "platform/process.h"

#include <unistd.h>

#include <cstdlib>

extern char** environ;

namespace kelvor::platform {

const char* const* environment() { return environ; }

void exit_process(int code) { std::exit(code & 0xFF); }

}  // namespace kelvor::platform
