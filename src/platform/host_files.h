// Files of the host named by their own paths, for the companion commands: no
// drive letters, no name rules, no start folder.  "-" is standard input or
// standard output.  Every failure carries the system's own reason (an errno),
// which reason_of turns into its text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace kelvor::platform {

// The system's text for an errno ("No such file or directory").
std::string reason_of(int error);

struct HostInput {
  int handle = -1;        // -1 when the opening failed
  int error = 0;          // the errno of that failure
  bool standard = false;  // standard input: never closed
  bool regular_file = false;
  std::uint64_t size = 0;  // of a regular file when it was opened
};

// Opens a file for reading by its path; "-" is standard input.  A folder is
// refused with EISDIR, as reading it would fail later.
HostInput open_host_input(const std::string& path);
// Closes what open_host_input opened (standard input stays open).
void close_host_input(const HostInput& input);
// An input is read with read_block_quietly (platform/files.h), whose
// outcome carries the errno of a failure.

// The device and inode of an existing file, {0, 0} when there is none ("-"
// included).
using FileIdentity = std::pair<std::uint64_t, std::uint64_t>;
FileIdentity file_identity(const std::string& path);
bool is_directory(const std::string& path);
bool stderr_is_terminal();

// An output that replaces its target only once it is complete: a regular
// file (or one yet to be made) is written beside the target under a
// temporary name in the same folder and renamed over it at commit, with the
// target's permissions where it exists, else 0666 less the umask; anything
// else ("-", a device, a FIFO) is written directly.  A symbolic link is
// followed: the file it names is replaced, the link stays.  Until commit
// nothing of the target changes; an output dropped before it leaves the
// folder as it found it.
class ReplacingFile {
 public:
  ReplacingFile() = default;
  ~ReplacingFile();  // drops an output not committed
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // False with error() set when the output cannot be made.
  bool open(const std::string& target);
  // All of the bytes, or false with error() set (ENOSPC when the system
  // takes no more).
  bool write(const void* bytes, std::size_t size);
  // Closes the output and puts it in the target's place; false with error().
  bool commit();
  // Removes the temporary file (nothing for a direct output).
  void drop();
  int error() const { return error_; }

 private:
  int handle_ = -1;
  int error_ = 0;
  bool direct_ = false;
  std::string temporary_, target_;
};

}  // namespace kelvor::platform
