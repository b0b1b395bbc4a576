#include "engine/spool.h"

#include <algorithm>
#include <cerrno>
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
// Heads are copied as raw bytes, and both writing and parsing step by this size; without padding
// every copied byte is defined.
static_assert(sizeof(segment_head) == 16);

// Past the bound, for the line that crosses it and the next segment head.
constexpr std::size_t reserve_slack = 1024;

// Pieces taken go to the file together once they come to this many bytes or
// pieces.
constexpr std::size_t gathering_size = std::size_t{1} << 20;
constexpr std::size_t gathering_pieces = 256;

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
  std::vector<spool_bytes>().swap(gathered_);
  gathered_size_ = 0;
  std::vector<spool_bytes>().swap(spare_);
  throw_failure();
}

void spill_file::read_back_wrong() const {
  throw temporary_file_error(directory_, "the bytes read back are not those written");
}

void spill_file::write(const unsigned char *bytes, std::size_t length) {
  if (!file_.append(bytes, length)) fail(system_words(file_.error()));
  written_ += static_cast<std::int64_t>(length);
}

void spill_file::write_gathered() {
  if (gathered_.empty()) return;
  std::vector<temporary_file::range> ranges;
  ranges.reserve(gathered_.size());
  for (const spool_bytes &b : gathered_) ranges.push_back({b.data(), b.size()});
  if (!file_.append(ranges)) fail(system_words(file_.error()));
  written_ += static_cast<std::int64_t>(gathered_size_);
  for (spool_bytes &b : gathered_) {
    b.clear();
    spare_.push_back(std::move(b));
  }
  gathered_.clear();
  gathered_size_ = 0;
}

std::int64_t spill_file::append(spool_bytes &bytes) {
  if (failed_) throw_failure();
  if (!made_) {
    if (!file_.create(directory_)) fail(system_words(file_.error()));
    made_ = true;
  }
  const std::size_t length = bytes.size();
  if (gathered_size_ + length > gathering_size || gathered_.size() == gathering_pieces)
    write_gathered();
  const std::int64_t at = size_;
  if (length >= gathering_size) {
    // A piece this large goes out by itself, and its memory stays the spool's.
    write(bytes.data(), length);
    bytes.clear();
  } else {
    gathered_.push_back(std::move(bytes));
    gathered_size_ += length;
    bytes = spool_bytes();
    if (!spare_.empty()) {
      bytes = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  size_ += static_cast<std::int64_t>(length);
  return at;
}

void spill_file::read(std::int64_t offset, unsigned char *to, std::size_t length) {
  const std::lock_guard lock(mutex_);
  if (failed_) throw_failure();
  if (offset < 0 || static_cast<std::uint64_t>(offset) > static_cast<std::uint64_t>(size_) ||
      length > static_cast<std::uint64_t>(size_ - offset))
    read_back_wrong();
  if (offset >= written_) {  // still to be gathered: a piece that is whole
    std::int64_t at = written_;
    for (const spool_bytes &b : gathered_) {
      if (at == offset) {
        if (length != b.size()) read_back_wrong();
        if (length > 0) std::memcpy(to, b.data(), length);
        return;
      }
      at += static_cast<std::int64_t>(b.size());
    }
    read_back_wrong();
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

int spill_file::copy_out(std::int64_t offset, std::size_t length, std::intptr_t file,
                         std::int64_t to, bool &reading_failed) {
  const std::lock_guard lock(mutex_);
  if (failed_ || offset < 0 || offset > size_ ||
      length > static_cast<std::uint64_t>(size_ - offset)) {
    reading_failed = true;
    return EIO;
  }
  if (offset < written_) {
    const auto in_file = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(length), written_ - offset));
    if (const int failed = file_.copy_to(offset, in_file, file, to, reading_failed)) return failed;
    offset += static_cast<std::int64_t>(in_file);
    to += static_cast<std::int64_t>(in_file);
    length -= in_file;
  }
  std::int64_t at = written_;
  for (const spool_bytes &b : gathered_) {
    if (length == 0) break;
    const std::int64_t end = at + static_cast<std::int64_t>(b.size());
    if (offset >= at && offset < end) {
      const auto n = static_cast<std::size_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(length), end - offset));
      if (const int failed = write_at(file, b.data() + (offset - at), n, to)) return failed;
      offset += static_cast<std::int64_t>(n);
      to += static_cast<std::int64_t>(n);
      length -= n;
    }
    at = end;
  }
  if (length == 0) return 0;
  reading_failed = true;
  return EIO;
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
  const std::size_t length = bytes_.size();
  const std::int64_t at = spill_->append(bytes_);
  spilled_.push_back({at, length});
}

void spool::rebound(std::size_t memory_bound, spool_bytes room) {
  bound_ = memory_bound;
  if (room.capacity() <= bytes_.size() || room.capacity() <= bytes_.capacity()) return;
  room.clear();
  room.append(bytes_.data(), bytes_.size());
  bytes_ = std::move(room);
}

spool_bytes spool::give_back_memory() {
  spool_bytes memory = std::move(bytes_);
  memory.clear();
  bytes_ = spool_bytes();
  spilled_.clear();
  open_ = false;
  return memory;
}

void spool::add_single_line(std::int32_t unit, std::string_view line) {
  if (open_) close_segment();
  open_segment(single_line, unit);
  bytes_.append(line.data(), line.size());
  close_segment();
}

