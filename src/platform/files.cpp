#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "platform/path_walk.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace kelvor::platform {

namespace {

int g_start_folder = AT_FDCWD;

// The file that the last opening for writing created, while it may still be
// abandoned: its handle, its identity and its path below the start folder.
struct Created {
  int handle = -1;
  std::uint64_t device = 0, inode = 0;
  std::string path;
};
Created g_created;

void forget_creation() { g_created.handle = -1; }

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

// openat below the start folder, never leaving it, not even through a
// symbolic link (see platform/path_walk.h).
int open_beneath(const std::string& relative, int flags, mode_t mode) {
  for (;;) {
    int fd = open_beneath_folder(g_start_folder, relative, flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
    check_pending_signal();
  }
}

enum class Lookup { kFound, kMissing, kFailed };

// Finds the host name of one canonical component in a directory.
Lookup find_entry(const std::string& directory, std::string_view component,
                  std::string& host_name) {
  int fd = open_beneath(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? Lookup::kMissing : Lookup::kFailed;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return Lookup::kFailed;
  }
  bool exact = false, found = false;
  while (dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (name == component) {
      host_name.assign(name);
      exact = true;
      break;
    }
    if (ascii_equal_ignoring_case(name, component) && (!found || name < host_name)) {
      host_name.assign(name);
      found = true;
    }
  }
  closedir(dir);
  return exact || found ? Lookup::kFound : Lookup::kMissing;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Whether a host path below the start folder is a folder.
bool is_folder(const std::string& relative) {
  int fd = open_beneath(relative, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return errno != ENOENT && errno != ENOTDIR;
  close(fd);
  return true;
}

// A last component NUL or CON, with or without an extension, is a device.
const char* reserved_device(std::string_view component) {
  std::string_view stem = component.substr(0, component.find('.'));
  if (ascii_equal_ignoring_case(stem, "NUL")) return "/dev/null";
  if (ascii_equal_ignoring_case(stem, "CON")) return "/dev/tty";
  return nullptr;
}

struct Resolved {
  Condition condition = Condition::kOk;
  std::string relative;  // host path below the start folder, when found
  std::string missing;   // the canonical last component, when it does not exist
  const char* device = nullptr;
};

Resolved resolve(std::string_view path) {
  Resolved r;
  std::size_t i = (path.size() >= 2 && path[1] == ':') ? 2 : 0;
  std::string directory;
  for (;;) {
    while (i < path.size() && is_separator(path[i])) ++i;
    if (i >= path.size()) {
      // The path ends in a separator, so it names a folder: no file to open.
      // When there is no such folder, a directory of the path is missing.
      r.condition =
          directory.empty() || is_folder(directory) ? Condition::kDenied : Condition::kPathNotFound;
      return r;
    }
    std::size_t end = i;
    while (end < path.size() && !is_separator(path[end])) ++end;
    std::string_view component = path.substr(i, end - i);
    std::size_t next = end;
    while (next < path.size() && is_separator(path[next])) ++next;
    // A component followed by a separator is a folder, even at the end.
    bool last = end >= path.size();
    if (last && (r.device = reserved_device(component)) != nullptr) return r;
    std::string host;
    switch (find_entry(directory, component, host)) {
      case Lookup::kFound: break;
      case Lookup::kMissing:
        r.condition = last ? Condition::kFileNotFound : Condition::kPathNotFound;
        if (last) {
          r.missing.assign(component);
          r.relative = directory;
        }
        return r;
      case Lookup::kFailed:
        r.condition = errno == EMFILE || errno == ENFILE ? Condition::kNoHandles
                      : errno == ENOMEM                  ? Condition::kNoMemory
                                                         : Condition::kPathNotFound;
        return r;
    }
    if (!directory.empty()) directory += '/';
    directory += host;
    if (last) {
      r.relative = directory;
      return r;
    }
    i = next;
  }
}

Condition open_condition(int error) {
  switch (error) {
    case ENOMEM: return Condition::kNoMemory;
    case ENOENT: return Condition::kFileNotFound;
    case ENOTDIR: return Condition::kPathNotFound;
    case EMFILE:
    case ENFILE: return Condition::kNoHandles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EXDEV:
    case ELOOP: return Condition::kDenied;
    case EWOULDBLOCK:
    case ETXTBSY: return Condition::kSharing;
    case EROFS: return Condition::kWriteProtected;
    case ENXIO:
    case ENODEV: return Condition::kNoSuchUnit;
    case ENOMEDIUM: return Condition::kDriveNotReady;
    case EMEDIUMTYPE: return Condition::kUnknownMedium;
    case EIO: return Condition::kDeviceFailure;
    default: return Condition::kOther;
  }
}

Condition create_condition(int error) {
  switch (error) {
    case ENOMEM: return Condition::kNoMemory;
    case ENOSPC:
    case EDQUOT: return Condition::kCreateNoRoom;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EXDEV:
    case ELOOP: return Condition::kCreateDenied;
    case ENOENT:
    case ENOTDIR: return Condition::kPathNotFound;
    case EMFILE:
    case ENFILE: return Condition::kNoHandles;
    case EROFS: return Condition::kWriteProtected;
    case EIO: return Condition::kDeviceFailure;
    default: return Condition::kCreateFailed;
  }
}

Condition io_condition(int error, bool char_device) {
  switch (error) {
    // No room is a full disk; a device that reports it has failed.
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return char_device ? Condition::kDeviceFailure : Condition::kShortWrite;
    case EWOULDBLOCK:
    case ETXTBSY: return Condition::kSharing;
    case EACCES:
    case EPERM: return Condition::kDenied;
    case EROFS: return Condition::kWriteProtected;
    case ENXIO:
    case ENODEV: return Condition::kNoSuchUnit;
    case ENOMEDIUM: return Condition::kDriveNotReady;
    case EMEDIUMTYPE: return Condition::kUnknownMedium;
    case ETIMEDOUT: return char_device ? Condition::kCharDeviceNotReady : Condition::kDeviceFailure;
    case EIO: return Condition::kDeviceFailure;
    default: return char_device ? Condition::kDeviceFailure : Condition::kOther;
  }
}

// Finishes an open: blocking reads and writes from here on, and what the
// handle is.  O_NONBLOCK at the open keeps a FIFO without a peer from hanging.
OpenedFile describe(int fd) {
  OpenedFile f;
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    f.condition = Condition::kOther;
    close(fd);
    return f;
  }
  f.handle = fd;
  f.char_device = S_ISCHR(st.st_mode);
  f.console = f.char_device && isatty(fd);
  f.regular_file = S_ISREG(st.st_mode);
  f.device = st.st_dev;
  f.inode = st.st_ino;
  return f;
}

OpenedFile failed(Condition c) {
  OpenedFile f;
  f.condition = c;
  return f;
}

constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

}  // namespace

bool is_device_failure(Condition c) { return c >= Condition::kWriteProtected; }

void set_start_folder() {
  int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) g_start_folder = fd;
}

OpenedFile open_device(const char* node, bool for_writing) {
  send_console_output();
  arm_signal_handlers();
  forget_creation();
  int fd;
  do {
    fd = open(node, (for_writing ? O_WRONLY : O_RDONLY) | kOpenFlags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return failed(open_condition(errno));
  return describe(fd);
}

OpenedFile open_for_reading(std::string_view path) {
  send_console_output();
  arm_signal_handlers();
  forget_creation();
  Resolved r = resolve(path);
  if (r.device != nullptr) return open_device(r.device, false);
  if (r.condition != Condition::kOk) return failed(r.condition);
  int fd = open_beneath(r.relative, O_RDONLY | kOpenFlags, 0);
  if (fd < 0) return failed(open_condition(errno));
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return failed(Condition::kDenied);
  }
  return describe(fd);
}

OpenedFile open_for_writing(std::string_view path) {
  send_console_output();
  arm_signal_handlers();
  forget_creation();
  Resolved r = resolve(path);
  if (r.device != nullptr) return open_device(r.device, true);
  if (r.condition == Condition::kFileNotFound && !r.missing.empty()) {
    // The descriptor that creates the file writes it: a file that the umask
    // makes read-only could not be opened again, and a name that changed
    // meanwhile could not leave an empty file behind a failed opening.
    std::string created = r.relative.empty() ? r.missing : r.relative + "/" + r.missing;
    int fd = open_beneath(created, O_WRONLY | O_CREAT | O_EXCL | kOpenFlags, 0666);
    if (fd < 0) return failed(create_condition(errno));
    OpenedFile f = describe(fd);
    if (f.condition == Condition::kOk) {
      g_created.path = std::move(created);
      g_created.device = f.device;
      g_created.inode = f.inode;
      g_created.handle = f.handle;
    }
    return f;
  }
  if (r.condition != Condition::kOk) return failed(r.condition);
  int fd = open_beneath(r.relative, O_WRONLY | kOpenFlags, 0);
  if (fd < 0) return failed(open_condition(errno));
  return describe(fd);
}

void abandon_opening(int handle) {
  struct stat st {};
  const bool created =
      handle >= 0 && g_created.handle == handle && fstat(handle, &st) == 0 && st.st_size == 0;
  close_handle(handle);
  if (!created) return;
  const std::string_view path = g_created.path;
  const std::size_t slash = path.rfind('/');
  const std::string_view folder = slash == std::string_view::npos ? "" : path.substr(0, slash);
  const std::string_view name = path.substr(slash + 1);
  char entry[NAME_MAX + 1];
  if (name.size() > NAME_MAX) return;
  std::memcpy(entry, name.data(), name.size());
  entry[name.size()] = '\0';
  int fd = -1;
  try {
    do {
      fd = open_beneath_folder(g_start_folder, folder, O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    } while (fd < 0 && errno == EINTR);
  } catch (const std::bad_alloc&) {
    return;  // the walk without openat2 found no memory: the file stays
  }
  if (fd < 0) return;
  // Still the file it created, and still empty.
  if (fstatat(fd, entry, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
      static_cast<std::uint64_t>(st.st_dev) == g_created.device &&
      static_cast<std::uint64_t>(st.st_ino) == g_created.inode && st.st_size == 0)
    unlinkat(fd, entry, 0);
  close(fd);
}

namespace {

// A FIFO, a socket or a terminal can keep a write waiting for ever (a reader
// that never reads, a stopped line).  On such a handle the run's writes are
// made without blocking and wait in poll, together with the signal wake-up,
// so that a signal that comes just before the wait still ends it.
enum class Waiting : unsigned char { kUnknown, kNever, kMay, kMayWritten };
}  // namespace

std::uint64_t bytes_after_position(int handle) {
  struct stat st {};
  if (fstat(handle, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  const off_t at = lseek(handle, 0, SEEK_CUR);
  if (at < 0 || at >= st.st_size) return 0;
  return static_cast<std::uint64_t>(st.st_size - at);
}

namespace {

constexpr int kKnownHandles = 256;
Waiting g_waiting[kKnownHandles];

Waiting waiting_of(int handle) {
  Waiting* known = handle >= 0 && handle < kKnownHandles ? &g_waiting[handle] : nullptr;
  if (known != nullptr && *known != Waiting::kUnknown) return *known;
  struct stat st {};
  Waiting w = Waiting::kNever;
  if (fstat(handle, &st) == 0 &&
      (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || (S_ISCHR(st.st_mode) && isatty(handle)))) {
    w = Waiting::kMay;
  }
  if (known != nullptr) *known = w;
  return w;
}

void set_nonblocking(int handle) {
  int flags = fcntl(handle, F_GETFL);
  if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(handle, F_SETFL, flags | O_NONBLOCK);
}

// Whether writes to the handle wait in poll; sets them up on the first write.
bool writes_wait_in_poll(int handle) {
  switch (waiting_of(handle)) {
    case Waiting::kMayWritten: return true;
    case Waiting::kMay:
      set_nonblocking(handle);
      if (handle < kKnownHandles) g_waiting[handle] = Waiting::kMayWritten;
      return true;
    default: return false;
  }
}

// One read, retried while it is interrupted; act_on_signals calls check_pending_signal after it and
// at each interruption.
IoResult read_once(int handle, void* buffer, std::size_t size, bool char_device,
                   bool act_on_signals) {
  for (;;) {
    ssize_t n = read(handle, buffer, size);
    if (n >= 0) {
      if (act_on_signals) check_pending_signal();
      return {Condition::kOk, static_cast<std::size_t>(n)};
    }
    if (errno == EINTR) {
      if (act_on_signals) check_pending_signal();
      continue;
    }
    if (errno == EISDIR) return {Condition::kDenied, 0, EISDIR};
    return {io_condition(errno, char_device), 0, errno};
  }
}

// Before a termination signal is acted on in the middle of a write: the rest
// of it goes out as far as it can without waiting.
void write_rest_without_waiting(int handle, const char* p, std::size_t left) {
  set_nonblocking(handle);
  while (left > 0) {
    ssize_t n = write(handle, p, left);
    if (n <= 0 && !(n < 0 && errno == EINTR)) return;
    if (n > 0) {
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }
}

}  // namespace

IoResult read_block(int handle, void* buffer, std::size_t size, bool char_device) {
  send_console_output();
  return read_once(handle, buffer, size, char_device, true);
}

IoResult read_block_quietly(int handle, void* buffer, std::size_t size, bool char_device) {
  return read_once(handle, buffer, size, char_device, false);
}

// A termination signal noted while a write waits is acted on there, and one
// noted while it is made once it is made; the channels are then closed with
// writes that never wait (a write that would wait fails), so that the end
// does not wait again.
IoResult write_block(int handle, const void* bytes, std::size_t size, bool char_device) {
  send_console_output();
  if (size == 0) {
    off_t at = lseek(handle, 0, SEEK_CUR);
    if (at < 0) return {Condition::kOk, 0};
    // A file that already ends there has nothing to cut away.  It is left uncut, because ext4
    // writes out the whole of a file that was cut to nothing when it is closed.
    struct stat st;
    if (fstat(handle, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == at)
      return {Condition::kOk, 0};
    while (ftruncate(handle, at) != 0) {
      if (errno == EINTR) continue;
      // A handle that cannot be cut (a device, a pipe) has nothing to cut away.
      if (errno == EINVAL) break;
      return {io_condition(errno, char_device), 0};
    }
    return {Condition::kOk, 0};
  }
  check_pending_stop();  // a terminal continued meanwhile is made raw again before it is written
  const bool ending = ending_by_signal();
  if (ending) set_nonblocking(handle);
  const bool in_poll = !ending && writes_wait_in_poll(handle);
  const char* p = static_cast<const char*>(bytes);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = write(handle, p + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) {
      if (termination_pending()) write_rest_without_waiting(handle, p + done, size - done);
      check_pending_signal();
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && in_poll) {
      wait_for_handle(handle, POLLOUT);
      continue;
    }
    Condition c = n == 0 ? Condition::kShortWrite : io_condition(errno, char_device);
    return {c, done};
  }
  // A termination signal that came while the bytes went out is acted on now
  // that they are out, as after a read: the end waits for the write under way
  // and begins no other.
  check_pending_signal();
  return {Condition::kOk, done};
}

Condition close_handle(int handle) {
  send_console_output();
  if (handle == g_created.handle) forget_creation();
  restore_mode(handle);
  if (handle >= 0 && handle < kKnownHandles) g_waiting[handle] = Waiting::kUnknown;
  if (close(handle) == 0 || errno == EINTR) return Condition::kOk;
  return io_condition(errno, false);
}

bool set_raw_mode(int handle) { return hold_raw_mode(handle); }

void restore_mode(int handle) { release_raw_mode(handle); }

bool set_serial_line(int handle, std::string_view options) {
  send_console_output();
  std::size_t i = 0;
  auto number = [&](long& out) {
    std::size_t start = i;
    out = 0;
    while (i < options.size() && options[i] >= '0' && options[i] <= '9' && out < 1000000)
      out = out * 10 + (options[i++] - '0');
    return i > start;
  };
  long speed = 0, data = 8, stop = 1;
  char parity = 'N';
  if (!number(speed)) return false;
  if (i < options.size() && options[i] == ',') {
    ++i;
    if (i < options.size() && options[i] != ',') parity = static_cast<char>(options[i++] & ~0x20);
    if (i < options.size() && options[i] == ',') {
      ++i;
      if (!number(data)) return false;
      if (i < options.size() && options[i] == ',') {
        ++i;
        if (!number(stop)) return false;
      }
    }
  }
  if (i != options.size()) return false;
  speed_t s;
  switch (speed) {
    case 300: s = B300; break;
    case 1200: s = B1200; break;
    case 2400: s = B2400; break;
    case 4800: s = B4800; break;
    case 9600: s = B9600; break;
    case 19200: s = B19200; break;
    default: return false;
  }
  if (parity != 'N' && parity != 'E' && parity != 'O') return false;
  if (data < 5 || data > 8 || stop < 1 || stop > 2) return false;
  termios t{};
  if (tcgetattr(handle, &t) != 0) return false;
  cfsetspeed(&t, s);
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
  t.c_cflag |= data == 5 ? CS5 : data == 6 ? CS6 : data == 7 ? CS7 : CS8;
  if (parity != 'N') t.c_cflag |= PARENB | (parity == 'O' ? PARODD : 0);
  if (stop == 2) t.c_cflag |= CSTOPB;
  return tcsetattr(handle, TCSANOW, &t) == 0;
}

bool device_exists(const char* node) { return access(node, F_OK) == 0; }

}  // namespace kelvor::platform
