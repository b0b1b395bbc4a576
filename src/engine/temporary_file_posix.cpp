#ifndef _WIN32

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/temporary_file.h"

namespace zacc::engine {

temporary_file::~temporary_file() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool temporary_file::create(const std::string &directory) {
  const int fd = temporary::open_unnamed_file(directory, "zacc-spill-");
  if (fd < 0) {
    error_ = errno;
    return false;
  }
  handle_ = fd;
  return true;
}

bool temporary_file::append(const unsigned char *bytes, std::size_t length) {
  const int fd = static_cast<int>(handle_);
  while (length > 0) {
    const ssize_t n = ::write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : EIO;
      return false;
    }
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

bool temporary_file::append(std::span<const range> ranges) {
  const int fd = static_cast<int>(handle_);
  constexpr std::size_t most = 64;  // ranges a call gathers, well within IOV_MAX
  std::size_t first = 0;            // the first range not wholly written
  std::size_t done = 0;             // its bytes written
  while (first < ranges.size()) {
    iovec parts[most];
    std::size_t count = 0;
    for (std::size_t k = first; k < ranges.size() && count < most; ++k, ++count) {
      const std::size_t skip = k == first ? done : 0;
      parts[count].iov_base = const_cast<unsigned char *>(ranges[k].bytes + skip);
      parts[count].iov_len = ranges[k].length - skip;
    }
    const ssize_t n = ::writev(fd, parts, static_cast<int>(count));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      bool nothing_left = true;
      for (std::size_t k = 0; k < count; ++k) nothing_left &= parts[k].iov_len == 0;
      if (nothing_left) {  // empty ranges only
        first += count;
        done = 0;
        continue;
      }
      error_ = n < 0 ? errno : EIO;
      return false;
    }
    auto left = static_cast<std::size_t>(n);
    while (first < ranges.size() && left >= ranges[first].length - done) {
      left -= ranges[first].length - done;
      ++first;
      done = 0;
    }
    done += left;
  }
  return true;
}

bool temporary_file::read_at(std::int64_t offset, unsigned char *to, std::size_t length) {
  const int fd = static_cast<int>(handle_);
  while (length > 0) {
    const ssize_t n = ::pread(fd, to, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : 0;
      return false;
    }
    to += n;
    offset += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

int write_at(std::intptr_t file, const unsigned char *bytes, std::size_t length,
             std::int64_t offset) {
  const int fd = static_cast<int>(file);
  while (length > 0) {
    const ssize_t n = ::pwrite(fd, bytes, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    bytes += n;
    offset += n;
    length -= static_cast<std::size_t>(n);
  }
  return 0;
}

int temporary_file::copy_to(std::int64_t offset, std::size_t length, std::intptr_t file,
                            std::int64_t to, bool &reading_failed) const {
  const int from = static_cast<int>(handle_);
#ifdef __linux__
  while (length > 0) {
    loff_t in = offset, out = to;
    const ssize_t n = ::copy_file_range(from, &in, static_cast<int>(file), &out, length, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // read and written back below, which tells which side failed
    offset += n;
    to += n;
    length -= static_cast<std::size_t>(n);
  }
#endif
  unsigned char buffer[64 * 1024];
  while (length > 0) {
    const std::size_t piece = std::min(length, sizeof buffer);
    const ssize_t n = ::pread(from, buffer, piece, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      reading_failed = true;
      return n < 0 ? errno : EIO;
    }
    if (const int failed = write_at(file, buffer, static_cast<std::size_t>(n), to)) return failed;
    offset += n;
    to += n;
    length -= static_cast<std::size_t>(n);
  }
  return 0;
}

namespace {
// strerror_r comes in two forms; either gives the words.
[[maybe_unused]] const char *words_of(int result, const char *buffer) {
  return result == 0 ? buffer : "input/output error";
}
[[maybe_unused]] const char *words_of(const char *result, const char *) { return result; }
}  // namespace

bounded_text<256> system_words(int error) {
  char buffer[256] = {};
  bounded_text<256> words;
  words.assign(words_of(::strerror_r(error, buffer, sizeof buffer), buffer));
  return words;
}

}  // namespace zacc::engine

#endif
