#ifndef _WIN32

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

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

// Drops the pages of `length` bytes from `mapping` on up to `threads`
// threads, each over its own stretch: the system lets several threads drop
// pages of one mapping at once, where unmapping goes on one. The mapping
// stays; its pages, if touched again, come back as they are in the file.
void drop_pages(void *mapping, std::size_t length, int threads) {
  // Below this, starting threads costs more than it saves.
  constexpr std::size_t least_per_thread = std::size_t{64} << 20;
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (page_size <= 0) return;
  const auto page = static_cast<std::size_t>(page_size);
  std::size_t count =
      std::min<std::size_t>(static_cast<std::size_t>(threads), length / least_per_thread);
  if (count < 2) return;
  const std::size_t stretch = (length / count + page - 1) / page * page;
  auto drop = [=](std::size_t k) {
    const std::size_t at = k * stretch;
    if (at < length)
      ::madvise(static_cast<char *>(mapping) + at, std::min(stretch, length - at), MADV_DONTNEED);
  };
  std::vector<std::thread> helpers;
  try {
    helpers.reserve(count - 1);
    for (std::size_t k = 1; k < count; ++k) helpers.emplace_back(drop, k);
  } catch (...) {
    // A thread that cannot be had leaves its stretch to this one.
  }
  drop(0);
  for (std::size_t k = helpers.size() + 1; k < count; ++k) drop(k);
  for (std::thread &t : helpers) t.join();
}

}  // namespace

bool mapped_file::open(const char *path) {
  close();
  if (path == nullptr) return false;
  descriptor fd(::open(path, O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  return take(fd.release(), 0);
}

bool mapped_file::open_standard_input() {
  close();
  descriptor fd(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0));
  if (fd.get() < 0) return false;
  // A file given as standard input is read from where its offset stands,
  // as any reader of standard input would.
  const off_t offset = ::lseek(fd.get(), 0, SEEK_CUR);
  return take(fd.release(), offset > 0 ? static_cast<std::uintmax_t>(offset) : 0);
}

bool mapped_file::take(int descriptor_taken, std::uintmax_t from) {
  descriptor fd(descriptor_taken);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }

  // Regular files with content are mapped; an empty-looking regular file is
  // read like a pipe, which costs nothing when it is truly empty.
  if (S_ISREG(st.st_mode) && st.st_size > 0 &&
      static_cast<std::uintmax_t>(st.st_size) <= SIZE_MAX &&
      from < static_cast<std::uintmax_t>(st.st_size)) {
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
      start_ = static_cast<std::size_t>(from);
      data_ = static_cast<const unsigned char *>(p) + start_;
      size_ = length - start_;
      return true;
    }
  }
  // A pipe, a device, an empty-looking file: read by whoever takes the
  // descriptor, as its bytes arrive.
  stream_ = fd.release();
  return true;
}

int mapped_file::take_stream() {
  const int fd = stream_;
  stream_ = -1;
  return fd;
}

std::size_t mapped_file::current_size() const {
  struct stat st {};
  if (descriptor_ < 0 || ::fstat(descriptor_, &st) != 0) return size_;
  // Growth is of no interest: the mapping holds the bytes of the opening.
  const auto now = static_cast<std::uintmax_t>(st.st_size);
  if (now <= start_) return 0;
  return now - start_ < size_ ? static_cast<std::size_t>(now - start_) : size_;
}

void mapped_file::close() {
  if (mapping_ != nullptr) {
    if (release_threads_ > 1) drop_pages(mapping_, mapping_size_, release_threads_);
    ::munmap(mapping_, mapping_size_);
  }
  if (descriptor_ >= 0) ::close(descriptor_);
  if (stream_ >= 0) ::close(stream_);
  descriptor_ = -1;
  stream_ = -1;
  start_ = 0;
  mapping_ = nullptr;
  mapping_size_ = 0;
  mapping_handle_ = nullptr;
  copy_ = {};
  data_ = nullptr;
  size_ = 0;
}

}  // namespace zacc::kvdms

#endif
