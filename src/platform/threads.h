// Helper threads of the run: the threads that read an input file ahead,
// write a table behind and convert records ahead.
#pragma once

#include <functional>
#include <thread>

namespace kelvor::platform {

// Starts a thread that helps the run: it has every signal blocked but those
// of a fault, so that every other signal reaches the run's own thread, the
// one that acts on them.  Throws std::system_error when no thread can be had.
std::thread start_helper_thread(std::function<void()> body);

}  // namespace kelvor::platform
