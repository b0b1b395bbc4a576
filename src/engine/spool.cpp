#include "engine/spool.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace zacc::engine {

namespace {

enum segment_kind : std::uint32_t { lines_segment, single_line, progress_note, overflow_note };

// Every segment starts with its kind, its unit and the bytes that follow.
struct segment_head {
  std::uint32_t kind;
  std::int32_t unit;
  std::uint64_t length;
};
static_assert(sizeof(segment_head) == 16);

// Past the bound, for the line that crosses it and the next segment head.
constexpr std::size_t reserve_slack = 1024;

constexpr std::size_t staging_size = std::size_t{1} << 20;

}  // namespace

void spool_bytes::make_room(std::size_t more) {
  if (capacity_ - size_ >= more) return;
  const std::size_t capacity = std::max(size_ + more, capacity_ + capacity_ / 2);
  auto grown = std::make_unique_for_overwrite<unsigned char[]>(capacity);
  if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
  data_ = std::move(grown);
  capacity_ = capacity;
}

void spool_bytes::append(const void *bytes, std::size_t length) {
  make_room(length);
  if (length > 0) std::memcpy(data_.get() + size_, bytes, length);
  size_ += length;
}

void spill_file::throw_failure() const { throw temporary_file_error(directory_, failure_.view()); }

void spill_file::fail(const bounded_text<256> &cause) {
  failed_ = true;
  failure_ = cause;
  staged_ = {};
  throw_failure();
}

void spill_file::read_back_wrong() const {
  throw temporary_file_error(directory_, "the bytes read back are not those written");
}

void spill_file::write(const unsigned char *bytes, std::size_t length) {
  if (!file_.append(bytes, length)) fail(system_words(file_.error()));
  written_ += static_cast<std::int64_t>(length);
}

void spill_file::write_staged() {
  if (staged_.empty()) return;
  write(staged_.data(), staged_.size());
  staged_.clear();
}

std::int64_t spill_file::append(const unsigned char *bytes, std::size_t length) {
  if (failed_) throw_failure();
  if (!made_) {
    if (!file_.create(directory_)) fail(system_words(file_.error()));
    made_ = true;
    staged_.reserve(staging_size);
  }
  if (staged_.size() + length > staging_size) write_staged();
  if (length > staging_size)
    write(bytes, length);
  else
    staged_.insert(staged_.end(), bytes, bytes + length);
  const std::int64_t at = size_;
  size_ += static_cast<std::int64_t>(length);
  return at;
}

void spill_file::read(std::int64_t offset, unsigned char *to, std::size_t length) {
  if (failed_) throw_failure();
  if (offset < 0 || static_cast<std::uint64_t>(offset) > static_cast<std::uint64_t>(size_) ||
      length > static_cast<std::uint64_t>(size_ - offset))
    read_back_wrong();
  if (offset >= written_) {  // still staged
    std::memcpy(to, staged_.data() + (offset - written_), length);
    return;
  }
  if (offset + static_cast<std::int64_t>(length) > written_) read_back_wrong();  // a piece is whole
  if (!file_.read_at(offset, to, length)) {
    bounded_text<256> cause;
    if (file_.error() != 0)
      cause = system_words(file_.error());
    else
      cause.assign("the file is shorter than what was written to it");
    fail(cause);
  }
}

void spool::open_segment(std::uint32_t kind, std::int32_t unit) {
  open_at_ = bytes_.size();
  const segment_head head{kind, unit, 0};
  bytes_.append(&head, sizeof head);
  open_unit_ = unit;
  open_ = kind == lines_segment;
}

void spool::close_segment() {
  segment_head head;
  std::memcpy(&head, bytes_.data() + open_at_, sizeof head);
  head.length = bytes_.size() - open_at_ - sizeof head;
  std::memcpy(bytes_.data() + open_at_, &head, sizeof head);
  open_ = false;
  if (bytes_.size() < bound_) return;
  const std::int64_t at = spill_->append(bytes_.data(), bytes_.size());
  spilled_.push_back({at, bytes_.size()});
  bytes_.clear();
}

void spool::add_single_line(std::int32_t unit, std::string_view line) {
  if (open_) close_segment();
  open_segment(single_line, unit);
  bytes_.append(line.data(), line.size());
  close_segment();
}

bool spool::write_line(std::int32_t unit, std::string_view line) {
  if (std::memchr(line.data(), '\n', line.size()) != nullptr) [[unlikely]] {
    add_single_line(unit, line);
    return true;
  }
  char *at = line_room(unit, line.size() + 1);
  if (!line.empty()) std::memcpy(at, line.data(), line.size());
  return take_line(unit, line.size(), false);
}

