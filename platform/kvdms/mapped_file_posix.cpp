#ifndef _WIN32

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "mapped_file.h"

namespace zacc::kvdms {

namespace {

#ifdef MAP_POPULATE
constexpr int populate_flag = MAP_POPULATE;
#else
constexpr int populate_flag = 0;
#endif

class descriptor {
 public:
  explicit descriptor(int fd) : fd_(fd) {}
  descriptor(const descriptor &) = delete;
  descriptor &operator=(const descriptor &) = delete;
  ~descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads to end of file; false on a read error.
bool read_all(int fd, std::vector<unsigned char> &to) {
  constexpr std::size_t piece = std::size_t{1} << 16;
  std::size_t used = 0;
  for (;;) {
    if (to.size() - used < piece) to.resize(to.size() < piece ? 4 * piece : 2 * to.size());
    const ssize_t got = ::read(fd, to.data() + used, to.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  to.resize(used);
  return true;
}

}  // namespace

bool mapped_file::open(const char *path) {
  close();
  if (path == nullptr) return false;
  const descriptor fd(::open(path, O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) return false;

  // Regular files with content are mapped; an empty-looking regular file is
  // read like a pipe, which costs nothing when it is truly empty.
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    const auto length = static_cast<std::size_t>(st.st_size);
    // Populating the whole mapping up front takes one pass through the page
    // tables instead of a fault per few pages during the scan.
    void *p = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | populate_flag, fd.get(), 0);
    if (p != MAP_FAILED) {
      ::madvise(p, length, MADV_SEQUENTIAL);
      mapping_ = p;
      mapping_size_ = length;
      data_ = static_cast<const unsigned char *>(p);
      size_ = length;
      return true;
    }
  }
  if (!read_all(fd.get(), copy_)) {
    copy_ = {};
    return false;
  }
  data_ = copy_.data();
  size_ = copy_.size();
  return true;
}

void mapped_file::close() {
  if (mapping_ != nullptr) ::munmap(mapping_, mapping_size_);
  mapping_ = nullptr;
  mapping_size_ = 0;
  mapping_handle_ = nullptr;
  copy_ = {};
  data_ = nullptr;
  size_ = 0;
}

}  // namespace zacc::kvdms

#endif
