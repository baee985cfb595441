// The floor of kelvor on one thread: its reads and writes alone, with no work between them.  It
// reads INPUT in blocks of 512 bytes, as the input channel does, and writes BLOCKS blocks of 512
// bytes to the new file OUTPUT, each as soon as the table would have grown by that much, so that
// the reads and the writes come in the order and the sizes of a run of kelvor on one thread.
//
//   kelvor_io_floor INPUT OUTPUT BLOCKS
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::size_t kBlock = 512;

bool write_block(int fd, const char* block) {
  return write(fd, block, kBlock) == static_cast<ssize_t>(kBlock);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: kelvor_io_floor INPUT OUTPUT BLOCKS\n");
    return 2;
  }
  const int in = open(argv[1], O_RDONLY | O_CLOEXEC);
  const int out = open(argv[2], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (in < 0 || out < 0) {
    std::perror("kelvor_io_floor");
    return 1;
  }
  const std::uint64_t out_blocks = std::strtoull(argv[3], nullptr, 10);
  // The input's blocks, to spread the writes over them.
  const off_t size = lseek(in, 0, SEEK_END);
  if (size <= 0 || lseek(in, 0, SEEK_SET) != 0) return 1;
  const std::uint64_t in_blocks = (static_cast<std::uint64_t>(size) + kBlock - 1) / kBlock;
  char block[kBlock];
  std::uint64_t read_blocks = 0, written = 0;
  for (ssize_t n; (n = read(in, block, kBlock)) > 0;) {
    ++read_blocks;
    for (const std::uint64_t due = read_blocks * out_blocks / in_blocks; written < due; ++written) {
      if (!write_block(out, block)) return 1;
    }
  }
  for (; written < out_blocks; ++written) {
    if (!write_block(out, block)) return 1;
  }
  return close(out) == 0 && close(in) == 0 ? 0 : 1;
}
