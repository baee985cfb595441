// A mount namespace of the test process's own, for the tests that mount: a
// small tmpfs for "Disk full", a read-only one, device nodes bound over
// others.  Root gets one by unsharing the mounts alone.  A plain user gets one
// inside a user namespace of its own, as `unshare -Urm` gives, but keeping
// its own user and group ids: the process may mount there, and the kelvor it
// starts runs as that same plain user, with no privilege at all.  The mounts
// are the process's own and end with it; the machine's are never touched.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace kelvor::test {

namespace own_mounts_detail {

inline bool write_proc_file(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool whole = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return whole;
}

inline std::string refused(const char* what) {
  return std::string("the kernel refuses ") + what + ": " + std::strerror(errno);
}

inline std::string enter() {
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (uid == 0) {
    if (unshare(CLONE_NEWNS) != 0) return refused("a mount namespace");
  } else {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      // EINVAL: the process already has other threads; EPERM or ENOSPC: user
      // namespaces are turned off or used up for this user.
      return refused("a user namespace to this process");
    }
    const auto same = [](unsigned id) {
      return std::to_string(id) + " " + std::to_string(id) + " 1";
    };
    if (!write_proc_file("/proc/self/setgroups", "deny") ||
        !write_proc_file("/proc/self/uid_map", same(uid)) ||
        !write_proc_file("/proc/self/gid_map", same(gid))) {
      return refused("the user namespace's id maps");
    }
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return refused("private mounts");
  }
  return "";
}

}  // namespace own_mounts_detail

// Moves the process into its own mount namespace, once; later calls only
// tell how the first went.  Returns nullptr when the process is there, else
// why not (the kernel's refusal, for the test to skip with).
inline const char* enter_own_mount_namespace() {
  static const std::string why_not = own_mounts_detail::enter();
  return why_not.empty() ? nullptr : why_not.c_str();
}

}  // namespace kelvor::test
