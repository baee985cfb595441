// A small tmpfs mounted on a folder, for "Disk full": real short writes,
// then ENOSPC.  It is mounted in the test process's own mount namespace
// (own_mounts.h), for root and for a plain user alike; where the kernel
// refuses that, the disk says why, and the test skips.
#pragma once

#include <sys/mount.h>

#include <filesystem>
#include <string>

#include "e2e/own_mounts.h"

namespace kelvor::test {

class SmallDisk {
 public:
  // size: the tmpfs size option, such as "8k".
  SmallDisk(const std::filesystem::path& folder, const std::string& size) : folder_(folder) {
    if ((unavailable_ = enter_own_mount_namespace()) != nullptr) return;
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
