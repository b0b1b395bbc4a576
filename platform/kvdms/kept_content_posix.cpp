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

// Blocks of a file are reserved this much ahead: one call per some 20
// blocks written, and little given back at the end.
constexpr std::size_t reserve_step = std::size_t{64} << 20;
// What a writer writes at a time: large enough that handing it over costs
// nothing beside writing it; a multiple of the page size, so that each
// block can be mapped where it lies in the content.
constexpr std::size_t block_size = std::size_t{4} << 20;

}  // namespace

bool kept_content::open(const std::string &directory, int writers) {
  close();
  const auto wanted = static_cast<std::size_t>(std::max(writers, 1));
  try {
    for (std::size_t k = 0; k < wanted; ++k) {
      const int fd = temporary::open_unnamed_file(directory, "zacc-content.");
      if (fd < 0) break;
      files_.push_back(fd);
    }
    if (files_.empty()) return false;
    // One block filled while each writer writes one, and one to spare.
    const std::size_t count = files_.size() + 1;
    for (std::size_t k = 0; k < count; ++k) {
      blocks_.push_back(std::make_unique<block>());
      blocks_.back()->bytes = std::make_unique<unsigned char[]>(block_size);
      free_.push_back(blocks_.back().get());
    }
    reserved_.assign(files_.size(), 0);
    // So that handing a block over never allocates.
    full_.resize(files_.size());
    for (auto &q : full_) q.reserve(count);
    if (files_.size() > 1)
      for (std::size_t k = 0; k < files_.size(); ++k) writers_.emplace_back([this, k] { run(k); });
  } catch (const std::system_error &) {
    // Fewer writers (below).
  } catch (const std::bad_alloc &) {
    close();
    return false;
  }
  // A writer that could not be started takes its file with it; with none,
  // the caller writes the one file left.
  const std::size_t kept = std::max<std::size_t>(writers_.size(), 1);
  if (files_.size() > kept) {
    // No block is handed over yet: the writers touch no file.
    for (std::size_t k = kept; k < files_.size(); ++k) ::close(files_[k]);
    files_.resize(kept);
    reserved_.resize(kept);
  }
  return true;
}

std::size_t kept_content::file_of(std::size_t at) const { return at / block_size % files_.size(); }

std::size_t kept_content::offset_in_file(std::size_t at) const {
  return at / block_size / files_.size() * block_size + at % block_size;
}

bool kept_content::write_out(const block &b) const {
  const int fd = files_[file_of(b.at)];
  const unsigned char *from = b.bytes.get();
  std::size_t left = b.size;
  auto at = static_cast<off_t>(offset_in_file(b.at));
  while (left > 0) {
    const ssize_t put = ::pwrite(fd, from, left, at);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    from += put;
    left -= static_cast<std::size_t>(put);
    at += put;
  }
  return true;
}

void kept_content::run(std::size_t writer) noexcept {
  for (;;) {
    block *b = nullptr;
    bool skip = false;
    {
      std::unique_lock lock(mutex_);
      std::vector<block *> &mine = full_[writer];
      changed_.wait(lock, [&] { return stopping_ || !mine.empty(); });
      if (mine.empty()) return;  // stopping, and nothing left to write
      b = mine.back();
      mine.pop_back();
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
  const std::size_t f = file_of(b->at);
  const std::size_t end = offset_in_file(b->at) + b->size;
  if (end > reserved_[f]) {
    const std::size_t needed = end - reserved_[f];
    std::size_t step = std::max(reserve_step, needed);
    int e =
        ::posix_fallocate(files_[f], static_cast<off_t>(reserved_[f]), static_cast<off_t>(step));
    // Where the usual step finds no room, what is needed now may.
    if (e != 0 && step > needed) {
      step = needed;
      e = ::posix_fallocate(files_[f], static_cast<off_t>(reserved_[f]), static_cast<off_t>(step));
    }
    if (e != 0) return false;
    reserved_[f] += step;
  }
  if (writers_.empty()) {
    const bool ok = write_out(*b);
    b->size = 0;
    free_.push_back(b);
    return ok;
  }
  {
    const std::lock_guard lock(mutex_);
    full_[f].push_back(b);
    ++writing_;
  }
  changed_.notify_all();
  return true;
}

bool kept_content::append(const unsigned char *bytes, std::size_t n) {
  if (files_.empty() || blocks_.empty()) return false;  // settled: nothing more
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

const unsigned char *kept_content::map_blocks() {
  void *range =
      ::mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (range == MAP_FAILED) return nullptr;
  auto *base = static_cast<unsigned char *>(range);
  // One file: one mapping; else each file's blocks where they lie. Its
  // pages are in memory, just written: entered in the page tables now,
  // not fault by fault in the reading.
  const std::size_t step = files_.size() == 1 ? size_ : block_size;
  for (std::size_t at = 0; at < size_; at += step) {
    const std::size_t length = std::min(step, size_ - at);
    if (::mmap(base + at, length, PROT_READ, MAP_SHARED | MAP_FIXED | MAP_POPULATE,
               files_[file_of(at)], static_cast<off_t>(offset_in_file(at))) == MAP_FAILED) {
      ::munmap(range, size_);
      return nullptr;
    }
  }
  mapping_ = range;
  mapped_ = size_;
  return base;
}

const unsigned char *kept_content::settle() {
  if (files_.empty()) return nullptr;
  if (!drain()) {
    close();
    return nullptr;
  }
  stop_writers();
  if (size_ == 0) return nullptr;
  for (std::size_t f = 0; f < files_.size(); ++f) {
    // What each file holds: its blocks up to the content's last.
    std::size_t holds = 0;
    for (std::size_t at = f * block_size; at < size_; at += files_.size() * block_size)
      holds = offset_in_file(at) + std::min(block_size, size_ - at);
    if (reserved_[f] > holds && ::ftruncate(files_[f], static_cast<off_t>(holds)) == 0)
      reserved_[f] = holds;
  }
  if (mapping_ == nullptr) return map_blocks();  // null: address space limited, read() it
  return static_cast<const unsigned char *>(mapping_);
}

long kept_content::read(std::size_t at, unsigned char *out, std::size_t n) const {
  if (files_.empty()) return -1;
  if (at >= size_) return 0;
  // Within one block: the next lies in another file.
  n = std::min({n, size_ - at, block_size - at % block_size});
  for (;;) {
    const ssize_t got =
        ::pread(files_[file_of(at)], out, n, static_cast<off_t>(offset_in_file(at)));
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
  for (const int fd : files_) ::close(fd);
  files_.clear();
  reserved_.clear();
  size_ = 0;
}

}  // namespace zacc::kvdms

#endif
