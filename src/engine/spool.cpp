/*
 * Packs report lines and notes into headed segments in one byte buffer, hands the whole buffer to
 * a shared temporary file once it reaches the bound, and plays everything back in write order. A
 * spool closes its open segment before it spills, so a piece in the file can be parsed on its own.
 * The spill file gathers pieces in a staging buffer and gives each an offset; reads come from
 * either place. Nothing here locks, so one thread at a time may use a spill file and the spools on
 * it.
 */
#include "engine/spool.h"

#include <cstring>
#include <stdexcept>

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

void append(std::vector<unsigned char> &to, const void *bytes, std::size_t length) {
  const auto *b = static_cast<const unsigned char *>(bytes);
  to.insert(to.end(), b, b + length);
}

// Offsets past 2 GiB on every system.
int seek_to(std::FILE *f, std::int64_t offset, int whence) {
#ifdef _WIN32
  return _fseeki64(f, offset, whence);
#else
  return fseeko(f, static_cast<off_t>(offset), whence);
#endif
}

}  // namespace

spill_file::~spill_file() {
  if (file_ != nullptr) std::fclose(file_);
}

namespace {
constexpr std::size_t staging_size = std::size_t{1} << 20;
}

// Staged bytes are dropped only after the whole write went through; on failure they stay, and read
// still finds them at their offset less written_.
bool spill_file::write_staged() {
  if (staged_.empty()) return true;
  if (std::fwrite(staged_.data(), 1, staged_.size(), file_) != staged_.size()) {
    std::clearerr(file_);
    return false;
  }
  written_ += static_cast<std::int64_t>(staged_.size());
  staged_.clear();
  return true;
}

std::int64_t spill_file::append(const unsigned char *bytes, std::size_t length) {
  if (file_ == nullptr && !unavailable_) {
    // Removed by the system when closed, or when the process ends.
    file_ = std::tmpfile();
    unavailable_ = file_ == nullptr;
    // Unbuffered: writes are gathered here, and a piece is read in one go.
    if (file_ != nullptr) {
      // setvbuf has to come before any other operation on the stream.
      std::setvbuf(file_, nullptr, _IONBF, 0);
      staged_.reserve(staging_size);
    }
  }
  if (file_ == nullptr) return -1;
  if (reading_) {  // appends go at the end again
    if (seek_to(file_, 0, SEEK_END) != 0) return -1;
    reading_ = false;
  }
  // With 1,000,000 bytes staged, a piece of 100,000 passes the limit of 1,048,576, so the staged
  // bytes are written first and the piece is then staged.
  if (staged_.size() + length > staging_size && !write_staged()) {
    // A full disk: what went in stays readable; this piece stays in memory.
    return -1;
  }
  // The check above has emptied the staging buffer for a piece this large, so writing it directly
  // keeps the file in offset order.
  if (length > staging_size) {
    if (std::fwrite(bytes, 1, length, file_) != length) {
      std::clearerr(file_);
      return -1;
    }
    written_ += static_cast<std::int64_t>(length);
  } else {
    staged_.insert(staged_.end(), bytes, bytes + length);
  }
  // size_ equals written_ plus the staged bytes before this piece: with 1000 written and 200
  // staged, it starts at 1200.
  const std::int64_t at = size_;
  size_ += static_cast<std::int64_t>(length);
  return at;
}

bool spill_file::read(std::int64_t offset, unsigned char *to, std::size_t length) {
  if (file_ == nullptr) return false;
  if (offset >= written_) {  // still staged
    const auto from = static_cast<std::size_t>(offset - written_);
    if (from + length > staged_.size()) return false;
    std::memcpy(to, staged_.data() + from, length);
    return true;
  }
  if (std::fflush(file_) != 0) return false;
  // Set before the seek, so that even a failed read makes the next append go back to the end.
  reading_ = true;
  return seek_to(file_, offset, SEEK_SET) == 0 && std::fread(to, 1, length, file_) == length;
}

// Writes the head with length 0, which close_segment fills in. Only a run of lines stays open for
// more; the callers close the other kinds at once.
void spool::open_segment(std::uint32_t kind, std::int32_t unit) {
  open_at_ = bytes_.size();
  const segment_head head{kind, unit, 0};
  append(bytes_, &head, sizeof head);
  open_unit_ = unit;
  open_ = kind == lines_segment;
}

void spool::close_segment() {
  segment_head head;
  // The head may lie at any byte offset, so it is copied out and back rather than accessed through
  // a pointer. A run holding just the line "AB" gets length 3, its newline included.
  std::memcpy(&head, bytes_.data() + open_at_, sizeof head);
  head.length = bytes_.size() - open_at_ - sizeof head;
  std::memcpy(bytes_.data() + open_at_, &head, sizeof head);
  open_ = false;
  if (bytes_.size() < bound_) return;
  const std::int64_t at = spill_->append(bytes_.data(), bytes_.size());
  // A later close offers these bytes again together with what follows them, so the order holds.
  if (at < 0) return;  // no spill file: the bytes stay here
  spilled_.push_back({at, bytes_.size()});
  bytes_.clear();
}

bool spool::write_line(std::int32_t unit, std::string_view line) {
  // A line with its own newline would look like two lines in a run, so it gets a segment to
  // itself, stored without a terminator.
  if (std::memchr(line.data(), '\n', line.size()) != nullptr) [[unlikely]] {
    if (open_) close_segment();
    open_segment(single_line, unit);
    append(bytes_, line.data(), line.size());
    close_segment();
    return true;
  }
  if (open_ && open_unit_ != unit) close_segment();
  if (!open_) {
    // Room for the bound once: the memory a spool holds stays near it.
    if (bytes_.capacity() == 0) bytes_.reserve(bound_ + reserve_slack);
    open_segment(lines_segment, unit);
  }
  bytes_.insert(bytes_.end(), line.begin(), line.end());
  bytes_.push_back('\n');
  if (bytes_.size() >= bound_) close_segment();
  return true;
}

void spool::note_overflow(std::int32_t unit, std::int64_t fields) {
  if (open_) close_segment();
  open_segment(overflow_note, unit);
  append(bytes_, &fields, sizeof fields);
  close_segment();
}

void spool::note_progress(std::int64_t records) {
  if (open_) close_segment();
  open_segment(progress_note, 0);
  append(bytes_, &records, sizeof records);
  close_segment();
}

namespace {

// The segments of `bytes`, which holds whole ones. False at a line that did
// not go out.
bool replay_segments(const std::vector<unsigned char> &bytes, reports::report_output &out,
                     accounting::progress_observer *progress, std::int64_t position,
                     std::int64_t count) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    segment_head head;
    std::memcpy(&head, bytes.data() + at, sizeof head);
    at += sizeof head;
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
  if (!spill_->read(p.offset, to, p.length))
    throw std::runtime_error("spooled report lines could not be read back");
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
  // This close may spill, so it has to come before spilled_ is walked. read_back must have been
  // filled after a close, or that last piece would be missed.
  close();
  if (read_back != nullptr) {
    if (!replay_segments(*read_back, out, progress, position, count)) return false;
  } else {
    std::vector<unsigned char> piece_bytes;
    for (const piece &p : spilled_) {
      piece_bytes.resize(p.length);
      read_piece(p, piece_bytes.data());
      if (!replay_segments(piece_bytes, out, progress, position, count)) return false;
    }
  }
  return replay_segments(bytes_, out, progress, position, count);
}

}  // namespace zacc::engine
