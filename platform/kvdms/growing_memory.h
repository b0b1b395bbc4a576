// Anonymous memory that grows by doubling, for content that is not mapped
// from a file: a pipe's bytes, a compressed file's decompressed content.
// Each operating system supplies its own implementation in its own source.
#ifndef ZACC_PLATFORM_KVDMS_GROWING_MEMORY_H
#define ZACC_PLATFORM_KVDMS_GROWING_MEMORY_H

#include <cstddef>

namespace zacc::kvdms {

class growing_memory {
 public:
  growing_memory() = default;
  growing_memory(const growing_memory &) = delete;
  growing_memory &operator=(const growing_memory &) = delete;
  ~growing_memory() { release(); }

  // Room for at least `least` more bytes after the content; false when
  // memory runs out (the content held stays).
  bool make_room(std::size_t least);
  unsigned char *free_space() const { return static_cast<unsigned char *>(base_) + size_; }
  std::size_t room() const { return capacity_ - size_; }
  // `n` bytes were put at free_space().
  void add(std::size_t n) { size_ += n; }

  const unsigned char *data() const { return static_cast<const unsigned char *>(base_); }
  std::size_t size() const { return size_; }

  void release();

  // The memory as the system allocated it, to be freed by whoever takes it
  // as release() would (POSIX: munmap of `capacity` bytes); this object
  // then holds nothing.
  struct region {
    void *base;
    std::size_t capacity;
    std::size_t size;
  };
  region hand_over();

 private:
  void *base_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

}  // namespace zacc::kvdms

#endif
