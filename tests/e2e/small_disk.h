// A small tmpfs mounted on a folder, for "Disk full": real short writes,
// then ENOSPC.  Mounting needs root; without it the disk says why not, and
// the test skips.
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace kelvor::test {

class SmallDisk {
 public:
  // size: the tmpfs size option, such as "8k".
  SmallDisk(const std::filesystem::path& folder, const std::string& size) : folder_(folder) {
    if (geteuid() != 0) {
      unavailable_ = "needs root to mount a small tmpfs";
      return;
    }
    std::filesystem::create_directory(folder_);
    if (mount("tmpfs", folder_.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
      unavailable_ = "cannot mount a tmpfs here";
      return;
    }
    mounted_ = true;
  }
  ~SmallDisk() { unmount(); }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  // Why there is no disk; nullptr when it is mounted.
  const char* unavailable() const { return mounted_ ? nullptr : unavailable_; }
  void unmount() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
    mounted_ = false;
  }

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
  const char* unavailable_ = nullptr;
};

}  // namespace kelvor::test
