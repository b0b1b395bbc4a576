// What the floor programs share: the accounting file mapped whole, cut
// into byte ranges that start at frames, and walked by a few threads. The
// frame rules are the format library's (framing.h, record_layout.h) and
// the ranges those the tools cut (frame_ranges.h); nothing else of the
// project is used, so that a floor measures the least any reader of the
// file must do.
#ifndef ZACC_BENCH_FLOOR_FILE_H
#define ZACC_BENCH_FLOOR_FILE_H

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "zacc/accounting/frame_ranges.h"
#include "zacc/format/framing.h"
#include "zacc/format/record_layout.h"

namespace floor_bench {

[[noreturn]] inline void fail(const char *what, const char *detail = "") {
  std::fprintf(stderr, "floor: %s%s%s\n", what, *detail ? ": " : "", detail);
  std::exit(2);
}

// The file mapped read-only, as the tools map it.
struct mapped_file {
  const unsigned char *data = nullptr;
  std::size_t size = 0;

  explicit mapped_file(const char *path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("cannot open", path);
    struct stat st {};
    if (::fstat(fd, &st) != 0) fail("cannot stat", path);
    size = static_cast<std::size_t>(st.st_size);
    if (size > 0) {
      void *p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
      if (p == MAP_FAILED) fail("cannot map", path);
      data = static_cast<const unsigned char *>(p);
    }
    ::close(fd);
  }
  mapped_file(const mapped_file &) = delete;
  mapped_file &operator=(const mapped_file &) = delete;
  ~mapped_file() {
    if (data) ::munmap(const_cast<unsigned char *>(data), size);
  }
  std::span<const unsigned char> bytes() const { return {data, size}; }
};

using zacc::accounting::frame_range;

// Lets go of the pages wholly inside `range` of the mapping: each thread
// drops those it walked as it finishes, where the unmapping at the end goes
// on one thread. What lies on a page shared with the next range is left to
// the unmapping.
inline void drop_pages(std::span<const unsigned char> data, frame_range range) {
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (page_size <= 0) return;
  const auto page = static_cast<std::size_t>(page_size);
  const std::size_t from = (range.from + page - 1) / page * page;
  const std::size_t to = range.to == data.size() ? range.to : range.to / page * page;
  if (from < to)
    ::madvise(const_cast<unsigned char *>(data.data()) + from, to - from, MADV_DONTNEED);
}

// The ranges `threads` threads walk, as the tools cut them (one for one
// thread).
inline std::vector<frame_range> cut_ranges(std::span<const unsigned char> data, int threads) {
  return zacc::accounting::find_frame_ranges(
      data, zacc::accounting::frame_range_count(data.size(), threads));
}

// Runs walk(k, ranges[k]), which walks the range's frames and answers how
// far it reached, for every range on `threads` threads; fails unless every
// frame was whole and each range ended where the next began.
template <class Walk>
void walk_each_range(const std::vector<frame_range> &ranges, int threads, Walk walk) {
  if (!zacc::accounting::walk_frame_ranges(ranges, threads, walk).met)
    fail("a frame is damaged or ranges do not meet");
}

// Walks every range on `threads` threads, calling take(k, payload, length)
// for each record of range k in order; fails unless every frame was whole
// and each range ended where the next began.
template <class Take>
void walk_ranges(std::span<const unsigned char> data, const std::vector<frame_range> &ranges,
                 int threads, Take take) {
  const auto walked =
      zacc::accounting::walk_frame_ranges(ranges, threads, [&](std::size_t k, frame_range r) {
        std::vector<unsigned char> gathered;
        return zacc::accounting::walk_frames(
            data, r, gathered, [&](const unsigned char *p, std::size_t n, bool) { take(k, p, n); });
      });
  if (!walked.met) fail("a frame is damaged or ranges do not meet");
}

inline int threads_argument(int argc, char **argv, int at) {
  if (at >= argc) return 1;
  const int n = std::atoi(argv[at]);
  if (n < 1 || n > 64) fail("threads must be 1 to 64");
  return n;
}

}  // namespace floor_bench

#endif
