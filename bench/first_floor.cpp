// The floor of the time to the first question: a program that loads the same shared libraries as
// kelvor (the C library alone, the C++ run-time linked in), writes "? " at once and waits for one
// byte of its standard input.  kelvor_measure first-output times it beside kelvor.
#include <unistd.h>

int main() {
  if (write(STDOUT_FILENO, "? ", 2) != 2) return 1;
  char answer;
  return read(STDIN_FILENO, &answer, 1) < 0 ? 1 : 0;
}
