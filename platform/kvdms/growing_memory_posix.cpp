/*
 * Keeps the content in one private anonymous mapping that doubles when make_room finds too little
 * space. A writer asks for room, writes at free_space and then calls add. Growth may move the
 * mapping, so pointers taken before make_room can be stale after it. The mapping is unmapped by
 * release, or by whoever takes it through hand_over.
 */
#ifndef _WIN32

#include <sys/mman.h>

#include <cstring>

#include "growing_memory.h"

namespace zacc::kvdms {

namespace {

constexpr std::size_t first_capacity = std::size_t{1} << 20;

// Linux moves the pages to the larger region instead of copying them,
// which keeps reading a pipe close to the pipe's own speed.
void *grow(void *region, std::size_t size, std::size_t new_size) {
#ifdef __linux__
  return ::mremap(region, size, new_size, MREMAP_MAYMOVE);
#else
  void *larger = ::mmap(nullptr, new_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANON, -1, 0);
  if (larger == MAP_FAILED) return MAP_FAILED;
  std::memcpy(larger, region, size);
  ::munmap(region, size);
  return larger;
#endif
}

}  // namespace

bool growing_memory::make_room(std::size_t least) {
  if (capacity_ - size_ >= least) return true;
  if (base_ == nullptr) {
    std::size_t capacity = first_capacity;
    while (capacity < least) capacity *= 2;
    void *p = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANON, -1, 0);
    if (p == MAP_FAILED) return false;
    base_ = p;
    capacity_ = capacity;
    return true;
  }
  std::size_t capacity = capacity_;
  // With 1 MiB held, 1,000,000 bytes used and 65,536 wanted, only 48,576 are free, so one doubling
  // to 2 MiB is enough.
  while (capacity - size_ < least) {
    if (capacity > static_cast<std::size_t>(-1) / 2) return false;
    capacity *= 2;
  }
  void *larger = grow(base_, capacity_, capacity);
  // The members still describe the old mapping here, which a failed grow leaves in place with its
  // content.
  if (larger == MAP_FAILED) return false;
  base_ = larger;
  capacity_ = capacity;
  return true;
}

void growing_memory::release() {
  if (base_ != nullptr) ::munmap(base_, capacity_);
  base_ = nullptr;
  capacity_ = 0;
  size_ = 0;
}

growing_memory::region growing_memory::hand_over() {
  const region r{base_, capacity_, size_};
  base_ = nullptr;
  capacity_ = 0;
  size_ = 0;
  return r;
}

}  // namespace zacc::kvdms

#endif
