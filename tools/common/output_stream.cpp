#include "common/output_stream.h"

#include <cstring>

namespace zacc::tools {

namespace {
constexpr std::size_t buffer_size = std::size_t{1} << 16;
}

handle_buffer::handle_buffer() : buffer_(std::make_unique<char[]>(buffer_size)) {
  setp(buffer_.get(), buffer_.get() + buffer_size);
}

bool handle_buffer::flush_buffer() {
  const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
  setp(buffer_.get(), buffer_.get() + buffer_size);
  if (!error_.empty()) return false;
  if (file_ == nullptr) {
    error_ = "not open";
    return false;
  }
  return n == 0 || os::write_all(*file_, buffer_.get(), n, error_);
}

handle_buffer::int_type handle_buffer::overflow(int_type c) {
  if (!flush_buffer()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize handle_buffer::xsputn(const char *s, std::streamsize n) {
  const auto room = static_cast<std::streamsize>(epptr() - pptr());
  if (n <= room) {
    std::memcpy(pptr(), s, static_cast<std::size_t>(n));
    pbump(static_cast<int>(n));
    return n;
  }
  // More than the buffer holds goes out as it is, after what was buffered.
  if (!flush_buffer()) return 0;
  if (static_cast<std::size_t>(n) >= buffer_size)
    return os::write_all(*file_, s, static_cast<std::size_t>(n), error_) ? n : 0;
  std::memcpy(pptr(), s, static_cast<std::size_t>(n));
  pbump(static_cast<int>(n));
  return n;
}

int handle_buffer::sync() { return flush_buffer() ? 0 : -1; }

}  // namespace zacc::tools
