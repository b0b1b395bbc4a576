// A compressed stream decompressed on a thread of its own, a few chunks
// ahead of its reader, so that decompressing and reading overlap. The
// reader takes the chunks in order with the same call as decompressor's.
#ifndef ZACC_PLATFORM_KVDMS_DECOMPRESS_AHEAD_H
#define ZACC_PLATFORM_KVDMS_DECOMPRESS_AHEAD_H

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "decompress.h"
#include "growing_memory.h"

namespace zacc::kvdms {

class decompressor_ahead {
 public:
  // Goes on with `d` over `in` (the whole stream, which must stay).
  decompressor_ahead(std::unique_ptr<decompressor> d, std::span<const unsigned char> in);
  // Stops the thread and waits for it.
  ~decompressor_ahead();
  decompressor_ahead(const decompressor_ahead &) = delete;
  decompressor_ahead &operator=(const decompressor_ahead &) = delete;

  // Starts the thread; false when none can be had (the caller then goes on
  // with the decompressor itself: take_back()).
  bool start();
  std::unique_ptr<decompressor> take_back() { return std::move(decompressor_); }

  // As decompressor::more: appends the chunks decompressed so far, waiting
  // for them, until `out` holds at least `target` bytes or the stream ends;
  // "" or the cause of the first failure, which sticks.
  std::string more(growing_memory &out, std::size_t target);
  bool finished() const { return finished_; }

 private:
  static constexpr int chunk_count = 3;
  struct chunk {
    growing_memory bytes;
    std::string failed;  // the decompressor's cause, on the last chunk
    bool last = false;
  };
  void run() noexcept;

  std::unique_ptr<decompressor> decompressor_;
  std::span<const unsigned char> in_;
  chunk chunks_[chunk_count];
  // Chunk k is the thread's to fill while k < read_ + chunk_count, the
  // reader's once k < filled_ (counts of chunks, taken modulo chunk_count).
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t filled_ = 0;
  std::size_t read_ = 0;
  bool stopping_ = false;
  std::thread thread_;
  // The reader's side.
  bool finished_ = false;
  std::string failed_;
};

}  // namespace zacc::kvdms

#endif
