/*
 * Gathers text in the reserved buffer and hands it on when the next bit would not fit; after a
 * failure later bytes are dropped silently.
 */
#include "gamtool/buffered_output.h"

#include <cerrno>

namespace gamtool {

void BufferedOutput::put(std::string_view bytes) {
  if (error_ == 0 && !bytes.empty() && !out_.write(bytes.data(), bytes.size()))
    error_ = out_.error() != 0 ? out_.error() : EIO;
}

bool BufferedOutput::write() {
  put(text_);
  text_.clear();
  return error_ == 0;
}

void BufferedOutput::append(std::string_view bit) {
  if (text_.size() + bit.size() > text_.capacity()) write();
  // Larger than the whole buffer: written directly, after the text held before it.
  if (bit.size() > text_.capacity()) {
    put(bit);
    return;
  }
  text_.append(bit);
}

}  // namespace gamtool
