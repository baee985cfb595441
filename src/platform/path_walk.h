// Opening a host path without ever leaving a folder.
//
// The kernel does it in one call, openat2 with RESOLVE_BENEATH.  Where
// openat2 is refused (a kernel before 5.6 or a filter that answers ENOSYS,
// a container profile that answers EPERM) the same promise is kept by a walk
// of openat calls with O_NOFOLLOW, one component at a time, that resolves
// each symbolic link itself:
//   - an absolute path or link target is refused (EXDEV);
//   - ".." may not climb above the folder at any point (EXDEV);
//   - a relative link is resolved component by component from the folder
//     that holds it, at most 40 links in all (ELOOP after that);
//   - a folder component that is no folder is ENOTDIR, a missing one ENOENT.
// Both give the same errno for the same tree, so the caller cannot tell
// which one opened the file.
#pragma once

#include <sys/types.h>

#include <string_view>

namespace kelvor::platform {

// openat(folder, path, flags, mode) below folder: openat2 while the system
// takes it, else the walk; once openat2 has been refused, the walk for the
// rest of the run; the walk also where openat2 gives up with EAGAIN (a
// rename anywhere on the system may have raced a "..").  The file
// descriptor, or -1 with errno set.  EINTR is left to the caller.
int open_beneath_folder(int folder, std::string_view path, int flags, mode_t mode);

// The two ways on their own.  An empty path is the folder itself.
int openat2_beneath(int folder, std::string_view path, int flags, mode_t mode);
int walk_beneath(int folder, std::string_view path, int flags, mode_t mode);

}  // namespace kelvor::platform
