#ifndef _WIN32

#include <sys/mman.h>

#include <algorithm>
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

bool growing_memory::fix_in_place(std::size_t limit) {
  if (base_ != nullptr || limit == 0) return false;
  // Address space only: the pages are the system's until written. Where
  // the process may not have that much (a limit on its address space), as
  // much as it may, down to a floor below which it is not worth it.
  constexpr std::size_t floor = first_capacity;
  for (std::size_t want = limit; want >= floor; want /= 2) {
    void *p = ::mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANON | MAP_NORESERVE,
                     -1, 0);
    if (p == MAP_FAILED) continue;
    base_ = p;
    capacity_ = want;
    limit_ = want;
    fixed_ = true;
    return true;
  }
  return false;
}

bool growing_memory::make_room(std::size_t least) {
  at_limit_ = false;
  if (capacity_ - size_ >= least) return true;
  if (size_ >= limit_) {
    at_limit_ = true;
    return false;
  }
  if (fixed_) return capacity_ > size_;  // what is left up to the limit
  std::size_t capacity = base_ == nullptr ? first_capacity : capacity_;
  while (capacity - size_ < least && capacity < limit_) {
    if (capacity > static_cast<std::size_t>(-1) / 2) return false;
    capacity *= 2;
  }
  capacity = std::min(capacity, std::max(limit_, size_ + 1));
  if (base_ == nullptr) {
    void *p = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANON, -1, 0);
    if (p == MAP_FAILED) return false;
    base_ = p;
    capacity_ = capacity;
    return true;
  }
  void *larger = grow(base_, capacity_, capacity);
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
  fixed_ = false;
}

growing_memory::region growing_memory::hand_over() {
  const region r{base_, capacity_, size_};
  base_ = nullptr;
  capacity_ = 0;
  size_ = 0;
  fixed_ = false;
  return r;
}

}  // namespace zacc::kvdms

#endif
