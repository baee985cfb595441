/*
 * Puts bytes from memory behind a descriptor and fills in a kelvor channel that reads from it. The
 * constructor writes all the bytes, rewinds the file and sets the channel's fields by hand; the
 * destructor closes the descriptor. offset() and at_end() then work on the channel's own state.
 */
#include "gamtool/memory_channel.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "textio/field_input.h"

namespace gamtool {

namespace {

[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

int memory_file() {
  int fd = memfd_create("gamtool-input", MFD_CLOEXEC);
  if (fd >= 0) return fd;
  // Kernels without memory files: an unlinked temporary file does the same.
  std::FILE* f = std::tmpfile();
  if (f == nullptr) fail("memory file");
  // The duplicate keeps the unlinked file alive after fclose.
  fd = dup(fileno(f));
  std::fclose(f);
  if (fd < 0) fail("memory file");
  return fd;
}

}  // namespace

MemoryChannel::MemoryChannel(std::string_view bytes) {
  const int fd = memory_file();
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      fail("memory file");
    }
    done += static_cast<std::size_t>(n);
  }
  // The writes left the position at the end, where the channel would find no data.
  if (::lseek(fd, 0, SEEK_SET) != 0) {
    ::close(fd);
    fail("memory file");
  }
  channel_.mode = kelvor::kInputMode;
  channel_.handle = fd;
  channel_.device = kelvor::kFileChannel;
  channel_.regular_file = true;
  channel_.buffer_size = 512;
  channel_.buffer.reset(new unsigned char[channel_.buffer_size + kelvor::kChannelBufferSlack]());
}

MemoryChannel::~MemoryChannel() { ::close(channel_.handle); }

std::size_t MemoryChannel::offset() const {
  // After a first block of 512 bytes with 10 delivered and nothing read early, this is 512 - 0 -
  // 512 + 10 = 10.
  const off_t read_so_far = ::lseek(channel_.handle, 0, SEEK_CUR);
  // A block read early and not yet taken in lies beyond the buffer.
  return static_cast<std::size_t>(read_so_far) - kelvor::bytes_read_early(channel_) -
         channel_.bytes_in_buffer + channel_.position;
}

bool MemoryChannel::at_end() {
  if (channel_.exhausted) return true;
  if (kelvor::read_byte(channel_) == kelvor::kEndOfData) return true;
  // Puts the tested byte back, so the test consumes no data.
  kelvor::unread_byte(channel_);
  return false;
}

}  // namespace gamtool
