// File services: opening files below the start folder by their canonical
// names, block reads and writes, truncation and closing.
//
// Drive C: is the folder the program started in; its current directory is
// always the root.  A canonical path "C:\SUB\DATA.GAM" is resolved below the
// start folder one component at a time: the entry whose name is exactly the
// component, else the first (byte order) whose name matches it with a-z
// compared without regard to case.  Resolution never leaves the start folder,
// not even through a symbolic link.
//
// Every outcome is a Condition; the channel code maps it to a run-time error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelvor::platform {

enum class Condition : std::uint8_t {
  kOk,
  kFileNotFound,  // the last component does not exist
  kPathNotFound,  // a directory of the path does not exist
  kNoHandles,     // EMFILE, ENFILE
  kDenied,        // EACCES, EPERM, EISDIR, a directory opened for reading
  kSharing,       // a lock or sharing violation, ETXTBSY
  kCreateNoRoom,  // creating: the directory has no room for a new entry
  kCreateDenied,  // creating: denied otherwise
  kCreateFailed,  // creating: any other failure
  kShortWrite,    // the system takes no more bytes (ENOSPC, EDQUOT, EFBIG)
  kOther,         // any other failure
  kNoMemory,      // ENOMEM: the system has no memory for it
  // Device failures, which become run-time errors without asking the user.
  kWriteProtected,      // EROFS
  kNoSuchUnit,          // ENXIO, ENODEV
  kDriveNotReady,       // ENOMEDIUM
  kUnknownMedium,       // EMEDIUMTYPE
  kCharDeviceNotReady,  // ETIMEDOUT on a character device
  kDeviceFailure,       // EIO and any other failure of a device
};

bool is_device_failure(Condition c);

struct OpenedFile {
  Condition condition = Condition::kOk;
  int handle = -1;
  bool char_device = false;
  bool console = false;  // a terminal
  bool regular_file = false;
  std::uint64_t device = 0, inode = 0;  // identity of the opened file
};

// Remembers the current folder as drive C:.  Called once at start-up.
void set_start_folder();

// path is a canonical full path on drive C: (as the channel code builds it).
OpenedFile open_for_reading(std::string_view path);
OpenedFile open_for_writing(std::string_view path);
// Opens a device node such as /dev/ttyS0 or /dev/lp0.
OpenedFile open_device(const char* node, bool for_writing);
// Closes the handle of the opening just made, which the program cannot use
// after all (no memory for its channel): a file that the opening created is
// removed if it is still the one it created and still empty, so that the
// folder is as the opening found it.  Allocates nothing where openat2 is
// there (the walk in its place may find no memory, and the file stays).
void abandon_opening(int handle);

// Sixteen bytes, so that it comes back from a call in registers: the errno
// lies beside the condition.
struct IoResult {
  IoResult() = default;
  IoResult(Condition c, std::size_t n, int e = 0) : condition(c), error(e), count(n) {}
  Condition condition = Condition::kOk;
  int error = 0;  // the system's errno of a failed read, for a reason in words
  std::size_t count = 0;
};
// A read of up to size bytes; a termination signal noted meanwhile is acted on.
IoResult read_block(int handle, void* buffer, std::size_t size, bool char_device);
// The same read without acting on signals, for a thread other than the run's.
IoResult read_block_quietly(int handle, void* buffer, std::size_t size, bool char_device);
// Writes all of the bytes, again after a short write, until the system takes
// no more; a write of 0 bytes cuts the file at its current position.  A
// termination signal noted meanwhile is acted on once the bytes are out.
IoResult write_block(int handle, const void* bytes, std::size_t size, bool char_device);
Condition close_handle(int handle);
// The bytes of the file a handle is open on that lie after its current
// position; 0 when they cannot be told (a device, a failed query).
std::uint64_t bytes_after_position(int handle);

// Raw mode of a character device: terminal settings saved and put back at
// close; other character devices need nothing.
bool set_raw_mode(int handle);
void restore_mode(int handle);
// Serial line settings from an option text "speed[,parity[,data[,stop]]]";
// false when the text is not of that form (the line is then left alone).
bool set_serial_line(int handle, std::string_view options);

bool device_exists(const char* node);

}  // namespace kelvor::platform
