// quorlen-check with every allocation of a run failed in turn, the one after it and every one
// before it given: each failure ends the run with status 2 and one line saying that memory ran
// out, wherever it comes (taking the arguments, reading, judging, planning, verifying, writing),
// never with an abort or another status. The process's operator new is replaced here, over the
// fault-injecting platform layer that keeps what the run writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "check/CheckCommand.h"
#include "fault/FaultPlatform.h"
#include "support/TempDirectory.h"

namespace {

// Allocations to give before one fails; negative: none fails. Counted while `counting`.
long allocationsGiven = -1;
long allocationsCounted = 0;
bool counting = false;
bool refused = false;

void* allocate(std::size_t size, std::size_t alignment) {
  if (counting) {
    if (allocationsGiven == 0) {
      refused = true;
      return nullptr;
    }
    if (allocationsGiven > 0) --allocationsGiven;
    ++allocationsCounted;
  }
  if (size == 0) size = 1;
  if (alignment == 0) return std::malloc(size);
  // Aligned within a larger block, whose start is kept just before the aligned one.
  void* const block = std::malloc(size + alignment + sizeof(void*));
  if (block == nullptr) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(block) + sizeof(void*);
  void* const aligned = reinterpret_cast<void*>((start + alignment - 1) / alignment * alignment);
  static_cast<void**>(aligned)[-1] = block;
  return aligned;
}

void freeAligned(void* memory) {
  if (memory != nullptr) std::free(static_cast<void**>(memory)[-1]);
}

void* allocateOrThrow(std::size_t size, std::size_t alignment) {
  void* const memory = allocate(size, alignment);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

}  // namespace

void* operator new(std::size_t size) {
  return allocateOrThrow(size, 0);
}
void* operator new[](std::size_t size) {
  return allocateOrThrow(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete[](void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept {
  freeAligned(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept {
  freeAligned(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept {
  freeAligned(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
  freeAligned(memory);
}

namespace {

struct MemoryRun {
  int status = -1;
  std::string standardError;
  long allocations = 0;
  bool refused = false;  // an allocation was refused
};

MemoryRun runWithAllocations(const std::vector<const char*>& argv, long given) {
  armFault({});
  MemoryRun run;
  allocationsGiven = given;
  allocationsCounted = 0;
  refused = false;
  counting = true;
  try {
    run.status = checkMain(static_cast<int>(argv.size()), argv.data());
  } catch (const ProcessExit& exit) {
    run.status = exit.status;
  }
  counting = false;
  run.allocations = allocationsCounted;
  run.refused = refused;
  run.standardError = callLog().standardError;
  return run;
}

TEST(CheckMemoryTest, EveryAllocationThatFailsEndsTheRunWithStatusTwoAndItsLine) {
  TempDirectory directory;
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(directory.path());
  std::string text = "time left right\n";  // a header, which the repair deletes
  for (int k = 0; k < 40; ++k) text += std::to_string(k) + "e-3 0.25 -0.25\n";
  directory.write("in.txt", text);
  const std::vector<std::vector<const char*>> commands = {
      {"quorlen-check", "in.txt"},
      {"quorlen-check", "--json", "in.txt"},
      {"quorlen-check", "--repair", "in.txt"},
      {"quorlen-check", "--repair", "--resample", "2000", "in.txt"},
  };
  for (const std::vector<const char*>& argv : commands) {
    SCOPED_TRACE(argv[argv.size() - 2]);
    runWithAllocations(argv, -1);  // the channels' buffers, made once and kept
    const MemoryRun clean = runWithAllocations(argv, -1);
    ASSERT_NE(clean.status, 2) << clean.standardError;
    ASSERT_GT(clean.allocations, 10);
    for (long given = 0; given < clean.allocations; ++given) {
      SCOPED_TRACE(::testing::Message() << "allocation #" << given + 1 << " fails");
      const MemoryRun run = runWithAllocations(argv, given);
      ASSERT_TRUE(run.refused);
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.standardError, "quorlen-check: out of memory\n");
    }
  }
  std::filesystem::current_path(previous);
}

}  // namespace
