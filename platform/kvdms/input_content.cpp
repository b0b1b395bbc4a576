#include "input_content.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "input_limit.h"
#include "problems.h"
#include "zacc/format/content_kind.h"
#include "zacc/format/framing.h"
#include "zacc/temporary/temporary_directory.h"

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
  return "larger than the input limit of " + std::to_string(m.limit()) + " bytes held" +
         (m.in_file() ? "" : " in memory");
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
  inflated_.drop_front(inflated_.size());
  window_from_ = 0;
  if (from_kept_) {
    kept_read_ = 0;
    return;
  }
  // A kept file that is not whole yet is kept again from the start.
  kept_.close();
  inflater_ = std::make_unique<decompressor>(kind_);
}

void input_content::keep_inflated() {
  if (keep_writers_ < 1 || keep_refused_ || from_kept_) return;
  if (!kept_.is_open()) {
    // The content's start is gone from the window: kept from the next
    // time it is decompressed from there.
    if (window_from_ != 0) return;
    if (!kept_.open(temporary::temporary_directory(), keep_writers_)) {
      keep_refused_ = true;
      return;
    }
  }
  const std::size_t end = window_from_ + inflated_.size();
  if (kept_.size() < window_from_ ||
      (end > kept_.size() &&
       !kept_.append(inflated_.data() + (kept_.size() - window_from_), end - kept_.size()))) {
    // No room: decompressed again as without it, the room given back.
    kept_.close();
    keep_refused_ = true;
    return;
  }
  if (inflated_all()) settle_kept();
}

void input_content::settle_kept() {
  const unsigned char *whole = kept_.settle();
  if (!kept_.is_open()) {
    // The last bytes found no room: decompressed again as without it.
    keep_refused_ = true;
    return;
  }
  known_ = kept_.size();
  known_whole_ = true;
  ahead_.reset();
  inflater_.reset();
  from_kept_ = true;
  kept_read_ = window_from_ + inflated_.size();
  whole_ = whole;
  if (whole_ == nullptr) return;  // read through the window
  windowed_ = false;
  held_ = nullptr;
  window_from_ = 0;
  inflated_.release();
  file_.close();
  stream_bytes_.release();
}

std::string input_content::read_kept(growing_memory &out, std::size_t target) {
  while (out.size() < target && kept_read_ < kept_.size()) {
    const std::size_t want = std::min(target - out.size(), kept_.size() - kept_read_);
    if (!out.make_room(want) || out.room() == 0)
      return out.at_limit() ? "decompressed content larger than the input limit of " +
                                  std::to_string(out.limit()) + " bytes held in memory"
                            : "not enough memory for the decompressed content";
    const long got = kept_.read(kept_read_, out.free_space(), std::min(want, out.room()));
    if (got <= 0)
      return "the decompressed content's temporary file cannot be read: " +
             system_cause(got < 0 ? errno : EIO);
    out.add(static_cast<std::size_t>(got));
    kept_read_ += static_cast<std::size_t>(got);
  }
  return "";
}

std::string input_content::inflate_more(growing_memory &out, std::size_t target) {
  if (from_kept_) return read_kept(out, target);
  if (ahead_wanted_ && ahead_ == nullptr) {
    try {
      ahead_ = std::make_unique<decompressor_ahead>(std::move(inflater_), compressed());
    } catch (const std::bad_alloc &) {
      ahead_wanted_ = false;  // no memory for it: the reader decompresses
    }
    if (ahead_ != nullptr && !ahead_->start()) {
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
  if (!windowed()) return ok;  // kept whole, and mapped
  restart();
  keep_ = 0;
  return ok;
}

bool input_content::hold_whole(std::string &cause, content_failure &failure) {
  if (!windowed()) return true;
  restart();
  keep_ = 0;  // nothing let go of
  if (!pull(static_cast<std::size_t>(-1), cause, failure)) {
    if (windowed()) restart();
    return false;
  }
  if (!windowed()) return true;  // kept whole, and mapped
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
      // Kept before the window lets go of them: the bytes decompressed
      // when it was opened, before keeping was asked for.
      keep_inflated();
      if (!windowed()) return true;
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
      if (cause.empty()) {
        keep_inflated();
        if (!windowed()) return true;  // now read as a mapped file
      } else if (!from_kept_) {
        kept_.close();  // never whole
        keep_refused_ = true;
      }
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
      if (m.at_limit())
        cause = limit_cause(m);
      else if (m.in_file())
        cause = "temporary file in " + spill_directory_ + ": " + system_cause(m.file_error());
      else if (spill_error_ != 0)
        cause = "not enough memory for the input (no temporary file for it in " + spill_directory_ +
                ": " + system_cause(spill_error_) + ")";
      else
        cause = "not enough memory for the input";
      stop_arriving();
      return false;
    }
    const std::size_t step =
        std::min({m.room(), std::max(target - m.size(), least_read), most_read});
    const long got = m.read_from(stream_, step);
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
    // Read as it arrives where the bytes held can stay in place, else whole;
    // kept in a temporary file, which the system can write out, where one
    // can be made, else in memory.
    spill_directory_ = temporary::temporary_directory();
    if (!stream_bytes_.fix_in_file(limit, spill_directory_)) {
      spill_error_ = stream_bytes_.file_error();
      if (!stream_bytes_.fix_in_place(limit)) stream_bytes_.set_limit(limit);
    }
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
