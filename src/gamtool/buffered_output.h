// An output written in pieces of 64 KiB through a ReplacingFile, for the
// commands that write a text as they go: a failed write is kept, with its
// errno, and nothing more is written after it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/host_files.h"

namespace gamtool {

class BufferedOutput {
 public:
  explicit BufferedOutput(kelvor::platform::ReplacingFile& out) : out_(out) {
    text_.reserve(kPiece);
  }
  BufferedOutput(const BufferedOutput&) = delete;
  BufferedOutput& operator=(const BufferedOutput&) = delete;

  // Appends a bit of text, written out with the others once they make a
  // piece; the room of a piece is made at the start, so that no append
  // allocates.
  void append(std::string_view bit);
  // Writes what the text holds; false once any write failed.
  bool write();
  // The errno of the failed write, or 0.
  int error() const { return error_; }

 private:
  // Writes the bytes unless a write has failed; a failure's errno is kept.
  void put(std::string_view bytes);

  static constexpr std::size_t kPiece = 65536;
  kelvor::platform::ReplacingFile& out_;
  std::string text_;
  int error_ = 0;
};

}  // namespace gamtool
