// A compressed file's content kept, as it is decompressed the first time,
// in a temporary file without a name in the temporary directory
// (zacc/temporary/temporary_directory.h), so that a later pass reads it
// from there (mapped whole, or through a window) instead of decompressing
// it again. The file's pages belong to the system's cache, which can write
// them out, not to the process's memory.
//
// Blocks are reserved before they are written (posix_fallocate), so that a
// full file system is a failed append, never a write lost or a fault: the
// file is then let go of at once, its room given back, and the content is
// decompressed again as before. Each operating system supplies its own
// implementation in its own source (none on Windows: nothing is kept).
//
// The bytes appended are copied into a few blocks of memory and written
// from there by threads of the kept file's own (the host's choice: by the
// caller alone otherwise), since a system that gives the file new pages
// can spend longer on them than decompressing took (a virtual machine
// whose host takes back the memory freed, so that a new page costs a fault
// on the host as well as its clearing). Writes to one file take turns on
// its lock, so each writer has a file of its own: the content's blocks
// are dealt out to them in turn, and mapped back in order.
#ifndef ZACC_PLATFORM_KVDMS_KEPT_CONTENT_H
#define ZACC_PLATFORM_KVDMS_KEPT_CONTENT_H

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zacc::kvdms {

class kept_content {
 public:
  kept_content() = default;
  kept_content(const kept_content &) = delete;
  kept_content &operator=(const kept_content &) = delete;
  ~kept_content() { close(); }

  // A new file in `directory`, written by up to `writers` threads (1: by
  // the caller); false when it cannot be made. Threads that cannot be
  // started leave their share to the others, or to the caller.
  bool open(const std::string &directory, int writers);
  bool is_open() const { return !files_.empty(); }
  // The content's bytes kept so far, from its start.
  std::size_t size() const { return size_; }
  // Adds `n` bytes after those kept; false when the file system has no
  // room for them or refuses them (now, or for bytes added before), the
  // file then closed and nothing kept.
  bool append(const unsigned char *bytes, std::size_t n);
  // The content whole: every byte written, the blocks reserved past it
  // given back, and the file mapped read-only when the process can have
  // that much address space (null otherwise, or when empty: read() then;
  // or when a write failed: is_open() is then false); valid until close.
  const unsigned char *settle();
  // Reads at most `n` bytes from offset `at` into `out` (after settle):
  // the count (0 past the end), or -1 when the file cannot be read.
  long read(std::size_t at, unsigned char *out, std::size_t n) const;
  void close();

 private:
  struct block {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t size = 0;
    std::size_t at = 0;  // where its first byte lies in the content
  };
  // Reserves the file's blocks for `b` and has it written; false when they
  // cannot be reserved, or a write failed.
  bool hand_over(block *b);
  bool write_out(const block &b) const;
  void run(std::size_t writer) noexcept;
  // Which file holds content offset `at` (a block's start, or in it), and
  // where in that file.
  std::size_t file_of(std::size_t at) const;
  std::size_t offset_in_file(std::size_t at) const;
  // Maps the files' blocks in order into one range; null when the range
  // or a block cannot be had.
  const unsigned char *map_blocks();
  // Waits until every block handed over is written; false when one failed.
  bool drain();
  void stop_writers();

  // A file per writer, with the room reserved in each from its start.
  std::vector<int> files_;
  std::vector<std::size_t> reserved_;
  std::size_t size_ = 0;
  void *mapping_ = nullptr;
  std::size_t mapped_ = 0;
  // The blocks, the one being filled, and the writers with what they
  // share: blocks free to fill, blocks to write, how many are handed over
  // and not yet written, and whether a write failed.
  std::vector<std::unique_ptr<block>> blocks_;
  block *filling_ = nullptr;
  std::vector<block *> free_;
  std::vector<std::vector<block *>> full_;  // to write, per file
  std::vector<std::thread> writers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t writing_ = 0;  // handed over, not yet written
  bool failed_ = false;
  bool stopping_ = false;
};

}  // namespace zacc::kvdms

#endif
