#include "platform/path_walk.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kelvor::platform {

namespace {

// Set once openat2 has been refused; from then on every opening walks.
std::atomic<bool> g_openat2_refused{false};

// As many links as the kernel follows in one path walk.
constexpr int kMaxLinks = 40;

struct Component {
  std::string name;
  bool folder = false;  // a separator follows it, so it must be a folder
};

// Puts the components of a path text on top of those still to walk, its
// first one on top.  must_be_folder: what stands after the text (the rest
// of a path after a link) needs its last component to be a folder.
void push_components(std::string_view path, bool must_be_folder, std::vector<Component>& todo) {
  std::vector<Component> parts;
  std::size_t i = 0;
  for (;;) {
    while (i < path.size() && path[i] == '/') ++i;
    if (i >= path.size()) break;
    std::size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    parts.push_back({std::string(path.substr(i, end - i)), end < path.size()});
    i = end;
  }
  if (!parts.empty() && must_be_folder) parts.back().folder = true;
  for (auto p = parts.rbegin(); p != parts.rend(); ++p) todo.push_back(std::move(*p));
}

// The folders walked into, from the start folder down; ".." steps back to
// the one before, never by opening "..", so it cannot climb above the start.
class Folders {
 public:
  explicit Folders(int root) : root_(root) {}
  ~Folders() {
    int saved = errno;
    for (int fd : held_) close(fd);
    errno = saved;
  }
  Folders(const Folders&) = delete;
  Folders& operator=(const Folders&) = delete;

  int current() const { return held_.empty() ? root_ : held_.back(); }
  void enter(int fd) { held_.push_back(fd); }
  bool leave() {
    if (held_.empty()) return false;
    close(held_.back());
    held_.pop_back();
    return true;
  }

 private:
  int root_;
  std::vector<int> held_;
};

enum class LinkText { kRead, kNoLink, kTooLong };

LinkText read_link(int folder, const std::string& name, std::string& target) {
  char buffer[PATH_MAX];
  ssize_t n = readlinkat(folder, name.c_str(), buffer, sizeof buffer);
  if (n < 0) return LinkText::kNoLink;
  if (static_cast<std::size_t>(n) >= sizeof buffer) return LinkText::kTooLong;
  target.assign(buffer, static_cast<std::size_t>(n));
  return LinkText::kRead;
}

int fail(int error) {
  errno = error;
  return -1;
}

}  // namespace

int openat2_beneath(int folder, std::string_view path, int flags, mode_t mode) {
  // The path as a C string, without allocating: a failed opening is undone with it.
  char name[PATH_MAX];
  if (path.size() >= sizeof name) return fail(ENAMETOOLONG);
  if (path.empty()) path = ".";
  std::memcpy(name, path.data(), path.size());
  name[path.size()] = '\0';
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags);
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(syscall(SYS_openat2, folder, name, &how, sizeof how));
}

int walk_beneath(int folder, std::string_view path, int flags, mode_t mode) {
  if (!path.empty() && path.front() == '/') return fail(EXDEV);
  std::vector<Component> todo;
  push_components(path, false, todo);
  Folders walked(folder);
  int links = 0;
  while (!todo.empty()) {
    Component c = std::move(todo.back());
    todo.pop_back();
    bool last = todo.empty();
    if (c.name == ".") continue;
    if (c.name == "..") {
      if (!walked.leave()) return fail(EXDEV);
      continue;
    }
    int fd;
    if (!last) {
      fd = openat(walked.current(), c.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd >= 0) {
        walked.enter(fd);
        continue;
      }
    } else {
      // Creating never follows a link; a name with a separator after it
      // cannot be created.
      if (c.folder && (flags & O_CREAT)) return fail(EISDIR);
      fd = openat(walked.current(), c.name.c_str(),
                  flags | O_NOFOLLOW | (c.folder ? O_DIRECTORY : 0), mode);
      if (fd >= 0) return fd;
      if (flags & (O_NOFOLLOW | O_EXCL)) return -1;
    }
    // O_NOFOLLOW refuses a link with ELOOP, or with ENOTDIR where a folder
    // is asked for: a link is walked in its place, anything else is the
    // answer.
    if (errno != ELOOP && errno != ENOTDIR) return -1;
    int refusal = errno;
    std::string target;
    switch (read_link(walked.current(), c.name, target)) {
      case LinkText::kRead: break;
      case LinkText::kNoLink: return fail(refusal);
      case LinkText::kTooLong: return fail(ENAMETOOLONG);
    }
    if (++links > kMaxLinks) return fail(ELOOP);
    if (target.front() == '/') return fail(EXDEV);
    push_components(target, c.folder, todo);
  }
  // The path ends in "." or "..", or is empty: it names the folder reached.
  return openat(walked.current(), ".", flags, mode);
}

int open_beneath_folder(int folder, std::string_view path, int flags, mode_t mode) {
  if (!g_openat2_refused.load(std::memory_order_relaxed)) {
    int fd = openat2_beneath(folder, path, flags, mode);
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM && errno != EAGAIN)) return fd;
    if (errno == EAGAIN) {
      // openat2 could not rule out that a rename somewhere on the system
      // let a ".." escape; the walk holds every folder it passes, so it
      // answers for this opening.
      return walk_beneath(folder, path, flags, mode);
    }
    if (errno == ENOSYS) {
      g_openat2_refused.store(true, std::memory_order_relaxed);
    } else {
      // EPERM is also the answer of a file that may not be opened so; the
      // walk then says EPERM too.  Any other answer shows that a filter
      // refused openat2 itself.
      int walked = walk_beneath(folder, path, flags, mode);
      if (walked >= 0 || (errno != EPERM && errno != EINTR))
        g_openat2_refused.store(true, std::memory_order_relaxed);
      return walked;
    }
  }
  return walk_beneath(folder, path, flags, mode);
}

}  // namespace kelvor::platform
