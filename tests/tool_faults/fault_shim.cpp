// Faults injected into a tool from outside, preloaded (LD_PRELOAD) in
// front of the system's libraries. Each knob is an environment variable,
// read once; without any the shim only passes calls on.
//
//   ZACC_FAULT_SPILL_DIR=DIR        files in DIR are the spill files the knobs below act on
//   ZACC_FAULT_SPILL_READ_FAILS=N   the Nth read of a spill file and every later one fail (EIO)
//   ZACC_FAULT_SPILL_ROOM=BYTES     spill writes take BYTES in all: the write that crosses
//                                   them goes out short, the next fails (ENOSPC), and later
//                                   ones succeed again, as when room comes back
//   ZACC_FAULT_COPY_RANGE_FAILS=1   every copy_file_range fails (EIO); a read of a spill
//                                   file by it counts as a read above
//   ZACC_FAULT_PLACED_NAME=TEXT     with ZACC_FAULT_PLACED_ROOM=BYTES: positional writes
//                                   (pwrite, copy_file_range) to files whose path holds
//                                   TEXT take BYTES in all: the write that crosses them
//                                   goes out short, the next fails (ENOSPC)
//   ZACC_FAULT_NEW_AFTER_START=T    with ZACC_FAULT_NEW_NTH=N: the Nth operator new after
//                                   the Tth thread start throws std::bad_alloc (that one only)
//   ZACC_FAULT_START_FAILS=T        the Tth thread start fails (EAGAIN); with
//                                   ZACC_FAULT_START_FAILS_ON=1 every one from it on
#include <dlfcn.h>
#include <pthread.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

struct knobs {
  char spill_dir[1024] = {};
  std::size_t spill_dir_length = 0;
  long long read_fails = 0;
  long long room = -1;
  bool copy_range_fails = false;
  char placed_name[256] = {};
  long long placed_room = -1;
  long long new_after_start = 0;
  long long new_nth = 0;
  long long start_fails = 0;
  bool start_fails_on = false;
};

long long number(const char *name, long long otherwise) {
  const char *v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::atoll(v) : otherwise;
}

const knobs &settings() {
  static const knobs k = [] {
    knobs s;
    if (const char *d = std::getenv("ZACC_FAULT_SPILL_DIR")) {
      std::snprintf(s.spill_dir, sizeof s.spill_dir, "%s/", d);
      s.spill_dir_length = std::strlen(s.spill_dir);
    }
    s.read_fails = number("ZACC_FAULT_SPILL_READ_FAILS", 0);
    s.room = number("ZACC_FAULT_SPILL_ROOM", -1);
    s.copy_range_fails = number("ZACC_FAULT_COPY_RANGE_FAILS", 0) != 0;
    if (const char *n = std::getenv("ZACC_FAULT_PLACED_NAME"))
      std::snprintf(s.placed_name, sizeof s.placed_name, "%s", n);
    s.placed_room = number("ZACC_FAULT_PLACED_ROOM", -1);
    s.new_after_start = number("ZACC_FAULT_NEW_AFTER_START", 0);
    s.new_nth = number("ZACC_FAULT_NEW_NTH", 0);
    s.start_fails = number("ZACC_FAULT_START_FAILS", 0);
    s.start_fails_on = number("ZACC_FAULT_START_FAILS_ON", 0) != 0;
    return s;
  }();
  return k;
}

std::atomic<long long> spill_reads{0};
std::atomic<long long> spill_written{0};
std::atomic<bool> spill_full_told{false};
std::atomic<long long> thread_starts{0};
std::atomic<long long> placed_written{0};
std::atomic<long long> news_after_start{0};

// Whether `fd` is a file in the spill directory (named or unnamed, removed
// or not: /proc shows where it was made).
bool is_spill(int fd) {
  const knobs &k = settings();
  if (k.spill_dir_length == 0 || fd < 0) return false;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[1100];
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  return n >= static_cast<ssize_t>(k.spill_dir_length) &&
         std::memcmp(target, k.spill_dir, k.spill_dir_length) == 0;
}

