#ifndef _WIN32

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "mapped_file.h"

namespace zacc::kvdms {

namespace {

class descriptor {
 public:
  explicit descriptor(int fd) : fd_(fd) {}
  descriptor(const descriptor &) = delete;
  descriptor &operator=(const descriptor &) = delete;
  ~descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Hands the descriptor over; this object no longer closes it.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Content that cannot be mapped is read into anonymous memory that grows by
// doubling. Linux moves the pages to the larger region instead of copying
// them, which keeps reading a pipe close to the pipe's own speed.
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

struct read_region {
  void *base = nullptr;
  std::size_t capacity = 0;
  std::size_t used = 0;
};

// Reads to end of file; false (with nothing left allocated) on a read error
// or when memory runs out.
bool read_all(int fd, read_region &r) {
  constexpr std::size_t first_capacity = std::size_t{1} << 20;
  constexpr std::size_t least_room = std::size_t{1} << 16;
  r.base = ::mmap(nullptr, first_capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANON, -1, 0);
  if (r.base == MAP_FAILED) return false;
  r.capacity = first_capacity;
  r.used = 0;
  for (;;) {
    if (r.capacity - r.used < least_room) {
      void *larger = grow(r.base, r.capacity, 2 * r.capacity);
      if (larger == MAP_FAILED) break;
      r.base = larger;
      r.capacity *= 2;
    }
    const ssize_t got =
        ::read(fd, static_cast<unsigned char *>(r.base) + r.used, r.capacity - r.used);
    if (got == 0) return true;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    r.used += static_cast<std::size_t>(got);
  }
  ::munmap(r.base, r.capacity);
  return false;
}

}  // namespace

bool mapped_file::open(const char *path) {
  close();
  if (path == nullptr) return false;
  descriptor fd(::open(path, O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }

  // Regular files with content are mapped; an empty-looking regular file is
  // read like a pipe, which costs nothing when it is truly empty.
  if (S_ISREG(st.st_mode) && st.st_size > 0 &&
      static_cast<std::uintmax_t>(st.st_size) <= SIZE_MAX) {
    const auto length = static_cast<std::size_t>(st.st_size);
    // Pages are mapped on first touch: populating them all up front
    // measured no faster on a warm cache and delays the open by the
    // size of the file. The scan reads front to back, pass after pass.
    void *p = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (p != MAP_FAILED) {
      ::madvise(p, length, MADV_SEQUENTIAL);
      mapping_ = p;
      mapping_size_ = length;
      // Kept open: others may cut the file short, and its size is then
      // looked at through it.
      descriptor_ = fd.release();
      data_ = static_cast<const unsigned char *>(p);
      size_ = length;
      return true;
    }
  }
  read_region r;
  if (!read_all(fd.get(), r)) return false;
  mapping_ = r.base;
  mapping_size_ = r.capacity;
  data_ = static_cast<const unsigned char *>(r.base);
  size_ = r.used;
  return true;
}

std::size_t mapped_file::current_size() const {
  struct stat st {};
  if (descriptor_ < 0 || ::fstat(descriptor_, &st) != 0) return size_;
  // Growth is of no interest: the mapping holds the bytes of the opening.
  const auto now = static_cast<std::uintmax_t>(st.st_size);
  return now < size_ ? static_cast<std::size_t>(now) : size_;
}

void mapped_file::close() {
  if (mapping_ != nullptr) ::munmap(mapping_, mapping_size_);
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
  mapping_ = nullptr;
  mapping_size_ = 0;
  mapping_handle_ = nullptr;
  copy_ = {};
  data_ = nullptr;
  size_ = 0;
}

}  // namespace zacc::kvdms

#endif
