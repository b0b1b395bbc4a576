#include "accounting_unit.h"

#include <algorithm>
#include <cstdio>

#include "record_frame.h"

namespace zacc::kvdms {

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

}  // namespace

bool accounting_unit::open() {
  if (!file_.open(path_.c_str())) return false;
  end_ = file_.size();
  return true;
}

int accounting_unit::read(const unsigned char **bytes, std::int64_t *length) {
  if (at_ >= end_) return read_end;
  const unsigned char *data = file_.data();
  // Frames are checked against end_, so that nothing past a damaged frame
  // is ever delivered, whatever position the unit was sent to.
  const frame f = read_frame(data, end_, at_);
  if (f.outcome != frame_outcome::record) [[unlikely]] {
    if (!damaged_) {
      report_damage(at_, f.reason);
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
  if (p < end_ && !starts_frame(file_.data(), end_, p)) return false;
  at_ = p;
  last_ = no_record;
  return true;
}

void accounting_unit::report_damage(std::size_t offset, const char *reason) {
  damaged_ = true;
  std::fprintf(stderr, "kvdms: unit %ld (%s): damaged record frame at byte offset %llu: %s\n",
               static_cast<long>(number_), path_.c_str(), static_cast<unsigned long long>(offset),
               reason);
}

}  // namespace zacc::kvdms
