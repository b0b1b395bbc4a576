// What the floor programs share: the accounting file mapped whole, cut
// into byte ranges that start at frames, and walked by a few threads.
// The frame rules are the format library's (framing.h, record_layout.h);
// nothing else of the project is used, so that a floor measures the least
// any reader of the file must do.
#ifndef ZACC_BENCH_FLOOR_FILE_H
#define ZACC_BENCH_FLOOR_FILE_H

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <thread>
#include <vector>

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

// A range of whole frames: [from, to).
struct byte_range {
  std::size_t from = 0, to = 0;
};

// Whether four whole single-subrecord frames follow one another from `at`,
// the first of them a full record: a range may start there.
inline bool range_start(std::span<const unsigned char> data, std::size_t at) {
  using namespace zacc::format;
  if (data.size() - at < marker_size ||
      load_marker(data.data() + at) != static_cast<std::int32_t>(full_record_size))
    return false;
  for (int k = 0; k < 4 && at < data.size(); ++k) {
    const frame f = read_frame(data, at);
    if (f.outcome != frame_outcome::record || f.split) return false;
    at = f.next;
  }
  return true;
}

// `count` ranges of about equal size (fewer when a part holds no start).
// The walks check that each range ends where the next begins.
inline std::vector<byte_range> cut_ranges(std::span<const unsigned char> data, std::size_t count) {
  std::vector<std::size_t> starts{0};
  for (std::size_t k = 1; k < count; ++k) {
    const std::size_t lo = data.size() / count * k, hi = data.size() / count * (k + 1);
    for (std::size_t p = lo; p < hi; ++p) {
      if (range_start(data, p)) {
        if (p > starts.back()) starts.push_back(p);
        break;
      }
    }
  }
  std::vector<byte_range> ranges(starts.size());
  for (std::size_t k = 0; k < starts.size(); ++k)
    ranges[k] = {starts[k], k + 1 < starts.size() ? starts[k + 1] : data.size()};
  return ranges;
}

// Runs body(range index) for every range on `threads` threads, ranges
// taken in file order.
template <class Body>
void on_threads(std::size_t ranges, int threads, Body body) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t k; (k = next.fetch_add(1)) < ranges;) body(k);
  };
  std::vector<std::thread> helpers;
  for (int t = 1; t < threads; ++t) helpers.emplace_back(work);
  work();
  for (std::thread &h : helpers) h.join();
}

// Walks the frames of [r.from, r.to), both markers checked, calling
// take(payload, length) for each record; returns where it stopped (r.to
// when every frame was whole and the last ended there).
template <class Take>
std::size_t walk_range(std::span<const unsigned char> data, byte_range r, Take take) {
  using namespace zacc::format;
  std::vector<unsigned char> assembled;
  std::size_t at = r.from;
  while (at < r.to) {
    const frame f = read_frame(data, at);
    if (f.outcome != frame_outcome::record) break;
    if (!f.split) [[likely]] {
      take(data.data() + f.payload, f.length);
    } else {
      assembled.resize(f.length);
      gather_frame(data.data(), at, assembled.data());
      take(assembled.data(), f.length);
    }
    at = f.next;
  }
  return at;
}

inline int threads_argument(int argc, char **argv, int at) {
  if (at >= argc) return 1;
  const int n = std::atoi(argv[at]);
  if (n < 1 || n > 64) fail("threads must be 1 to 64");
  return n;
}

}  // namespace floor_bench

#endif
