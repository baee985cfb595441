// Canonical full paths of file names.
#pragma once

#include <string>
#include <string_view>

namespace kelvor {

inline constexpr std::size_t kMaxFullPath = 129;

struct FullPath {
  std::string text;
  bool last_has_wildcard = false;
};

// Drive C: is the only drive and its current directory is the root.  Letters
// are upper-cased, every component folded to 8.3, "." and ".." resolved (never
// above the root).  Raises 64 "Bad file name" or 68 "Device unavailable".
FullPath build_full_path(std::string_view name);

}  // namespace kelvor
