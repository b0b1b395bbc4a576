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

// A windowed content is decompressed this much further at a time, and lets
// go of the bytes before the reader's offset once they are at least this
// much and half of the window.
constexpr std::size_t inflate_step = std::size_t{4} << 20;
constexpr std::size_t least_drop = std::size_t{1} << 20;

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

std::span<const unsigned char> input_content::compressed() const {
  if (from_stream_) return {stream_bytes_.data(), stream_bytes_.size()};
  return {file_.data(), file_.size()};
}

void input_content::restart() {
  ahead_.reset();
  inflater_ = std::make_unique<decompressor>(kind_);
  inflated_.drop_front(inflated_.size());
  window_from_ = 0;
}

std::string input_content::inflate_more(growing_memory &out, std::size_t target) {
  if (ahead_wanted_ && ahead_ == nullptr) {
    ahead_ = std::make_unique<decompressor_ahead>(std::move(inflater_), compressed());
    if (!ahead_->start()) {
      inflater_ = ahead_->take_back();
      ahead_.reset();
      ahead_wanted_ = false;  // no thread to be had: the reader decompresses
    }
  }
  return ahead_ ? ahead_->more(out, target) : inflater_->more(compressed(), out, target);
}

bool input_content::reposition(std::size_t offset, std::string &cause, content_failure &failure) {
  if (offset < window_from_) restart();
  keep_ = offset;
  return pull(offset + 1, cause, failure);
}

bool input_content::measure(std::string &cause, content_failure &failure) {
  keep_ = static_cast<std::size_t>(-1);
  const bool ok = pull(static_cast<std::size_t>(-1), cause, failure);
  restart();
  keep_ = 0;
  return ok;
}

bool input_content::hold_whole(std::string &cause, content_failure &failure) {
  if (!windowed()) return true;
  restart();
  keep_ = 0;  // nothing let go of
  if (!pull(static_cast<std::size_t>(-1), cause, failure)) {
    restart();
    return false;
  }
  ahead_.reset();
  inflater_.reset();
  windowed_ = false;
  file_.close();
  stream_bytes_.release();
  return true;
}

bool input_content::pull(std::size_t target, std::string &cause, content_failure &failure) {
  if (windowed()) {
    growing_memory &w = inflated_;
    while (window_from_ + w.size() < target && !inflated_all()) {
      if (keep_ > window_from_) {
        const std::size_t drop = std::min(keep_ - window_from_, w.size());
        if (drop >= least_drop && drop >= w.size() / 2) {
          w.drop_front(drop);
          window_from_ += drop;
        }
      }
      const std::size_t want = std::max(target - window_from_, w.size() + inflate_step);
      cause = inflate_more(w, want);
      known_ = std::max(known_, window_from_ + w.size());
      if (!cause.empty()) {
        // What came out before the fault is read first: the fault is met by
        // the reader that wants more (the decompressor keeps it).
        if (window_from_ + w.size() >= target) {
          cause.clear();
          return true;
        }
        failure = w.at_limit() ? content_failure::limit : content_failure::unreadable;
        if (w.at_limit())
          cause = "a record frame needs more than the input limit of " + std::to_string(w.limit()) +
                  " bytes held in memory";
        return false;
      }
    }
    if (inflated_all()) known_whole_ = true;
    return true;
  }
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
  // The compressed bytes whole (a stream's: a file's stay mapped), then the
  // content as it is read: its first frame now.
  from_stream_ = held_ == &stream_bytes_;
  if (!pull(static_cast<std::size_t>(-1), cause, failure)) return false;
  kind_ = compressed->kind;
  restart();
  windowed_ = true;
  inflated_.set_limit(limit);
  held_ = &inflated_;
  do {
    if (!pull(first_frame_target(inflated_.data(), inflated_.size()), cause, failure)) {
      inflater_.reset();
      windowed_ = false;
      return false;
    }
  } while (!inflated_all() && !first_frame_judged(inflated_.data(), inflated_.size()));
  head_.assign(inflated_.data(), inflated_.data() + std::min(inflated_.size(), first_frame_window));
  return true;
}

}  // namespace zacc::kvdms