spool::placed_lines *spool::placed_of(std::int32_t unit) {
  if (last_known_ && unit == last_unit_) return last_placed_;
  placed_lines *found = nullptr;
  for (std::size_t k = 0; k < placed_count_; ++k)
    if (placed_[k].unit == unit) found = &placed_[k];
  bool asked = false;
  for (std::size_t k = 0; k < asked_count_; ++k) asked |= asked_[k] == unit;
  if (found == nullptr && !asked) {
    if (asked_count_ < asked_.size()) asked_[asked_count_++] = unit;
    if (placed_count_ < placed_.size() && host_.offers_places(unit)) {
      found = &placed_[placed_count_++];
      found->unit = unit;
    }
  }
  last_unit_ = unit;
  last_placed_ = found;
  last_known_ = true;
  return found;
}

void spool::after_placed_line(placed_lines &p, std::size_t length) {
  p.size += static_cast<std::int64_t>(length);
  placed_held_ += length;
  if (placed_held_ + bytes_.size() < bound_) return;
  placed_lines *largest = &placed_[0];
  for (std::size_t k = 1; k < placed_count_; ++k)
    if (placed_[k].bytes.size() > largest->bytes.size()) largest = &placed_[k];
  const std::size_t spilled = largest->bytes.size();
  if (spilled == 0) return;
  const std::int64_t at = spill_->append(largest->bytes);
  largest->spilled.push_back({at, spilled});
  placed_held_ -= spilled;
}

bool spool::write_line(std::int32_t unit, std::string_view line) {
  if (placed_lines *p = placed_of(unit)) {
    p->bytes.append(line.data(), line.size());
    p->bytes.push_back('\n');
    after_placed_line(*p, line.size() + 1);
    return true;
  }
  if (std::memchr(line.data(), '\n', line.size()) != nullptr) [[unlikely]] {
    add_single_line(unit, line);
    return true;
  }
  char *at = line_room(unit, line.size() + 1);
  if (!line.empty()) std::memcpy(at, line.data(), line.size());
  return take_line(unit, line.size(), false);
}

char *spool::line_room(std::int32_t unit, std::size_t width) {
  room_placed_ = placed_of(unit);
  if (room_placed_ != nullptr) {
    room_placed_->bytes.make_room(width);
    return reinterpret_cast<char *>(room_placed_->bytes.end());
  }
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
  if (room_placed_ != nullptr) {
    // As its file holds it, a "\n" of its own or not.
    placed_lines &p = *room_placed_;
    room_placed_ = nullptr;
    p.bytes.end()[length] = '\n';
    p.bytes.grow(length + 1);
    after_placed_line(p, length + 1);
    return true;
  }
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

std::int64_t spool::placed_size(std::int32_t unit) const {
  for (std::size_t k = 0; k < placed_count_; ++k)
    if (placed_[k].unit == unit) return placed_[k].size;
  return 0;
}

int spool::write_placed(std::int32_t unit, std::intptr_t file, std::int64_t to,
                        bool &reading_failed) const {
  const placed_lines *p = nullptr;
  for (std::size_t k = 0; k < placed_count_; ++k)
    if (placed_[k].unit == unit) p = &placed_[k];
  if (p == nullptr) return 0;
  // Pieces that lie end to end in the spill file go in one copy.
  for (std::size_t k = 0; k < p->spilled.size();) {
    const std::int64_t offset = p->spilled[k].offset;
    std::size_t length = p->spilled[k].length;
    for (++k; k < p->spilled.size() &&
              p->spilled[k].offset == offset + static_cast<std::int64_t>(length);
         ++k)
      length += p->spilled[k].length;
    if (const int failed = spill_->copy_out(offset, length, file, to, reading_failed))
      return failed;
    to += static_cast<std::int64_t>(length);
  }
  if (p->bytes.empty()) return 0;
  return write_at(file, p->bytes.data(), p->bytes.size(), to);
}

std::size_t spool::spilled_size() const {
  std::size_t size = 0;
  for (const piece &p : spilled_) size += p.length;
  return size;
}

std::size_t spool::run_end(std::size_t first, std::size_t most) const {
  std::size_t end = first + 1;
  std::size_t bytes = spilled_[first].length;
  while (end < spilled_.size()) {
    const piece &last = spilled_[end - 1];
    const piece &next = spilled_[end];
    if (next.offset != last.offset + static_cast<std::int64_t>(last.length) ||
        next.offset + static_cast<std::int64_t>(next.length) > spill_->written() ||
        bytes + next.length > most)
      break;
    bytes += next.length;
    ++end;
  }
  return end;
}

void spool::read_run(std::size_t first, std::size_t end, unsigned char *to) const {
  if (end == first + 1) {
    spill_->read(spilled_[first].offset, to, spilled_[first].length);
    return;
  }
  std::size_t length = 0;
  for (std::size_t k = first; k < end; ++k) length += spilled_[k].length;
  spill_->read(spilled_[first].offset, to, length);
}

void spool::read_spilled(std::vector<unsigned char> &into) const {
  into.resize(spilled_size());
  std::size_t at = 0;
  for (std::size_t k = 0; k < spilled_.size();) {
    const std::size_t end = run_end(k, static_cast<std::size_t>(-1));
    read_run(k, end, into.data() + at);
    for (; k < end; ++k) at += spilled_[k].length;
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
    // Pieces that lie end to end are read back together, a few MiB at a time.
    constexpr std::size_t read_size = std::size_t{4} << 20;
    std::vector<unsigned char> run_bytes;
    for (std::size_t k = 0; k < spilled_.size();) {
      const std::size_t end = run_end(k, read_size);
      std::size_t length = 0;
      for (std::size_t j = k; j < end; ++j) length += spilled_[j].length;
      run_bytes.resize(length);
      read_run(k, end, run_bytes.data());
      k = end;
      if (!replay_segments({run_bytes.data(), run_bytes.size()}, *spill_, out, progress, position,
                           count))
        return false;
    }
  }
  return replay_segments({bytes_.data(), bytes_.size()}, *spill_, out, progress, position, count);
}

}  // namespace zacc::engine