char *spool::line_room(std::int32_t unit, std::size_t width) {
  if (open_ && open_unit_ != unit) close_segment();
  if (!open_) {
    // Room for the bound once: the memory a spool holds stays near it.
    if (bytes_.capacity() == 0) bytes_.make_room(bound_ + reserve_slack);
    open_segment(lines_segment, unit);
  }
  bytes_.make_room(width);
  return reinterpret_cast<char *>(bytes_.end());
}

bool spool::take_line(std::int32_t unit, std::size_t length, bool may_hold_newline) {
  char *line = reinterpret_cast<char *>(bytes_.end());
  if (may_hold_newline && std::memchr(line, '\n', length) != nullptr) [[unlikely]] {
    const std::string copy(line, length);
    // A lines segment opened for this line alone goes again.
    if (bytes_.size() == open_at_ + sizeof(segment_head)) {
      bytes_.resize_down(open_at_);
      open_ = false;
    }
    add_single_line(unit, copy);
    return true;
  }
  line[length] = '\n';
  bytes_.grow(length + 1);
  if (bytes_.size() >= bound_) close_segment();
  return true;
}

void spool::note_overflow(std::int32_t unit, std::int64_t fields) {
  if (open_) close_segment();
  open_segment(overflow_note, unit);
  bytes_.append(&fields, sizeof fields);
  close_segment();
}

void spool::note_progress(std::int64_t records) {
  if (open_) close_segment();
  open_segment(progress_note, 0);
  bytes_.append(&records, sizeof records);
  close_segment();
}

namespace {

// The segments of `bytes`, which holds whole ones, each checked to lie
// within it (bytes read back from `spill`). False at a line that did not go
// out.
bool replay_segments(std::span<const unsigned char> bytes, const spill_file &spill,
                     reports::report_output &out, accounting::progress_observer *progress,
                     std::int64_t position, std::int64_t count) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    segment_head head;
    if (bytes.size() - at < sizeof head) spill.read_back_wrong();
    std::memcpy(&head, bytes.data() + at, sizeof head);
    at += sizeof head;
    if (head.length > bytes.size() - at ||
        (head.kind >= progress_note && head.length != sizeof(std::int64_t)) ||
        head.kind > overflow_note)
      spill.read_back_wrong();
    const char *text = reinterpret_cast<const char *>(bytes.data() + at);
    const auto length = static_cast<std::size_t>(head.length);
    at += length;
    switch (head.kind) {
      case lines_segment:
        if (!out.write_lines(head.unit, {text, length})) return false;
        break;
      case single_line:
        if (!out.write_line(head.unit, {text, length})) return false;
        break;
      case overflow_note: {
        std::int64_t fields;
        std::memcpy(&fields, text, sizeof fields);
        out.note_overflow(head.unit, fields);
        break;
      }
      default: {
        std::int64_t records;
        std::memcpy(&records, text, sizeof records);
        if (progress) progress->note(position, count, records);
        break;
      }
    }
  }
  return true;
}

}  // namespace

std::size_t spool::spilled_size() const {
  std::size_t size = 0;
  for (const piece &p : spilled_) size += p.length;
  return size;
}

void spool::read_piece(const piece &p, unsigned char *to) const {
  spill_->read(p.offset, to, p.length);
}

void spool::read_spilled(std::vector<unsigned char> &into) const {
  into.resize(spilled_size());
  std::size_t at = 0;
  for (const piece &p : spilled_) {
    read_piece(p, into.data() + at);
    at += p.length;
  }
}

bool spool::replay(reports::report_output &out, accounting::progress_observer *progress,
                   std::int64_t position, std::int64_t count,
                   const std::vector<unsigned char> *read_back) {
  close();
  if (read_back != nullptr) {
    if (!replay_segments({read_back->data(), read_back->size()}, *spill_, out, progress, position,
                         count))
      return false;
  } else {
    std::vector<unsigned char> piece_bytes;
    for (const piece &p : spilled_) {
      piece_bytes.resize(p.length);
      read_piece(p, piece_bytes.data());
      if (!replay_segments({piece_bytes.data(), piece_bytes.size()}, *spill_, out, progress,
                           position, count))
        return false;
    }
  }
  return replay_segments({bytes_.data(), bytes_.size()}, *spill_, out, progress, position, count);
}

}  // namespace zacc::engine
