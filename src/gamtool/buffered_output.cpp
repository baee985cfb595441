#include "gamtool/buffered_output.h"

#include <cerrno>

namespace gamtool {

bool BufferedOutput::write() {
  if (error_ == 0 && !text_.empty() && !out_.write(text_.data(), text_.size())) {
    error_ = out_.error() != 0 ? out_.error() : EIO;
  }
  text_.clear();
  return error_ == 0;
}

void BufferedOutput::append(std::string_view bit) {
  if (text_.size() + bit.size() > text_.capacity()) write();
  if (bit.size() > text_.capacity()) {
    if (error_ == 0 && !out_.write(bit.data(), bit.size()))
      error_ = out_.error() != 0 ? out_.error() : EIO;
    return;
  }
  text_.append(bit);
}

}  // namespace gamtool
