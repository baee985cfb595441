// Numbered run-time errors, their messages, and the error trap.
//
// A failing operation calls raise_error and never returns.  The error travels
// as a C++ exception: TrappedError when the trap is armed and not handling (the
// run's failure handler catches it around an opening), FatalError otherwise
// (start-up catches it and makes the fatal report), AnswerCutError while a
// console answer is being cut (line entry catches it and asks again), and
// SpeculativeFault on a thread that converts records ahead of the run.
#pragma once

#include <cstdint>
#include <string_view>

namespace kelvor {

enum ErrorNumber : int {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kOutOfMemory = 7,
  kDivisionByZero = 11,
  kTypeMismatch = 13,
  kDeviceTimeout = 24,
  kDeviceFault = 25,
  kOutOfPaper = 27,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
  kFeatureRemoved = 80,
  kUnprintableError = 255,
};

// The message of an error number; numbers without a text of their own give
// "Unprintable error".
std::string_view error_message(int number);

// An internal failure of the run-time layer: no number, never trapped.
enum class InternalFailure { kStringSpaceCorrupt, kOutOfStackSpace, kOutOfMemory };
std::string_view internal_failure_message(InternalFailure failure);

struct TrappedError {
  int number;
};
struct FatalError {
  int number;  // 0 for an internal failure
  InternalFailure internal = InternalFailure::kStringSpaceCorrupt;
};
// The break key typed at a question: line entry raises it, and start-up
// turns it into the break end of the program.
struct BreakRequest {};
struct AnswerCutError {
  int number;
};
// An error of work done ahead of the run, on a thread of its own.
struct SpeculativeFault {
  int number;
};

// While one lives, raise_error on the calling thread only throws
// SpeculativeFault: the work is done ahead of the run, which may throw its
// result away, so its errors change nothing of the program's state.  The run
// does the work again itself where a fault was found, and raises it then.
// Scopes nest: the end of one puts back what it found.
class SpeculativeWork {
 public:
  SpeculativeWork();
  ~SpeculativeWork();
  SpeculativeWork(const SpeculativeWork&) = delete;
  SpeculativeWork& operator=(const SpeculativeWork&) = delete;

 private:
  bool outer_;
};

[[noreturn]] void raise_error(int number);

// The error trap of the run.  The run has exactly one handler per opening; the
// handler itself is the catch block around the opening, so the trap records
// only which one is armed.
enum class TrapHandler { kNone, kInputFailure, kOutputFailure };
void set_error_trap(TrapHandler handler);
void clear_error_trap();
// The handler has printed its lines and hands control back to the run.
void resume_after_trap();

// Line entry marks the stretch in which it cuts an answer out of its line.
void set_cutting_answer(bool cutting);

// The place in the run whose call is under way; the fatal report shows it.
struct CallSite {
  std::uint16_t segment;
  std::uint16_t offset;
};

struct ErrorState {
  int last_error = 0;
  std::uint8_t exit_status = 0;
  TrapHandler trap = TrapHandler::kNone;
  bool handling = false;
  bool cutting_answer = false;
  CallSite site{0, 0};
};
namespace run_error_detail {
extern ErrorState g_state;
}
inline ErrorState& error_state() { return run_error_detail::g_state; }
// Set before every call of the run, so kept inline.
inline void set_call_site(CallSite site) { run_error_detail::g_state.site = site; }

}  // namespace kelvor
