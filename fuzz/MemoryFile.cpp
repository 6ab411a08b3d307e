/*
 * Refills one of two in-memory files that live as long as the process, so a name returned earlier
 * for the same slot then opens the new bytes.
 */
#include "MemoryFile.h"

#include <sys/mman.h>
#include <unistd.h>

std::string memoryFileWith(const std::uint8_t* data, std::size_t size, int slot) {
  static const int descriptors[2] = {memfd_create("quorlen-fuzz", 0),
                                     memfd_create("quorlen-fuzz-2", 0)};
  const int descriptor = descriptors[slot];
  // Without this, a shorter input would keep the tail of a longer one before it.
  ftruncate(descriptor, 0);
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n =
        pwrite(descriptor, data + written, size - written, static_cast<off_t>(written));
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  // Opening this path starts reading at offset 0, whatever the descriptor's own offset.
  return "/proc/self/fd/" + std::to_string(descriptor);
}
