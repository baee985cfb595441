/*
 * Reads and writes whole files through POSIX descriptors, with "-" standing for descriptor 0 or 1,
 * which are left open. The read and write loops carry on after short transfers and interrupted
 * calls, and a failed system call becomes text by way of errno. The remaining functions ask stat
 * about paths, so that a caller can tell whether two names lead to one file.
 */
#include "gamtool/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace gamtool {

namespace {

// Must run before any other call can change errno. It returns false so that a caller can report
// and leave in one statement.
bool fail(std::string& error) {
  error = std::strerror(errno);
  return false;
}

}  // namespace

bool read_whole_file(const std::string& path, std::string& bytes, std::string& error) {
  const bool standard = path == "-";
  const int fd = standard ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return fail(error);
  struct stat st {};
  // Opening a directory for reading succeeds, so it is turned away here. If fstat fails, st stays
  // zeroed and the S_ISREG test below is false too.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    if (!standard) ::close(fd);
    error = "Is a directory";
    return false;
  }
  bytes.clear();
  if (S_ISREG(st.st_mode)) bytes.reserve(static_cast<std::size_t>(st.st_size));
  char block[65536];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may set errno, so the reason for the failed read is kept across it.
      const int saved = errno;
      if (!standard) ::close(fd);
      errno = saved;
      return fail(error);
    }
    if (n == 0) break;
    bytes.append(block, static_cast<std::size_t>(n));
  }
  if (!standard) ::close(fd);
  return true;
}

bool write_whole_file(const std::string& path, std::string_view bytes, std::string& error) {
  const bool standard = path == "-";
  const int fd =
      standard ? 1
               : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return fail(error);
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      const int saved = errno;
      if (!standard) ::close(fd);
      errno = saved;
      return fail(error);
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close.
  if (!standard && ::close(fd) != 0) return fail(error);
  return true;
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  // An output that does not exist yet makes stat fail, and so counts as a different file.
  if (a == "-" || b == "-" || ::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
    return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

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

}  // namespace gamtool
