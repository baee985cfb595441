/*
 * Builds a chain of byte sources under one channel: a file handle or memory at the bottom, then
 * optionally the line-end fix, then optionally the watch. A read by the channel runs down this
 * chain and the bytes come back up, changed or observed on the way. The chain holds plain
 * references, so InputOf owns every link for as long as the channel lives.
 */
#include "gamtool/byte_sources.h"

#include <cassert>

namespace gamtool {

kelvor::platform::IoResult CrlfFixSource::read(unsigned char* into, std::size_t size) {
  // Half a block from the inner source, which at most doubles.
  assert(size >= 2);
  unsigned char bytes[4096];
  // A size of 1 would ask for 0 bytes, and an empty result means the end of the input.
  const std::size_t want = size / 2 < sizeof bytes ? size / 2 : sizeof bytes;
  const kelvor::platform::IoResult r = inner_.read(bytes, want);
  if (r.condition != kelvor::platform::Condition::kOk) return r;
  std::size_t n = 0;
  for (std::size_t i = 0; i < r.count; ++i) {
    if (bytes[i] == '\n' && !after_carriage_return_) {
      into[n++] = '\r';
      ++fixed_;
    }
    // Kept across calls, so a CR LF pair split between two blocks gets no second carriage return.
    after_carriage_return_ = bytes[i] == '\r';
    into[n++] = bytes[i];
  }
  return {kelvor::platform::Condition::kOk, n};
}

kelvor::platform::IoResult WatchedSource::read(unsigned char* into, std::size_t size) {
  const kelvor::platform::IoResult r = inner_.read(into, size);
  if (r.condition == kelvor::platform::Condition::kOk) {
    if (r.count == 0) ended_ = true;
    if (r.count != 0) watch_.bytes_read(into, r.count);
  }
  return r;
}

InputOf::~InputOf() {
  // The channel reads through the sources from the host handle, so it goes before the handle is
  // closed.
  channel_.reset();
  kelvor::platform::close_host_input(host_);
}

bool InputOf::open(const std::string& path, std::string& reason, bool crlf_fix, ByteWatch* watch) {
  host_ = kelvor::platform::open_host_input(path);
  if (host_.handle < 0) {
    reason = kelvor::platform::reason_of(host_.error);
    return false;
  }
  source_ = std::make_unique<kelvor::HandleSource>(host_.handle, host_.regular_file);
  start(crlf_fix, watch);
  return true;
}

void InputOf::open_bytes(std::string_view bytes, bool crlf_fix, ByteWatch* watch) {
  bytes_.assign(bytes);
  source_ = std::make_unique<kelvor::MemorySource>(bytes_);
  start(crlf_fix, watch);
}

void InputOf::start(bool crlf_fix, ByteWatch* watch) {
  kelvor::ByteSource* source = source_.get();
  if (crlf_fix) {
    fix_ = std::make_unique<CrlfFixSource>(*source_);
    source = fix_.get();
  }
  // The watch goes outermost: it sees the bytes as the channel gets them, inserted carriage
  // returns included, and offsets counted there include them too.
  if (watch != nullptr) {
    watched_ = std::make_unique<WatchedSource>(*source, *watch);
    source = watched_.get();
  }
  channel_ = kelvor::Channel::on_source(*source);
}

bool InputOf::read_rest() {
  assert(watched_);
  // The channel's early block, if it read one, has been seen already: the
  // source goes on after it.  A terminal is not asked again after its end.
  unsigned char block[4096];
  while (!watched_->ended()) {
    const kelvor::platform::IoResult r = watched_->read(block, sizeof block);
    if (r.condition != kelvor::platform::Condition::kOk) return false;
  }
  return true;
}

}  // namespace gamtool
