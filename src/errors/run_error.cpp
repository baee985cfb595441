#include "errors/run_error.h"

#include "errors/float_env.h"

namespace kelvor {

namespace run_error_detail {
ErrorState g_state;
}
using run_error_detail::g_state;

std::string_view error_message(int number) {
  switch (number) {
    case kIllegalFunctionCall: return "Illegal function call";
    case kOverflow: return "Overflow";
    case kOutOfMemory: return "Out of memory";
    case kDivisionByZero: return "Division by zero";
    case kTypeMismatch: return "Type mismatch";
    case kDeviceTimeout: return "Device timeout";
    case kDeviceFault: return "Device fault";
    case kOutOfPaper: return "Out of paper";
    case kBadFileNameOrNumber: return "Bad file name or number";
    case kFileNotFound: return "File not found";
    case kBadFileMode: return "Bad file mode";
    case kFileAlreadyOpen: return "File already open";
    case kDeviceIoError: return "Device I/O error";
    case kDiskFull: return "Disk full";
    case kInputPastEnd: return "Input past end of file";
    case kBadFileName: return "Bad file name";
    case kTooManyFiles: return "Too many files";
    case kDeviceUnavailable: return "Device unavailable";
    case kPermissionDenied: return "Permission denied";
    case kDiskNotReady: return "Disk not ready";
    case kDiskMediaError: return "Disk-media error";
    case kPathFileAccessError: return "Path/File access error";
    case kPathNotFound: return "Path not found";
    case kFeatureRemoved: return "Feature removed";
    default: return "Unprintable error";
  }
}

std::string_view internal_failure_message(InternalFailure failure) {
  switch (failure) {
    case InternalFailure::kStringSpaceCorrupt: return "String space corrupt";
    case InternalFailure::kOutOfStackSpace: return "Out of stack space";
    case InternalFailure::kOutOfMemory: return "Out of memory";
  }
  return "String space corrupt";
}

namespace {
thread_local bool t_speculative = false;
}  // namespace

SpeculativeWork::SpeculativeWork() : outer_(t_speculative) { t_speculative = true; }
SpeculativeWork::~SpeculativeWork() { t_speculative = outer_; }

void raise_error(int number) {
  if (t_speculative) throw SpeculativeFault{number};
  ErrorState& s = g_state;
  // An error while an answer is cut: line entry reports it and asks again.
  if (s.cutting_answer) throw AnswerCutError{number};
  // The floating-point state is reset before any handler or report sees the error; the throw
  // abandons the operation under way.
  s.last_error = number;
  reset_floating_point();
  // A numbered error under an armed, idle trap goes to the run's handler.
  if (s.trap != TrapHandler::kNone && !s.handling) {
    s.handling = true;
    throw TrappedError{number};
  }
  // Any other error is fatal, one raised while the handler runs included.
  s.handling = false;
  s.exit_status = 255;
  throw FatalError{number};
}

void set_error_trap(TrapHandler handler) { g_state.trap = handler; }
void clear_error_trap() { g_state.trap = TrapHandler::kNone; }
void resume_after_trap() { g_state.handling = false; }
void set_cutting_answer(bool cutting) { g_state.cutting_answer = cutting; }

}  // namespace kelvor
