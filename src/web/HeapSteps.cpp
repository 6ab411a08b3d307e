// The page's converter holds its samples in one block that grows by doubling. A block that
// moves as it grows leaves its old places behind, written and never given back, since
// WebAssembly memory does not shrink: about twice the samples in all. So the heap is taken
// from the system 64 MiB at a time, and the block grows where it lies up to that size
// (8 million records). Memory taken but not yet written costs the computer nothing.
// Built into the page's converter module only.
#include <emscripten/emscripten.h>
#include <malloc.h>

namespace {

[[maybe_unused]] const int heapStepTaken = mallopt(M_GRANULARITY, 64 << 20);

}  // namespace

// The bytes of the heap in use (allocated and not freed), for the page's memory figures:
// the WebAssembly memory reserved counts the whole of each step taken.
extern "C" EMSCRIPTEN_KEEPALIVE unsigned quorlenHeapInUse() {
  return static_cast<unsigned>(mallinfo().uordblks);
}
