#include "report_unit.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "problems.h"
#include "zacc/kvdms.h"

namespace zacc::kvdms {

namespace {
constexpr std::size_t buffer_size = std::size_t{1} << 16;
}

bool report_unit::open(const char *path) {
  close();
  failed_ = false;
  buffered_ = 0;
  went_out_ = false;
  if (path == nullptr) return false;
  path_ = path;
  // Binary mode: lines end in "\n" alone on every system.
  file_ = std::fopen(path, "wb");
  if (file_ == nullptr) return false;
  buffer_ = std::make_unique<char[]>(buffer_size);
  // The unit buffers; the stream only passes whole buffers on.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  return true;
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
  append(text, static_cast<std::size_t>(length));
  append("\n", 1);
  return !failed_;
}

bool report_unit::write_text(const char *text, std::int64_t length) {
  if (discarding_) return true;
  if (file_ == nullptr || length < 0 || (text == nullptr && length > 0)) return false;
  went_out_ = false;
  append(text, static_cast<std::size_t>(length));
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
