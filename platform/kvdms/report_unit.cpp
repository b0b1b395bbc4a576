#include "report_unit.h"

#include <cerrno>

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
  std::setvbuf(file_, buffer_.get(), _IOFBF, buffer_size);
  return true;
}

bool report_unit::write_line(const char *text, std::int64_t length) {
  if (discarding_) return true;
  if (file_ == nullptr || length < 0 || (text == nullptr && length > 0)) return false;
  const auto n = static_cast<std::size_t>(length);
  errno = 0;
  if ((n > 0 && std::fwrite(text, 1, n, file_) != n) || std::fputc('\n', file_) == EOF) fail(errno);
  // The stream writes its buffer out when a line does not fit in it.
  buffered_ += n + 1;
  went_out_ = buffered_ >= buffer_size;
  if (went_out_) buffered_ %= buffer_size;
  return !failed_;
}

bool report_unit::close() {
  if (discarding_) return true;
  if (file_ == nullptr) return false;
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
