/*
 * Reads the host's file data by path and writes outputs that take their target's place only at
 * commit. An output passes through open, write and commit in that order, with handle_, direct_,
 * temporary_ and target_ carrying its state between them. For a regular target, open creates a
 * temporary file, write fills it and commit renames it. The destructor and a new open both go
 * through drop, which closes an uncommitted output and removes its temporary file.
 */
#include "platform/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kelvor::platform {

std::string reason_of(int error) { return std::strerror(error); }

HostInput open_host_input(const std::string& path) {
  HostInput in;
  in.standard = path == "-";
  in.handle = in.standard ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (in.handle < 0) {
    in.error = errno;
    return in;
  }
  struct stat st {};
  if (::fstat(in.handle, &st) == 0) {
    // The system opens a folder for reading without complaint, so it is only caught here.
    if (S_ISDIR(st.st_mode)) {
      close_host_input(in);
      in.handle = -1;
      in.error = EISDIR;
      return in;
    }
    in.regular_file = S_ISREG(st.st_mode);
    if (in.regular_file) in.size = static_cast<std::uint64_t>(st.st_size);
  }
  return in;
}

void close_host_input(const HostInput& input) {
  if (input.handle >= 0 && !input.standard) ::close(input.handle);
}

// stat follows links, so a link and its file give the same pair. Any failure gives {0, 0}, so two
// such pairs do not show one file.
FileIdentity file_identity(const std::string& path) {
  struct stat st {};
  if (path == "-" || ::stat(path.c_str(), &st) != 0) return {0, 0};
  return {st.st_dev, st.st_ino};
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool stderr_is_terminal() { return ::isatty(2) == 1; }

namespace {

// The permissions of a file created now: 0666 less the umask, which Linux
// shows in /proc; where it does not, the umask is read by setting it back,
// once, before any output is made.
mode_t created_mode() {
  static mode_t mode = [] {
    if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
      char line[256];
      unsigned mask = 0;
      bool found = false;
      while (!found && std::fgets(line, sizeof line, f) != nullptr)
        found = std::sscanf(line, "Umask: %o", &mask) == 1;
      std::fclose(f);
      // With a umask of 022 this is 0666 & ~022 = 0644.
      if (found) return static_cast<mode_t>(0666 & ~mask);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

}  // namespace

ReplacingFile::~ReplacingFile() { drop(); }

bool ReplacingFile::open(const std::string& target) {
  drop();
  error_ = 0;
  target_ = target;
  if (target == "-") {
    handle_ = 1;
    direct_ = true;
    return true;
  }
  // The file a link names is the one replaced.
  std::string path = target;
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(target.c_str(), resolved) != nullptr) path = resolved;
  }
  const bool exists = ::stat(path.c_str(), &st) == 0;
  // A folder comes here too, and the open for writing refuses it with EISDIR.
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a FIFO takes the bytes as they come.
    handle_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (handle_ < 0) {
      error_ = errno;
      return false;
    }
    direct_ = true;
    return true;
  }
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // "out/a.txt" gives "out/.a.txt.XXXXXX"; staying in the target's folder lets rename replace it
  // in one step.
  std::string temporary = folder + "." + name + ".XXXXXX";
  handle_ = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (handle_ < 0) {
    error_ = errno;
    return false;
  }
  // Set only once the file exists, so drop never unlinks a name that was not created here.
  temporary_ = std::move(temporary);
  target_ = path;
  direct_ = false;
  // Owner first, then permissions: a change of owner can clear the set-ID bits, which fchmod then
  // restores.
  if (exists) {
    // The owner is kept where the system lets it be; the permissions always.
    if (::fchown(handle_, st.st_uid, st.st_gid) != 0) {
      // Another user's file: it becomes ours, as any editor would leave it.
    }
    ::fchmod(handle_, st.st_mode & 07777);
  } else {
    ::fchmod(handle_, created_mode());
  }
  return true;
}

bool ReplacingFile::write(const void* bytes, std::size_t size) {
  // The reason of a failed open is kept; EBADF stands only where there is none.
  if (handle_ < 0) {
    if (error_ == 0) error_ = EBADF;
    return false;
  }
  const char* p = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t n = ::write(handle_, p, size);
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 sets no errno, so ENOSPC is supplied.
    if (n <= 0) {
      error_ = n == 0 ? ENOSPC : errno;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ReplacingFile::commit() {
  if (handle_ < 0) {
    if (error_ == 0) error_ = EBADF;
    return false;
  }
  if (direct_) {
    const bool standard = handle_ == 1 && target_ == "-";
    const int handle = handle_;
    handle_ = -1;
    if (!standard && ::close(handle) != 0) {
      error_ = errno;
      return false;
    }
    return true;
  }
  const int handle = handle_;
  // Cleared before the close, so that a later drop cannot close a number already reused.
  handle_ = -1;
  // close can report a late write error; the rename is then skipped and the target stays as it
  // was.
  if (::close(handle) != 0 || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    error_ = errno;
    ::unlink(temporary_.c_str());
    temporary_.clear();
    return false;
  }
  temporary_.clear();
  return true;
}

void ReplacingFile::drop() {
  if (handle_ >= 0 && !(direct_ && target_ == "-")) ::close(handle_);
  handle_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace kelvor::platform
