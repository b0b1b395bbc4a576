#include "accounting_unit.h"

#include <algorithm>
#include <cstdio>

#include "problems.h"
#include "zacc/format/framing.h"
#include "zacc/kvdms.h"

namespace zacc::kvdms {

using format::frame;
using format::frame_outcome;
using format::gather_frame;
using format::read_frame;
using format::starts_frame;

namespace {

// A pass spends long enough on each record that the processor never runs
// ahead to the next ones by itself, and its stream prefetch stops at page
// boundaries: so the heads of the frames a few ahead are fetched here,
// taking them to be the size of the one just read, as they mostly are.
// Readers look first at a record's leading fields.
constexpr std::size_t prefetch_frames = 8;
constexpr std::size_t prefetch_bytes = 512;
constexpr std::size_t cache_line = 64;

void prefetch_ahead(const unsigned char *data, std::size_t end, std::size_t next,
                    std::size_t frame_size) {
#if defined(__GNUC__)
  const std::size_t ahead = next + prefetch_frames * frame_size;
  if (ahead >= end) return;
  const std::size_t stop = std::min(end, ahead + prefetch_bytes);
  for (std::size_t at = ahead; at < stop; at += cache_line) __builtin_prefetch(data + at);
#else
  (void)data, (void)end, (void)next, (void)frame_size;
#endif
}

// The stretch of the file read between two looks at its size. A look is a
// system call of about a microsecond; a window holds some 700 records.
constexpr std::size_t size_check_window = std::size_t{1} << 20;

}  // namespace

bool accounting_unit::open() {
  if (!file_.open(path_.c_str())) return false;
  end_ = file_.size();
  checked_from_ = 0;  // the size was just taken
  checked_length_ = size_check_window;
  return true;
}

int accounting_unit::read(const unsigned char **bytes, std::int64_t *length) {
  if (unchecked(at_)) [[unlikely]]
    check_size(at_);
  if (at_ >= end_) return read_end;
  const unsigned char *data = file_.data();
  // Frames are checked against end_, so that nothing past a damaged frame
  // is ever delivered, whatever position the unit was sent to.
  const frame f = read_frame({data, end_}, at_);
  if (f.outcome != frame_outcome::record) [[unlikely]] {
    if (f.being_written) {
      // A run's record on its way: the file ends before it, for good.
      end_ = at_;
      report_problem(number_, path_, KVDMS_INCOMPLETE_LAST, static_cast<std::int64_t>(at_), "");
    } else if (!damaged_) {
      report_damage(at_, std::string(format::damage_text(f.damage)));
      end_ = at_;
    }
    return read_end;
  }
  prefetch_ahead(data, end_, f.next, f.next - at_);
  last_ = at_;
  at_ = f.next;
  ++records_read_;
  *length = static_cast<std::int64_t>(f.length);
  if (!f.split) [[likely]] {
    *bytes = data + f.payload;
    return read_in_file;
  }
  assembled_.resize(f.length);
  gather_frame(data, last_, assembled_.data());
  *bytes = assembled_.data();
  return read_assembled;
}

void accounting_unit::rewind() {
  at_ = 0;
  last_ = no_record;
  records_read_ = 0;
  // A new pass may come long after the last look, and the first window
  // may be the one looked at last.
  forget_size_check();
}

bool accounting_unit::step_back() {
  if (last_ == no_record) return false;
  // A second step back stays before the same record.
  if (at_ != last_) {
    at_ = last_;
    --records_read_;
  }
  return true;
}

bool accounting_unit::seek(std::int64_t position) {
  if (position < 0) return false;
  const auto p = static_cast<std::size_t>(position);
  if (p > end_) return false;
  if (unchecked(p)) {
    check_size(p);
    if (p > end_) return false;
  }
  if (p < end_ && !starts_frame({file_.data(), end_}, p)) return false;
  at_ = p;
  last_ = no_record;
  return true;
}

void accounting_unit::check_size(std::size_t position) {
  checked_from_ = position & ~(size_check_window - 1);
  checked_length_ = size_check_window;
  const std::size_t now = file_.current_size();
  if (now >= end_) return;
  // The records before the unit's position were read before the cut, unless
  // it lies past the cut: the new end is the first frame from there that
  // does not fit in what is left.
  const unsigned char *data = file_.data();
  std::size_t first_lost = at_ <= now ? at_ : 0;
  frame f;
  while ((f = read_frame({data, now}, first_lost)).outcome == frame_outcome::record)
    first_lost = f.next;
  end_ = first_lost;
  if (at_ > end_) {
    at_ = end_;
    last_ = no_record;
  }
  if (damaged_) return;
  // A frame damaged in what is left was damaged before the cut.
  if (f.outcome == frame_outcome::damaged && !f.cut_by_end) {
    report_damage(first_lost, std::string(format::damage_text(f.damage)));
    return;
  }
  report_damage(first_lost, "file cut short to " + std::to_string(now) + " bytes while being read");
}

void accounting_unit::report_damage(std::size_t offset, const std::string &cause) {
  damaged_ = true;
  report_problem(number_, path_, KVDMS_DAMAGE, static_cast<std::int64_t>(offset), cause);
}

}  // namespace zacc::kvdms
