// The floor of the time to the first question: a program that loads the same shared libraries as
// kelvor (the C library alone, the C++ run-time linked in), writes "? " at once and waits for one
// byte of its standard input.  kelvor_measure first-output times it beside kelvor.
//
// Built a second time with FIRST_FLOOR_WITH_EXCEPTIONS (kelvor_first_floor_cxx), it also holds the
// C++ run time's exception support, as every C++ program that throws does: its start, before main,
// sets aside the emergency room for exception objects, and with that starts the C library's heap.
#include <unistd.h>

#ifdef FIRST_FLOOR_WITH_EXCEPTIONS
#include <stdexcept>
#endif

int main(int argc, char**) {
#ifdef FIRST_FLOOR_WITH_EXCEPTIONS
  if (argc > 1) throw std::runtime_error("no arguments are taken");
#else
  (void)argc;
#endif
  if (write(STDOUT_FILENO, "? ", 2) != 2) return 1;
  char answer;
  return read(STDIN_FILENO, &answer, 1) < 0 ? 1 : 0;
}
