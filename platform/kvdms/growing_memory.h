// Anonymous memory that grows by doubling, for content that is not mapped
// from a file: a pipe's bytes, a compressed file's decompressed content; or
// that is set aside once and filled in place (fix_in_place), for content
// read while it arrives; or, set aside the same way, a temporary file's
// pages mapped there as it grows (fix_in_file), which the system writes out
// instead of holding them.
// Each operating system supplies its own implementation in its own source.
#ifndef ZACC_PLATFORM_KVDMS_GROWING_MEMORY_H
#define ZACC_PLATFORM_KVDMS_GROWING_MEMORY_H

#include <cstddef>
#include <cstring>
#include <string>

namespace zacc::kvdms {

class growing_memory {
 public:
  growing_memory() = default;
  growing_memory(const growing_memory &) = delete;
  growing_memory &operator=(const growing_memory &) = delete;
  ~growing_memory() { release(); }

  // From now on the content never moves and holds at most `limit` bytes (or
  // less, when the system cannot set aside that much address space: see
  // limit()): pointers into it stay valid as it grows, so that its start
  // can be read while more is added. Only before anything is held; false
  // where the system cannot (the content then moves as it grows).
  bool fix_in_place(std::size_t limit);
  // As fix_in_place, the content kept in a new file without a name in
  // `directory`, shared-mapped into the range set aside, its blocks
  // allocated as it grows (so that a full disk fails make_room, with
  // file_error(), instead of faulting a write into the mapping). False with
  // file_error() set (0: not on this system) when the file cannot be made
  // or the range set aside; nothing is held then. The file's descriptor
  // is closed when the memory is released or handed over.
  bool fix_in_file(std::size_t limit, const std::string &directory);
  bool in_file() const { return file_ >= 0; }
  // The system's error number of the file's last failure.
  int file_error() const { return file_error_; }
  bool fixed() const { return fixed_; }
  // The most the content may hold: as fix_in_place set it, or `limit` of
  // set_limit (a moving content), or no limit.
  std::size_t limit() const { return limit_; }
  // The most a moving content may hold.
  void set_limit(std::size_t limit) { limit_ = limit; }
  // Whether the last make_room failed because of limit() rather than the
  // system's memory (or, in_file(), the file's room: file_error()).
  bool at_limit() const { return at_limit_; }

  // Room for at least `least` more bytes after the content, as far as
  // limit() allows (room() may then be less than `least`, but not 0); false
  // at the limit or when memory runs out (the content held stays).
  bool make_room(std::size_t least);
  unsigned char *free_space() const { return static_cast<unsigned char *>(base_) + size_; }
  std::size_t room() const { return capacity_ - size_; }
  // `n` bytes were put at free_space().
  void add(std::size_t n) { size_ += n; }
  // Reads at most `n` (at most room()) bytes of descriptor `from` after the
  // content and adds them: the count, 0 at its end, or -1 with errno. Into
  // a file from a pipe the system moves them itself (splice), which costs
  // less than writing its mapping page by page.
  long read_from(int from, std::size_t n);
  // Lets go of the first `n` bytes (at most size()): the rest moves to the
  // start, the room after it grows.
  void drop_front(std::size_t n) {
    if (n >= size_) {
      size_ = 0;
      return;
    }
    std::memmove(base_, static_cast<unsigned char *>(base_) + n, size_ - n);
    size_ -= n;
  }

  const unsigned char *data() const { return static_cast<const unsigned char *>(base_); }
  std::size_t size() const { return size_; }

  void release();

  // The memory as the system allocated it, to be freed by whoever takes it
  // as release() would (POSIX: munmap of `capacity` bytes, the whole range
  // set aside); this object then holds nothing.
  struct region {
    void *base;
    std::size_t capacity;
    std::size_t size;
  };
  region hand_over();

 private:
  // Maps more of the file after the content, for at least `least` bytes.
  bool grow_file(std::size_t least);

  void *base_ = nullptr;
  std::size_t capacity_ = 0;  // of a file: the part mapped so far
  std::size_t reserved_ = 0;  // the address range that release() lets go of
  std::size_t size_ = 0;
  std::size_t limit_ = static_cast<std::size_t>(-1);
  bool fixed_ = false;
  bool at_limit_ = false;
  int file_ = -1;
  int file_error_ = 0;
  bool splice_refused_ = false;  // `from` of read_from is no pipe
};

}  // namespace zacc::kvdms

#endif
