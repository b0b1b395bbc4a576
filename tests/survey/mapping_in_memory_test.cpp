// The look at whether a mapped file is in the page cache, which decides how
// many threads survey it.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/os.h"

namespace {

namespace fs = std::filesystem;

// A file of `size` bytes mapped for reading, removed at the end.
class mapped_scratch {
 public:
  explicit mapped_scratch(std::size_t size)
      : path_(fs::temp_directory_path() / ("zacc-in-memory-" + std::to_string(::getpid()))),
        size_(size) {
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    const std::vector<char> bytes(size, 'x');
    if (fd_ < 0 || ::write(fd_, bytes.data(), size) != static_cast<ssize_t>(size) ||
        ::fsync(fd_) != 0)
      return;
    void *p = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd_, 0);
    if (p != MAP_FAILED) data_ = static_cast<const char *>(p);
  }
  ~mapped_scratch() {
    if (data_ != nullptr) ::munmap(const_cast<char *>(data_), size_);
    if (fd_ >= 0) ::close(fd_);
    std::error_code ec;
    fs::remove(path_, ec);
  }
  const char *data() const { return data_; }
  std::size_t size() const { return size_; }
  // Asks the system to drop the file's pages from its cache; whether any
  // page is left, counted over all of them.
  bool dropped() const {
    // Pages mapped here stay: unmapped from this process first.
    ::madvise(const_cast<char *>(data_), size_, MADV_DONTNEED);
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
    const long page = ::sysconf(_SC_PAGESIZE);
    std::vector<unsigned char> resident((size_ + page - 1) / page);
    if (::mincore(const_cast<char *>(data_), size_, resident.data()) != 0) return false;
    for (unsigned char r : resident)
      if (r & 1) return false;
    return true;
  }
  void read_all() const {
    volatile char sum = 0;
    for (std::size_t at = 0; at < size_; at += 512) sum = sum + data_[at];
  }

 private:
  fs::path path_;
  std::size_t size_;
  int fd_ = -1;
  const char *data_ = nullptr;
};

TEST(mapping_in_memory, tells_a_file_read_from_one_dropped_from_the_cache) {
  mapped_scratch file(std::size_t{8} << 20);
  ASSERT_NE(file.data(), nullptr);
  file.read_all();
  EXPECT_TRUE(zacc::tools::os::mapping_in_memory(file.data(), file.size()));
  if (!file.dropped()) GTEST_SKIP() << "this file system keeps the pages (tmpfs, or no drop)";
  EXPECT_FALSE(zacc::tools::os::mapping_in_memory(file.data(), file.size()));
  file.read_all();
  EXPECT_TRUE(zacc::tools::os::mapping_in_memory(file.data(), file.size()));
}

}  // namespace
#endif
