#ifndef _WIN32

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include "kept_content.h"
#include "zacc/temporary/temporary_directory.h"

namespace zacc::kvdms {

namespace {

// Blocks of the file are reserved this much ahead: one call per some 20
// blocks written, and little given back at the end.
constexpr std::size_t reserve_step = std::size_t{64} << 20;
// What a writer writes at a time: large enough that handing it over costs
// nothing beside writing it.
constexpr std::size_t block_size = std::size_t{4} << 20;

}  // namespace

bool kept_content::open(const std::string &directory, int writers) {
  close();
  file_ = temporary::open_unnamed_file(directory, "zacc-content.");
  if (file_ < 0) return false;
  try {
    // One block filled while each writer writes one, and one to spare.
    const std::size_t count = static_cast<std::size_t>(std::max(writers, 1)) + 1;
    for (std::size_t k = 0; k < count; ++k) {
      blocks_.push_back(std::make_unique<block>());
      blocks_.back()->bytes = std::make_unique<unsigned char[]>(block_size);
      free_.push_back(blocks_.back().get());
    }
    full_.reserve(count);  // so that handing a block over never allocates
    for (int k = 0; k < writers && writers > 1; ++k) writers_.emplace_back([this] { run(); });
  } catch (const std::system_error &) {
    // Fewer writers: the others, or the caller, write their share.
  } catch (const std::bad_alloc &) {
    close();
    return false;
  }
  return true;
}

bool kept_content::write_out(const block &b) {
  // Copied into a mapping of the block's stretch of the file: writes by
  // several threads to one file take turns on the file's lock, where page
  // faults on different pages go side by side. Blocks start at multiples
  // of their size, and so of the page size.
  if (void *m = ::mmap(nullptr, b.size, PROT_READ | PROT_WRITE, MAP_SHARED, file_,
                       static_cast<off_t>(b.at));
      m != MAP_FAILED) {
    std::memcpy(m, b.bytes.get(), b.size);
    ::munmap(m, b.size);
    return true;
  }
  const unsigned char *from = b.bytes.get();
  std::size_t left = b.size;
  auto at = static_cast<off_t>(b.at);
  while (left > 0) {
    const ssize_t put = ::pwrite(file_, from, left, at);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    from += put;
    left -= static_cast<std::size_t>(put);
    at += put;
  }
  return true;
}

void kept_content::run() noexcept {
  for (;;) {
    block *b = nullptr;
    bool skip = false;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || !full_.empty(); });
      if (full_.empty()) return;  // stopping, and nothing left to write
      b = full_.back();
      full_.pop_back();
      skip = failed_;  // nothing more is wanted after a failure
    }
    const bool ok = skip || write_out(*b);
    {
      const std::lock_guard lock(mutex_);
      if (!ok) failed_ = true;
      --writing_;
      b->size = 0;
      free_.push_back(b);
    }
    changed_.notify_all();
  }
}

bool kept_content::hand_over(block *b) {
  const std::size_t end = b->at + b->size;
  if (end > reserved_) {
    const std::size_t needed = end - reserved_;
    std::size_t step = std::max(reserve_step, needed);
    int e = ::posix_fallocate(file_, static_cast<off_t>(reserved_), static_cast<off_t>(step));
    // Where the usual step finds no room, what is needed now may.
    if (e != 0 && step > needed) {
      step = needed;
      e = ::posix_fallocate(file_, static_cast<off_t>(reserved_), static_cast<off_t>(step));
    }
    if (e != 0) return false;
    reserved_ += step;
  }
  if (writers_.empty()) {
    const bool ok = write_out(*b);
    b->size = 0;
    free_.push_back(b);
    return ok;
  }
  {
    const std::lock_guard lock(mutex_);
    full_.push_back(b);
    ++writing_;
  }
  changed_.notify_all();
  return true;
}

bool kept_content::append(const unsigned char *bytes, std::size_t n) {
  if (file_ < 0 || blocks_.empty()) return false;  // settled: nothing more
  bool ok = true;
  while (ok && n > 0) {
    if (filling_ == nullptr) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return failed_ || !free_.empty(); });
      if (failed_) {
        ok = false;
        break;
      }
      filling_ = free_.back();
      free_.pop_back();
      filling_->at = size_;
    }
    const std::size_t take = std::min(n, block_size - filling_->size);
    std::memcpy(filling_->bytes.get() + filling_->size, bytes, take);
    filling_->size += take;
    size_ += take;
    bytes += take;
    n -= take;
    if (filling_->size == block_size) {
      block *b = filling_;
      filling_ = nullptr;
      ok = hand_over(b);
    }
  }
  if (!ok) close();
  return ok;
}

bool kept_content::drain() {
  if (filling_ != nullptr && filling_->size > 0) {
    block *b = filling_;
    filling_ = nullptr;
    if (!hand_over(b)) return false;
  }
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return writing_ == 0; });
  return !failed_;
}

const unsigned char *kept_content::settle() {
  if (file_ < 0) return nullptr;
  if (!drain()) {
    close();
    return nullptr;
  }
  stop_writers();
  if (size_ == 0) return nullptr;
  if (reserved_ > size_ && ::ftruncate(file_, static_cast<off_t>(size_)) == 0) reserved_ = size_;
  if (mapping_ == nullptr) {
    void *m = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, file_, 0);
    if (m == MAP_FAILED) return nullptr;  // address space limited: read() it
    mapping_ = m;
    mapped_ = size_;
  }
  return static_cast<const unsigned char *>(mapping_);
}

long kept_content::read(std::size_t at, unsigned char *out, std::size_t n) const {
  if (file_ < 0) return -1;
  if (at >= size_) return 0;
  n = std::min(n, size_ - at);
  for (;;) {
    const ssize_t got = ::pread(file_, out, n, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    return static_cast<long>(got);
  }
}

void kept_content::stop_writers() {
  if (writers_.empty()) return;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread &t : writers_) t.join();
  writers_.clear();
  stopping_ = false;
  // The blocks' memory goes with the writers: a settled file is only read.
  filling_ = nullptr;
  free_.clear();
  full_.clear();
  blocks_.clear();
}

void kept_content::close() {
  {
    // The writers stop at once: what they have not written is not wanted.
    const std::lock_guard lock(mutex_);
    failed_ = true;
  }
  stop_writers();
  filling_ = nullptr;
  free_.clear();
  full_.clear();
  blocks_.clear();
  writing_ = 0;
  failed_ = false;
  if (mapping_ != nullptr) ::munmap(mapping_, mapped_);
  mapping_ = nullptr;
  mapped_ = 0;
  if (file_ >= 0) ::close(file_);
  file_ = -1;
  size_ = 0;
  reserved_ = 0;
}

}  // namespace zacc::kvdms

#endif
