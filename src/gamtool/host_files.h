// Files of the host by their own paths, whole: gamtool's only file access.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace gamtool {

// The whole content of a file ("-" is standard input); false with the
// system's reason in error.
bool read_whole_file(const std::string& path, std::string& bytes, std::string& error);
// Creates or replaces a file ("-" is standard output) with the bytes.
bool write_whole_file(const std::string& path, std::string_view bytes, std::string& error);
// Both paths name one existing file.
bool same_file(const std::string& a, const std::string& b);
// The device and inode of an existing file, {0, 0} when there is none.
using FileIdentity = std::pair<std::uint64_t, std::uint64_t>;
FileIdentity file_identity(const std::string& path);
bool is_directory(const std::string& path);
bool stderr_is_terminal();

}  // namespace gamtool
