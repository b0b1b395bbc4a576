#include "decompress_ahead.h"

#include <cstring>
#include <new>
#include <system_error>

namespace zacc::kvdms {

namespace {

// What the thread decompresses at a time: large enough that handing a
// chunk over costs nothing beside it.
constexpr std::size_t chunk_size = std::size_t{4} << 20;

}  // namespace

decompressor_ahead::decompressor_ahead(std::unique_ptr<decompressor> d,
                                       std::span<const unsigned char> in)
    : decompressor_(std::move(d)), in_(in) {}

decompressor_ahead::~decompressor_ahead() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool decompressor_ahead::start() {
  try {
    thread_ = std::thread([this] { run(); });
    return true;
  } catch (const std::system_error &) {
    return false;
  } catch (const std::bad_alloc &) {
    return false;  // the thread's state could not be had
  }
}

void decompressor_ahead::run() noexcept {
  for (std::size_t k = 0;; ++k) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || k < read_ + chunk_count; });
      if (stopping_) return;
    }
    chunk &c = chunks_[k % chunk_count];
    c.bytes.drop_front(c.bytes.size());
    // The decompressor keeps its first failure, and tells it in words.
    try {
      c.failed = decompressor_->more(in_, c.bytes, chunk_size);
    } catch (...) {
      c.failed = "not enough memory for the decompressed content";
    }
    c.last = !c.failed.empty() || decompressor_->finished();
    {
      const std::lock_guard lock(mutex_);
      filled_ = k + 1;
    }
    changed_.notify_all();
    if (c.last) return;
  }
}

std::string decompressor_ahead::more(growing_memory &out, std::size_t target) {
  while (failed_.empty() && !finished_ && out.size() < target) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return read_ < filled_; });
    }
    chunk &c = chunks_[read_ % chunk_count];
    const std::size_t n = c.bytes.size();
    if (n > 0 && (!out.make_room(n) || out.room() < n)) {
      failed_ = out.at_limit() ? "decompressed content larger than the input limit of " +
                                     std::to_string(out.limit()) + " bytes held in memory"
                               : "not enough memory for the decompressed content";
      return failed_;
    }
    if (n > 0) std::memcpy(out.free_space(), c.bytes.data(), n);
    out.add(n);
    if (!c.failed.empty()) failed_ = c.failed;
    if (c.last && c.failed.empty()) finished_ = true;
    {
      const std::lock_guard lock(mutex_);
      ++read_;
    }
    changed_.notify_all();
  }
  return failed_;
}

}  // namespace zacc::kvdms
