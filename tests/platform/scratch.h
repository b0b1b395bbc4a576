// Small helpers of the platform tests: a scratch directory per test, files
// from bytes and back, and record frames built by hand.
#ifndef ZACC_TESTS_PLATFORM_SCRATCH_H
#define ZACC_TESTS_PLATFORM_SCRATCH_H

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "zacc/kvdms.h"

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace zacc::platform_test {

using bytes = std::vector<unsigned char>;

inline long process_id() {
#ifdef _WIN32
  return static_cast<long>(_getpid());
#else
  return static_cast<long>(::getpid());
#endif
}

// A fresh directory named after the running test and its process, removed
// afterwards: builds of the suite that run at once (a sanitized one beside
// the plain one) must not share it.
class scratch_dir {
 public:
  scratch_dir() {
    const auto *info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("zacc-platform-") + info->test_suite_name() + "-" +
                       info->name() + "-" + std::to_string(process_id());
    for (char &c : name) {
      if (c == '/') c = '_';
    }
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  scratch_dir(const scratch_dir &) = delete;
  scratch_dir &operator=(const scratch_dir &) = delete;
  ~scratch_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string file(const std::string &name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Captures what is written to stderr from construction to take(); ends the
// capture also when a failed assertion leaves the test early.
class stderr_capture {
 public:
  stderr_capture() { testing::internal::CaptureStderr(); }
  stderr_capture(const stderr_capture &) = delete;
  stderr_capture &operator=(const stderr_capture &) = delete;
  ~stderr_capture() {
    if (!taken_) testing::internal::GetCapturedStderr();
  }
  std::string take() {
    taken_ = true;
    return testing::internal::GetCapturedStderr();
  }

 private:
  bool taken_ = false;
};

// Listens as the host's reporter of unit problems from construction to
// destruction; take() gives what was heard, one line a problem:
// "unit U (PATH) KIND at OFFSET: CAUSE".
class problem_recorder {
 public:
  problem_recorder() { kvdms_set_reporter(&heard, this); }
  problem_recorder(const problem_recorder &) = delete;
  problem_recorder &operator=(const problem_recorder &) = delete;
  ~problem_recorder() { kvdms_set_reporter(nullptr, nullptr); }
  std::string take() { return std::exchange(lines_, {}); }

 private:
  static void heard(void *self, std::int32_t unit, const char *path, int kind, std::int64_t offset,
                    const char *cause) {
    static_cast<problem_recorder *>(self)->lines_ += "unit " + std::to_string(unit) + " (" + path +
                                                     ") " + std::to_string(kind) + " at " +
                                                     std::to_string(offset) + ": " + cause + "\n";
  }
  std::string lines_;
};

inline void write_file(const std::string &path, const bytes &content) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(content.data()),
            static_cast<std::streamsize>(content.size()));
}

inline bytes read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void put_marker(bytes &to, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int shift = 0; shift < 32; shift += 8) to.push_back(static_cast<unsigned char>(u >> shift));
}

// Payload bytes 0, 1, 2, ... offset by `seed`, so that records differ.
inline bytes payload(std::size_t n, unsigned seed = 0) {
  bytes p(n);
  for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(i * 7 + seed);
  return p;
}

// One subrecord with the given markers around `data`.
inline void put_subrecord(bytes &to, std::int32_t head, const bytes &data, std::int32_t tail) {
  put_marker(to, head);
  to.insert(to.end(), data.begin(), data.end());
  put_marker(to, tail);
}

// A whole record, split into subrecords of at most `limit` bytes.
inline void put_record(bytes &to, const bytes &data, std::size_t limit = 0x7ffffff7) {
  std::size_t at = 0;
  bool first = true;
  do {
    const std::size_t n = std::min(limit, data.size() - at);
    const bool last = at + n == data.size();
    const auto len = static_cast<std::int32_t>(n);
    put_subrecord(to, last ? len : -len, bytes(data.begin() + at, data.begin() + at + n),
                  first ? len : -len);
    at += n;
    first = false;
  } while (at < data.size());
}

// The bytes of one record of `n` payload bytes (see payload).
inline bytes record(std::size_t n, unsigned seed = 0) {
  bytes b;
  put_record(b, payload(n, seed));
  return b;
}

// The bytes of one subrecord of `n` payload bytes between the given markers.
inline bytes subrecord(std::int32_t head, std::size_t n, std::int32_t tail) {
  bytes b;
  put_subrecord(b, head, payload(n), tail);
  return b;
}

// The bytes of one length marker alone.
inline bytes marker(std::int32_t v) {
  bytes b;
  put_marker(b, v);
  return b;
}

// `a`'s bytes, then `b`'s: a file's bytes written as a sum of its parts.
inline bytes operator+(bytes a, const bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace zacc::platform_test

#endif
