// The bytes of a whole file, read-only: memory-mapped when the file allows
// it. Otherwise (a pipe, a device) it is a stream: read into memory once
// where the system has no other way (Windows), else left open for the
// caller to read as its bytes arrive (stream_descriptor()). Each operating
// system supplies its own implementation of this class in its own source.
//
// Where a mapped file can be cut short by others while it is mapped (POSIX
// systems), its pages past the new end fault when touched; current_size()
// lets the reader look before it touches them.
#ifndef ZACC_PLATFORM_KVDMS_MAPPED_FILE_H
#define ZACC_PLATFORM_KVDMS_MAPPED_FILE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zacc::kvdms {

class mapped_file {
 public:
  mapped_file() = default;
  mapped_file(const mapped_file &) = delete;
  mapped_file &operator=(const mapped_file &) = delete;
  ~mapped_file() { close(); }

  // Opens `path`; false (and nothing printed) when it is missing, unreadable
  // or a directory, or its content cannot be obtained.
  bool open(const char *path);
  // Opens what standard input is (a file, read from where its offset
  // stands, or a pipe), leaving standard input itself open.
  bool open_standard_input();
  void close();
  // A large mapping is let go of by `threads` threads (the host's choice:
  // none but the caller's by default), each dropping its share of the pages
  // before the mapping goes: one thread alone takes most of the time that
  // reading a file in memory took to undo it.
  void release_threads(int threads) { release_threads_ = threads > 1 ? threads : 1; }

  // A stream left to the caller: its descriptor, which the caller then owns
  // (-1 when the file was mapped or read).
  int take_stream();

  // Valid from a successful open until close; data() may be null when the
  // file is empty.
  const unsigned char *data() const { return data_; }
  std::size_t size() const { return size_; }
  // The file's size now, as the system has it: smaller than size() once the
  // mapped file has been cut short. size() for content that was read, and
  // where a mapped file cannot change size.
  std::size_t current_size() const;

 private:
#ifndef _WIN32
  // Takes over the open `descriptor` and its content from byte `from` on.
  bool take(int descriptor, std::uintmax_t from);
#endif

  const unsigned char *data_ = nullptr;
  std::size_t size_ = 0;
  void *mapping_ = nullptr;  // the system's mapping, when mapped
  std::size_t mapping_size_ = 0;
  void *mapping_handle_ = nullptr;   // for systems that name mappings by handle
  int descriptor_ = -1;              // the mapped file, on systems that look at its size
  std::size_t start_ = 0;            // where data_ lies in the mapped file
  std::vector<unsigned char> copy_;  // the content, when it was read
  int stream_ = -1;                  // a stream not read here
  int release_threads_ = 1;
};

}  // namespace zacc::kvdms

#endif
