// Feeding bytes to the units through a named pipe, the kind of input that
// cannot be mapped (a process substitution, a decompressor's output).
#ifndef ZACC_TESTS_PLATFORM_FIFO_H
#define ZACC_TESTS_PLATFORM_FIFO_H

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>

#include "platform/scratch.h"
#include "zacc/kvdms.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>
#endif

namespace zacc::platform_test {

#ifndef _WIN32
// Writes `content` into a new FIFO at `path` once a reader opens it.
class fifo_feeder {
 public:
  fifo_feeder(const std::string &path, bytes content) : content_(std::move(content)) {
    if (::mkfifo(path.c_str(), 0600) != 0) return;
    writer_ = std::thread([this, path] {
      const int fd = ::open(path.c_str(), O_WRONLY);
      if (fd < 0) return;
      std::size_t at = 0;
      while (at < content_.size()) {
        const ssize_t n = ::write(fd, content_.data() + at, content_.size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      ::close(fd);
    });
  }
  fifo_feeder(const fifo_feeder &) = delete;
  fifo_feeder &operator=(const fifo_feeder &) = delete;
  ~fifo_feeder() { join(); }
  void join() {
    if (writer_.joinable()) writer_.join();
  }

 private:
  bytes content_;
  std::thread writer_;
};

#endif

// Where an accounting unit's bytes come from in a test.
enum class source { file, fifo };

inline void PrintTo(source s, std::ostream *os) { *os << (s == source::file ? "file" : "fifo"); }

// The sources this system offers: every system has files.
#ifdef _WIN32
inline const source sources[] = {source::file};
#else
inline const source sources[] = {source::file, source::fifo};
#endif

// A test's name in a table of cases crossed with the sources: the case's
// name, then _file or _fifo.
struct case_and_source_name {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<std::tuple<Case, source>> &info) const {
    const auto &[c, from] = info.param;
    return std::string(c.name) + (from == source::file ? "_file" : "_fifo");
  }
};

// Opens `path` on `unit` after putting `content` there as a file or a FIFO.
inline int open_accounting_from([[maybe_unused]] source from, std::int32_t unit,
                                const std::string &path, const bytes &content) {
#ifndef _WIN32
  if (from == source::fifo) {
    fifo_feeder feeder(path, content);
    return kvdms_open_accounting(unit, path.c_str());
  }
#endif
  write_file(path, content);
  return kvdms_open_accounting(unit, path.c_str());
}

}  // namespace zacc::platform_test

#endif
