#include "input_content.h"

#include <algorithm>
#include <cerrno>

#include "input_limit.h"
#include "problems.h"
#include "zacc/format/content_kind.h"
#include "zacc/format/framing.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace zacc::kvdms {

namespace {

// A stream is read in steps of at least the first and at most the second
// (a device can hand over as much as it is asked for, a read of random
// bytes costing time by the gigabyte).
constexpr std::size_t least_read = std::size_t{1} << 16;
constexpr std::size_t most_read = std::size_t{1} << 20;
// How far into a content its first frame is looked for: a first frame that
// is not whole within it is not taken for a record, so that a stream of
// something else (a device of random bytes) is told apart within its first
// few kilobytes, not after its whole claimed length.
constexpr std::size_t first_frame_window = std::size_t{64} << 10;

std::string limit_cause(const growing_memory &m) {
  return "larger than the input limit of " + std::to_string(m.limit()) + " bytes held in memory";
}

// The bytes held before which the first frame is whole or found wrong (or
// the window's end): how far to read a content on before its first frame
// can be judged.
std::size_t first_frame_target(const unsigned char *data, std::size_t size) {
  if (size < format::marker_size) return format::marker_size;
  const std::int32_t head = format::load_marker(data);
  if (head >= 0 && static_cast<std::size_t>(head) <= first_frame_window - 2 * format::marker_size)
    return 2 * format::marker_size + static_cast<std::size_t>(head);
  return first_frame_window;
}

// Whether the first frame in `size` bytes is whole (or found wrong), so
// that no more is needed to judge it.
bool first_frame_judged(const unsigned char *data, std::size_t size) {
  if (size >= first_frame_window) return true;
  const format::frame f = format::read_frame({data, size}, 0);
  return f.outcome != format::frame_outcome::damaged || !f.cut_by_end;
}

}  // namespace

input_content::~input_content() { stop_arriving(); }

void input_content::stop_arriving() {
  if (stream_ < 0) return;
#ifdef _WIN32
  ::_close(stream_);
#else
  ::close(stream_);
#endif
  stream_ = -1;
}

bool input_content::pull(std::size_t target, std::string &cause, content_failure &failure) {
  growing_memory &m = stream_bytes_;
  while (stream_ >= 0 && m.size() < target) {
    if (!m.make_room(least_read)) {
      failure = m.at_limit() ? content_failure::limit : content_failure::unreadable;
      cause = m.at_limit() ? limit_cause(m) : "not enough memory for the input";
      stop_arriving();
      return false;
    }
    const std::size_t step =
        std::min({m.room(), std::max(target - m.size(), least_read), most_read});
#ifdef _WIN32
    const int got = ::_read(stream_, m.free_space(), static_cast<unsigned>(step));
#else
    const ssize_t got = ::read(stream_, m.free_space(), step);
#endif
    if (got == 0) {
      stop_arriving();
      break;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      failure = content_failure::unreadable;
      cause = system_cause(errno);
      stop_arriving();
      return false;
    }
    m.add(static_cast<std::size_t>(got));
  }
  return true;
}

bool input_content::open(const std::string &path, std::string &cause, content_failure &failure) {
  failure = content_failure::unreadable;
  errno = 0;
  const bool opened =
      path == standard_input_path ? file_.open_standard_input() : file_.open(path.c_str());
  if (!opened) {
    cause = system_cause(errno);
    return false;
  }
  const std::size_t limit = input_limit();
  if (const int fd = file_.take_stream(); fd >= 0) {
    stream_ = fd;
    held_ = &stream_bytes_;
    // Read as it arrives where the bytes held can stay in place, else whole.
    if (!stream_bytes_.fix_in_place(limit)) stream_bytes_.set_limit(limit);
    if (!pull(format::content_head_size, cause, failure)) return false;
  }
  const format::compression_magic *compressed =
      format::compression_of({data(), std::min(size(), format::content_head_size)});
  const bool inflate = compressed != nullptr && (compressed->kind == format::compression::gzip ||
                                                 compressed->kind == format::compression::zstd);
  if (!inflate) {
    // Not compressed, or not for kvdms to read (then not an accounting
    // file). A stream that cannot be read in place is read whole now.
    if (stream_ >= 0 && !stream_bytes_.fixed())
      return pull(static_cast<std::size_t>(-1), cause, failure);
    // Its first frame is judged when opened, as it arrives.
    while (stream_ >= 0 && !first_frame_judged(data(), size()))
      if (!pull(first_frame_target(data(), size()), cause, failure)) return false;
    return true;
  }
  if (!reads_compression(compressed->kind)) {
    cause = std::string(compressed->name) +
            "-compressed, and compressed files cannot be read on this build";
    return false;
  }
  // The compressed bytes whole, then the content: its first frame, and the
  // rest only when that is a record.
  if (!pull(static_cast<std::size_t>(-1), cause, failure)) return false;
  const std::span<const unsigned char> in{data(), size()};
  decompressor d(compressed->kind);
  inflated_.set_limit(limit);
  failure = content_failure::unreadable;
  auto more = [&](std::size_t target) {
    cause = d.more(in, inflated_, target);
    if (cause.empty()) return true;
    if (inflated_.at_limit()) failure = content_failure::limit;
    return false;
  };
  bool ok = true;
  while (ok && !d.finished() && !first_frame_judged(inflated_.data(), inflated_.size()))
    ok = more(first_frame_target(inflated_.data(), inflated_.size()));
  const format::frame first = format::read_frame({inflated_.data(), inflated_.size()}, 0);
  const bool worth_the_rest =
      first.outcome != format::frame_outcome::damaged || first.being_written;
  if (ok && worth_the_rest) ok = more(static_cast<std::size_t>(-1));
  file_.close();
  stream_bytes_.release();
  held_ = &inflated_;
  if (!ok) {
    inflated_.release();
    return false;
  }
  return true;
}

}  // namespace zacc::kvdms
