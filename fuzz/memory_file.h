// An anonymous in-memory file holding the bytes of one fuzz input, reachable
// by a path, so that code that opens files by name (the accounting units,
// the tools) reads exactly those bytes. One per process, refilled per input.
#ifndef ZACC_FUZZ_MEMORY_FILE_H
#define ZACC_FUZZ_MEMORY_FILE_H

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zacc::fuzz {

class memory_file {
 public:
  explicit memory_file(const char *name) : fd_(::memfd_create(name, MFD_CLOEXEC)) {
    if (fd_ < 0) {
      std::perror("memfd_create");
      std::abort();
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  memory_file(const memory_file &) = delete;
  memory_file &operator=(const memory_file &) = delete;
  ~memory_file() { ::close(fd_); }

  // Replaces the content with `size` bytes.
  void fill(const unsigned char *data, std::size_t size) {
    if (::ftruncate(fd_, 0) != 0) std::abort();
    for (std::size_t at = 0; at < size;) {
      const ssize_t n = ::pwrite(fd_, data + at, size - at, static_cast<off_t>(at));
      if (n <= 0) std::abort();
      at += static_cast<std::size_t>(n);
    }
  }
  const std::string &path() const { return path_; }
  int fd() const { return fd_; }

 private:
  int fd_;
  std::string path_;
};

}  // namespace zacc::fuzz

#endif
