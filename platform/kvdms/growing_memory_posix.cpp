#ifndef _WIN32

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "growing_memory.h"
#include "zacc/temporary/temporary_directory.h"

namespace zacc::kvdms {

namespace {

constexpr std::size_t first_capacity = std::size_t{1} << 20;
// A file grows by doubling up to this much at a time, then by this much:
// its blocks are taken as it grows, not far ahead of its content.
constexpr std::size_t most_file_step = std::size_t{64} << 20;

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

std::size_t page_size() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

// Address space only, `limit` bytes or as much as the process may have
// (a limit on its address space), down to a floor below which it is not
// worth it, in whole pages when `whole_pages` (for a file mapped over it
// page by page): `size` set, or null.
void *set_aside(std::size_t limit, int protection, bool whole_pages, std::size_t &size) {
  for (std::size_t want = limit; want >= first_capacity; want /= 2) {
    if (whole_pages) want -= want % page_size();
    void *p = ::mmap(nullptr, want, protection, MAP_PRIVATE | MAP_ANON | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) continue;
    size = want;
    return p;
  }
  return nullptr;
}

std::size_t page_rounded(std::size_t n) {
  const std::size_t page = page_size();
  return (n + page - 1) / page * page;
}

}  // namespace

bool growing_memory::fix_in_place(std::size_t limit) {
  if (base_ != nullptr || limit == 0) return false;
  // The pages are the system's until written.
  std::size_t size = 0;
  void *p = set_aside(limit, PROT_READ | PROT_WRITE, false, size);
  if (p == nullptr) return false;
  base_ = p;
  capacity_ = size;
  reserved_ = size;
  limit_ = size;
  fixed_ = true;
  return true;
}

bool growing_memory::fix_in_file(std::size_t limit, const std::string &directory) {
  file_error_ = 0;
  if (base_ != nullptr || limit == 0) return false;
  const int fd = temporary::open_unnamed_file(directory, "zacc-stream-");
  if (fd < 0) {
    file_error_ = errno;
    return false;
  }
  // Unreachable until the file's pages are mapped over it.
  std::size_t size = 0;
  void *p = set_aside(limit, PROT_NONE, true, size);
  if (p == nullptr) {
    file_error_ = ENOMEM;
    ::close(fd);
    return false;
  }
  base_ = p;
  capacity_ = 0;
  reserved_ = size;
  limit_ = size;
  fixed_ = true;
  file_ = fd;
  return true;
}

bool growing_memory::grow_file(std::size_t least) {
  const std::size_t left = reserved_ - capacity_;
  if (left == 0) return capacity_ > size_;  // what is left up to the limit
  const std::size_t needed = std::min(page_rounded(least - room()), left);
  std::size_t step = std::clamp(capacity_, first_capacity, most_file_step);
  step = std::min(std::max(step, needed), left);
  // The blocks first, so that the system never meets a full disk when a
  // page of the mapping is written; where the usual step does not fit,
  // what is needed now may.
  int e = ::posix_fallocate(file_, static_cast<off_t>(capacity_), static_cast<off_t>(step));
  if (e != 0 && step > needed) {
    step = needed;
    e = ::posix_fallocate(file_, static_cast<off_t>(capacity_), static_cast<off_t>(step));
  }
  if (e != 0) {
    file_error_ = e;
    return false;
  }
  void *at = static_cast<unsigned char *>(base_) + capacity_;
  if (::mmap(at, step, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, file_,
             static_cast<off_t>(capacity_)) == MAP_FAILED) {
    file_error_ = errno;
    return false;
  }
  capacity_ += step;
  return true;
}

long growing_memory::read_from(int from, std::size_t n) {
#ifdef __linux__
  if (file_ >= 0 && !splice_refused_) {
    loff_t at = static_cast<loff_t>(size_);
    const ssize_t got = ::splice(from, nullptr, file_, &at, n, SPLICE_F_MOVE);
    if (got >= 0) {
      size_ += static_cast<std::size_t>(got);
      return static_cast<long>(got);
    }
    if (errno != EINVAL) return -1;
    splice_refused_ = true;  // a device, a socket: read as anything else
  }
#endif
  const ssize_t got = ::read(from, free_space(), n);
  if (got > 0) size_ += static_cast<std::size_t>(got);
  return static_cast<long>(got);
}

bool growing_memory::make_room(std::size_t least) {
  at_limit_ = false;
  if (capacity_ - size_ >= least) return true;
  if (size_ >= limit_) {
    at_limit_ = true;
    return false;
  }
  if (file_ >= 0) return grow_file(least);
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
    reserved_ = capacity;
    return true;
  }
  void *larger = grow(base_, capacity_, capacity);
  if (larger == MAP_FAILED) return false;
  base_ = larger;
  capacity_ = capacity;
  reserved_ = capacity;
  return true;
}

void growing_memory::release() {
  if (base_ != nullptr) ::munmap(base_, reserved_);
  if (file_ >= 0) ::close(file_);
  file_ = -1;
  base_ = nullptr;
  capacity_ = 0;
  reserved_ = 0;
  size_ = 0;
  fixed_ = false;
}

growing_memory::region growing_memory::hand_over() {
  // The mapping keeps a file's pages: its descriptor is not needed for them.
  if (file_ >= 0) ::close(file_);
  file_ = -1;
  const region r{base_, reserved_, size_};
  base_ = nullptr;
  capacity_ = 0;
  reserved_ = 0;
  size_ = 0;
  fixed_ = false;
  return r;
}

}  // namespace zacc::kvdms

#endif
