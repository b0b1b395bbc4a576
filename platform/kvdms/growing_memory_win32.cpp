#ifdef _WIN32

#include <io.h>

#include <algorithm>
#include <cstdlib>

#include "growing_memory.h"

namespace zacc::kvdms {

namespace {
constexpr std::size_t first_capacity = std::size_t{1} << 20;
}  // namespace

// Content here moves as it grows: whoever reads it while it arrives must
// wait for all of it.
bool growing_memory::fix_in_place(std::size_t) { return false; }
bool growing_memory::fix_in_file(std::size_t, const std::string &) {
  file_error_ = 0;
  return false;
}

long growing_memory::read_from(int from, std::size_t n) {
  const int got = ::_read(from, free_space(), static_cast<unsigned>(n));
  if (got > 0) size_ += static_cast<std::size_t>(got);
  return got;
}

bool growing_memory::make_room(std::size_t least) {
  at_limit_ = false;
  if (capacity_ - size_ >= least) return true;
  if (size_ >= limit_) {
    at_limit_ = true;
    return false;
  }
  std::size_t capacity = capacity_ == 0 ? first_capacity : capacity_;
  while (capacity - size_ < least && capacity < limit_) {
    if (capacity > static_cast<std::size_t>(-1) / 2) return false;
    capacity *= 2;
  }
  capacity = std::min(capacity, std::max(limit_, size_ + 1));
  void *larger = std::realloc(base_, capacity);
  if (larger == nullptr) return false;
  base_ = larger;
  capacity_ = capacity;
  return true;
}

void growing_memory::release() {
  std::free(base_);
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
