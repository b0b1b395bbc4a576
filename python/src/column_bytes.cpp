#include "column_bytes.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <utility>

namespace zacc::python {

namespace {

// Below this a column stays in small pages: a huge page would make a
// small file's few rows cost 2 MiB of memory a column.
constexpr std::size_t least_huge = std::size_t{2} << 20;

std::size_t page_rounded(std::size_t n) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return (n + page - 1) / page * page;
}

void advise_huge(void *base, std::size_t size) {
#ifdef MADV_HUGEPAGE
  // Only advice: where the system declines, the pages are small.
  if (size >= least_huge) ::madvise(base, size, MADV_HUGEPAGE);
#else
  (void)base;
  (void)size;
#endif
}

}  // namespace

void free_column_region(column_region r) {
  if (r.base != nullptr) ::munmap(r.base, r.size);
}

column_bytes &column_bytes::operator=(column_bytes &&other) noexcept {
  if (this != &other) {
    free_column_region(region_);
    row_size_ = other.row_size_;
    capacity_ = std::exchange(other.capacity_, 0);
    region_ = std::exchange(other.region_, {});
  }
  return *this;
}

void column_bytes::reserve(std::size_t rows) {
  if (rows <= capacity_ && region_.base != nullptr) return;
  if (rows == 0) rows = 1;
  if (row_size_ != 0 && rows > static_cast<std::size_t>(-1) / 2 / row_size_) throw std::bad_alloc();
  const std::size_t size = page_rounded(rows * row_size_);
  void *p = MAP_FAILED;
  if (region_.base == nullptr) {
    p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  } else {
#ifdef __linux__
    // The pages move to the larger region; none is copied.
    p = ::mremap(region_.base, region_.size, size, MREMAP_MAYMOVE);
#else
    p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
      std::memcpy(p, region_.base, capacity_ * row_size_);
      ::munmap(region_.base, region_.size);
    }
#endif
  }
  if (p == MAP_FAILED) throw std::bad_alloc();
  region_ = {p, size};
  capacity_ = row_size_ == 0 ? rows : size / row_size_;
  advise_huge(p, size);
}

column_region column_bytes::release() {
  reserve(1);
  capacity_ = 0;
  return std::exchange(region_, {});
}

}  // namespace zacc::python
