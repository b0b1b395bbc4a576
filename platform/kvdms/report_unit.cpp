#include "report_unit.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "problems.h"
#include "zacc/format/terminal_text.h"
#include "zacc/kvdms.h"

namespace zacc::kvdms {

namespace {

constexpr std::size_t buffer_size = std::size_t{1} << 16;

// A stream on a duplicate of `file`, in binary mode; null with errno set.
std::FILE *stream_on_duplicate(std::intptr_t file) {
#ifdef _WIN32
  HANDLE copy = nullptr;
  const HANDLE process = ::GetCurrentProcess();
  if (!::DuplicateHandle(process, reinterpret_cast<HANDLE>(file), process, &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
    errno = EBADF;
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(copy), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(copy);
    return nullptr;
  }
  std::FILE *stream = _fdopen(fd, "wb");
  if (stream == nullptr) _close(fd);
  return stream;
#else
  if (file < 0 || file > INT32_MAX) {
    errno = EBADF;
    return nullptr;
  }
  const int fd = fcntl(static_cast<int>(file), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  std::FILE *stream = fdopen(fd, "wb");
  if (stream == nullptr) ::close(fd);
  return stream;
#endif
}

}  // namespace

void report_unit::start(std::FILE *file) {
  file_ = file;
  buffer_ = std::make_unique<char[]>(buffer_size);
  // The unit buffers; the stream only passes whole buffers on.
  std::setvbuf(file_, nullptr, _IONBF, 0);
}

bool report_unit::open(const char *path) {
  close();
  failed_ = false;
  buffered_ = 0;
  went_out_ = false;
  escaping_ = false;
  if (path == nullptr) return false;
  path_ = path;
  // Binary mode: lines end in "\n" alone on every system.
  std::FILE *file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  start(file);
  return true;
}

bool report_unit::open_file(std::intptr_t file, const char *name, bool escape_controls) {
  close();
  failed_ = false;
  buffered_ = 0;
  went_out_ = false;
  escaping_ = escape_controls;
  path_ = name != nullptr ? name : "";
  std::FILE *stream = stream_on_duplicate(file);
  if (stream == nullptr) return false;
  start(stream);
  return true;
}

void report_unit::append_escaped(const char *text, std::size_t n, int keep) {
  const auto *p = reinterpret_cast<const unsigned char *>(text);
  std::size_t plain = 0;  // bytes before p + plain, not yet appended, need no escape
  while (plain < n) {
    const std::size_t length =
        p[plain] == keep ? 1 : format::terminal_safe_length(p + plain, n - plain);
    if (length > 0) {
      plain += length;
      continue;
    }
    append(reinterpret_cast<const char *>(p), plain);
    std::string escaped;
    format::append_terminal_escape(escaped, p[plain]);
    append(escaped.data(), escaped.size());
    p += plain + 1;
    n -= plain + 1;
    plain = 0;
  }
  append(reinterpret_cast<const char *>(p), plain);
}

void report_unit::flush_buffer() {
  went_out_ = true;
  errno = 0;
  if (buffered_ > 0 && !failed_ && std::fwrite(buffer_.get(), 1, buffered_, file_) != buffered_)
    fail(errno);
  buffered_ = 0;
}

void report_unit::append(const char *text, std::size_t n) {
  // Text of a buffer or more (lines written out from a spool) goes out as
  // it is, after what was buffered: copying it first would only cost.
  if (n >= buffer_size) {
    flush_buffer();
    errno = 0;
    if (!failed_ && std::fwrite(text, 1, n, file_) != n) fail(errno);
    return;
  }
  while (n > 0) {
    if (buffered_ == buffer_size) flush_buffer();
    const std::size_t piece = std::min(n, buffer_size - buffered_);
    std::memcpy(buffer_.get() + buffered_, text, piece);
    buffered_ += piece;
    text += piece;
    n -= piece;
  }
}

bool report_unit::write_line(const char *text, std::int64_t length) {
  if (discarding_) return true;
  if (file_ == nullptr || length < 0 || (text == nullptr && length > 0)) return false;
  went_out_ = false;
  if (escaping_) [[unlikely]]
    append_escaped(text, static_cast<std::size_t>(length), -1);
  else
    append(text, static_cast<std::size_t>(length));
  append("\n", 1);
  return !failed_;
}

bool report_unit::write_text(const char *text, std::int64_t length) {
  if (discarding_) return true;
  if (file_ == nullptr || length < 0 || (text == nullptr && length > 0)) return false;
  went_out_ = false;
  if (escaping_) [[unlikely]]
    append_escaped(text, static_cast<std::size_t>(length), '\n');
  else
    append(text, static_cast<std::size_t>(length));
  return !failed_;
}

#ifdef _WIN32
// Writing by offset is offered on POSIX systems only.
bool report_unit::take_place(std::intptr_t &, std::int64_t &) { return false; }
#else
bool report_unit::take_place(std::intptr_t &file, std::int64_t &offset) {
  if (discarding_ || escaping_ || failed_ || placing_ || file_ == nullptr) return false;
  flush_buffer();
  if (failed_) return false;
  const int fd = ::fileno(file_);
  struct stat about {};
  if (fd < 0 || ::fstat(fd, &about) != 0 || !S_ISREG(about.st_mode)) return false;
  // A descriptor that appends would put every positional write at the end.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_APPEND) != 0) return false;
  const off_t at = ::ftello(file_);
  if (at < 0) return false;
  file = fd;
  offset = at;
  place_ = at;
  placing_ = true;
  return true;
}
#endif

bool report_unit::placed(std::int64_t length, int error) {
  if (!placing_) return false;
  placing_ = false;
  if (error != 0) {
    fail(error);
    return false;
  }
#ifndef _WIN32
  errno = 0;
  if (length < 0 || ::fseeko(file_, static_cast<off_t>(place_ + length), SEEK_SET) != 0) {
    fail(errno != 0 ? errno : EINVAL);
    return false;
  }
#else
  static_cast<void>(length);
#endif
  return !failed_;
}

bool report_unit::close() {
  if (discarding_) return true;
  if (file_ == nullptr) return false;
  flush_buffer();
  errno = 0;
  const bool flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0;
  const int flush_err = errno;
  errno = 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  buffer_.reset();
  if (!flushed) fail(flush_err);
  if (!closed) fail(errno);
  return !failed_;
}

void report_unit::fail(int err) {
  if (failed_) return;
  failed_ = true;
  report_problem(number_, path_, KVDMS_FAILURE, -1, system_cause(err));
}

}  // namespace zacc::kvdms