template <class F>
F next(const char *name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

bool read_fails(int fd) {
  const knobs &k = settings();
  if (k.read_fails <= 0 || !is_spill(fd)) return false;
  return ++spill_reads >= k.read_fails;
}

// How much of a write of `n` bytes to `fd` goes out: n, fewer, or -1 for
// ENOSPC.
ssize_t room_for(int fd, std::size_t n) {
  const knobs &k = settings();
  if (k.room < 0 || !is_spill(fd)) return static_cast<ssize_t>(n);
  const long long before = spill_written.load();
  if (before >= k.room) {
    if (!spill_full_told.exchange(true)) return -1;
    return static_cast<ssize_t>(n);  // room came back
  }
  const long long left = k.room - before;
  const auto take = static_cast<long long>(n) < left ? static_cast<long long>(n) : left;
  spill_written += take;
  return static_cast<ssize_t>(take);
}

// How much of a positional write of `n` bytes to `fd` goes out: n, fewer,
// or -1 for ENOSPC.
ssize_t placed_room_for(int fd, std::size_t n) {
  const knobs &k = settings();
  if (k.placed_room < 0 || k.placed_name[0] == '\0' || fd < 0) return static_cast<ssize_t>(n);
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[1100] = {};
  if (::readlink(link, target, sizeof target - 1) <= 0 ||
      std::strstr(target, k.placed_name) == nullptr)
    return static_cast<ssize_t>(n);
  const long long before = placed_written.load();
  if (before >= k.placed_room) return -1;
  const long long left = k.placed_room - before;
  const auto take = static_cast<long long>(n) < left ? static_cast<long long>(n) : left;
  placed_written += take;
  return static_cast<ssize_t>(take);
}

bool new_fails() {
  const knobs &k = settings();
  if (k.new_nth <= 0 || thread_starts.load() < k.new_after_start) return false;
  return ++news_after_start == k.new_nth;
}

using allocator = void *(*)(std::size_t);

// The next library's operator new of the form `name` ("_Znwm" or "_Znam"),
// each form its own: the sanitizers tell the forms apart.
void *allocate(std::atomic<allocator> &real, const char *name, std::size_t n) {
  if (new_fails()) throw std::bad_alloc();
  allocator f = real.load();
  if (f == nullptr) real = f = next<allocator>(name);
  return f(n);
}

std::atomic<allocator> real_new{nullptr};
std::atomic<allocator> real_new_array{nullptr};

}  // namespace

extern "C" {

ssize_t read(int fd, void *to, size_t n) {
  static auto real = next<ssize_t (*)(int, void *, size_t)>("read");
  if (read_fails(fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd, to, n);
}

ssize_t pread(int fd, void *to, size_t n, off_t at) {
  static auto real = next<ssize_t (*)(int, void *, size_t, off_t)>("pread");
  if (read_fails(fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd, to, n, at);
}

ssize_t pread64(int fd, void *to, size_t n, off_t at) {
  static auto real = next<ssize_t (*)(int, void *, size_t, off_t)>("pread64");
  if (read_fails(fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd, to, n, at);
}

ssize_t write(int fd, const void *from, size_t n) {
  static auto real = next<ssize_t (*)(int, const void *, size_t)>("write");
  const ssize_t allowed = room_for(fd, n);
  if (allowed < 0) {
    errno = ENOSPC;
    return -1;
  }
  return real(fd, from, static_cast<size_t>(allowed));
}

ssize_t pwrite(int fd, const void *from, size_t n, off_t at) {
  static auto real = next<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
  const ssize_t allowed = placed_room_for(fd, n);
  if (allowed < 0) {
    errno = ENOSPC;
    return -1;
  }
  return real(fd, from, static_cast<size_t>(allowed), at);
}

ssize_t pwrite64(int fd, const void *from, size_t n, off_t at) {
  static auto real = next<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite64");
  const ssize_t allowed = placed_room_for(fd, n);
  if (allowed < 0) {
    errno = ENOSPC;
    return -1;
  }
  return real(fd, from, static_cast<size_t>(allowed), at);
}

ssize_t copy_file_range(int in, off_t *in_at, int out, off_t *out_at, size_t n,
                        unsigned int flags) {
  static auto real =
      next<ssize_t (*)(int, off_t *, int, off_t *, size_t, unsigned int)>("copy_file_range");
  if (settings().copy_range_fails || read_fails(in)) {
    errno = EIO;
    return -1;
  }
  const ssize_t allowed = placed_room_for(out, n);
  if (allowed < 0) {
    errno = ENOSPC;
    return -1;
  }
  return real(in, in_at, out, out_at, static_cast<size_t>(allowed), flags);
}

ssize_t writev(int fd, const struct iovec *parts, int count) {
  static auto real = next<ssize_t (*)(int, const struct iovec *, int)>("writev");
  std::size_t n = 0;
  for (int k = 0; k < count; ++k) n += parts[k].iov_len;
  const ssize_t allowed = room_for(fd, n);
  if (allowed < 0) {
    errno = ENOSPC;
    return -1;
  }
  if (static_cast<std::size_t>(allowed) == n) return real(fd, parts, count);
  // Short: the parts cut at what there is room for.
  struct iovec cut[64];
  int kept = 0;
  std::size_t left = static_cast<std::size_t>(allowed);
  for (int k = 0; k < count && k < 64 && left > 0; ++k, ++kept) {
    cut[k] = parts[k];
    if (cut[k].iov_len > left) cut[k].iov_len = left;
    left -= cut[k].iov_len;
  }
  return kept == 0 ? 0 : real(fd, cut, kept);
}

int pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*body)(void *),
                   void *arg) {
  static auto real = next<int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *)>(
      "pthread_create");
  const knobs &k = settings();
  const long long start = ++thread_starts;
  if (k.start_fails > 0 && (start == k.start_fails || (k.start_fails_on && start > k.start_fails)))
    return EAGAIN;
  return real(thread, attr, body, arg);
}
}

void *operator new(std::size_t n) { return allocate(real_new, "_Znwm", n); }
void *operator new[](std::size_t n) { return allocate(real_new_array, "_Znam", n); }
void *operator new(std::size_t n, const std::nothrow_t &) noexcept {
  try {
    return allocate(real_new, "_Znwm", n);
  } catch (...) {
    return nullptr;
  }
}
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept {
  try {
    return allocate(real_new_array, "_Znam", n);
  } catch (...) {
    return nullptr;
  }
}
