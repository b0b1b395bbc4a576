#include "accounting_unit.h"

#include <algorithm>
#include <cstdio>

#include "input_limit.h"
#include "problems.h"
#include "zacc/format/content_kind.h"
#include "zacc/format/framing.h"
#include "zacc/format/resync.h"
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

// The stretch of the input read between two looks at its file's size. A
// look is a system call of about a microsecond; a window holds some 700
// records.
constexpr std::size_t size_check_window = std::size_t{1} << 20;

// Read past damage, a file whose first frame is damaged is still taken for
// an accounting file when reading takes up again this close to its start.
constexpr std::size_t damaged_start_reach = std::size_t{1} << 20;

}  // namespace

accounting_unit::accounting_unit(std::int32_t number, std::vector<std::string> paths)
    : number_(number) {
  for (std::string &path : paths) {
    auto p = std::make_unique<part>();
    p->name = path == standard_input_path ? standard_input_name : path;
    p->path = std::move(path);
    parts_.push_back(std::move(p));
  }
}

bool accounting_unit::open(std::size_t &failed, std::string &cause, bool &limit) {
  std::size_t base = 0;
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    part &p = *parts_[i];
    content_failure why = content_failure::none;
    bool opened = p.content.open(p.path, cause, why);
    // A later file's offsets follow this one's end: a stream before it is
    // read whole now, as long as it begins as an accounting file.
    std::span<const unsigned char> head;
    if (opened && i + 1 < parts_.size() && p.content.arriving() && starts_as_accounting(i, head))
      opened = p.content.pull(static_cast<std::size_t>(-1), cause, why);
    if (!opened) {
      failed = i;
      limit = why == content_failure::limit;
      return false;
    }
    p.base = base;
    base += p.content.size();
  }
  total_ = base;
  end_ = base;
  return true;
}

bool accounting_unit::arrive(std::size_t target) {
  part &p = *parts_.back();
  if (!p.content.arriving() || damaged_) return false;
  const std::size_t before = p.content.size();
  std::string cause;
  content_failure why = content_failure::none;
  const bool pulled = p.content.pull(target, cause, why);
  const std::size_t added = p.content.size() - before;
  total_ += added;
  end_ = total_;
  if (current_ == parts_.size() - 1) limit_ = p.content.size();
  if (pulled) return added > 0;
  // The input ends at the first frame not whole in what arrived, from the
  // frame being read on.
  if (current_ != parts_.size() - 1) enter(parts_.size() - 1);
  std::size_t first_lost = at_ >= base_ ? at_ - base_ : 0;
  frame f;
  while ((f = read_frame({data_, limit_}, first_lost)).outcome == frame_outcome::record)
    first_lost = f.next;
  damaged_ = true;
  damaged_file_ = static_cast<std::int64_t>(current_);
  report_problem(number_, p.name,
                 why == content_failure::limit ? KVDMS_INPUT_LIMIT : KVDMS_INPUT_FAILED,
                 static_cast<std::int64_t>(first_lost), cause);
  set_end(base_ + first_lost);
  return false;
}

void accounting_unit::arrive_all() {
  constexpr std::size_t step = std::size_t{1} << 20;
  const part &p = *parts_.back();
  std::size_t checked = 0;  // the whole frames of the last file end here
  while (p.content.arriving() && arrive(p.content.size() + step)) {
    frame f;
    while ((f = read_frame({p.content.data(), p.content.size()}, checked)).outcome ==
           frame_outcome::record)
      checked = f.next;
    // Damage ends the input: what follows it is never needed, unless the
    // reading goes past it.
    if (f.outcome == frame_outcome::damaged && !f.cut_by_end && !salvage_) return;
  }
}

std::size_t accounting_unit::wanted_for(std::size_t local) const {
  const std::size_t held = parts_.back()->content.size();
  constexpr std::size_t markers = 2 * format::marker_size;
  if (held < local + format::marker_size) return local + markers;
  const std::int32_t head = format::load_marker(parts_.back()->content.data() + local);
  // A whole subrecord; for a split record, a step more at a time.
  if (head >= 0 && local + markers + static_cast<std::size_t>(head) > held)
    return local + markers + static_cast<std::size_t>(head);
  return held + 1;
}

int accounting_unit::read(const unsigned char **bytes, std::int64_t *length) {
  frame f;
  std::size_t local = 0;
  for (;;) {
    if (unchecked(at_)) [[unlikely]] {
      if (!prepare(at_)) {
        // At the end of what has arrived of a stream: more may come.
        if (at_ == total_ && at_ >= parts_.back()->base &&
            arrive(wanted_for(at_ - parts_.back()->base)))
          continue;
        return read_end;
      }
    }
    local = at_ - base_;
    // Frames are checked against the part's bytes before end_, so that
    // nothing past a damaged frame is ever delivered, whatever position the
    // unit was sent to.
    f = read_frame({data_, limit_}, local);
    // Read past damage, an empty frame is dropped too (format/resync.h).
    if (f.outcome == frame_outcome::record && (f.length > 0 || !salvage_)) [[likely]]
      break;
    if (current_ + 1 == parts_.size() && (f.outcome == frame_outcome::end || f.cut_by_end) &&
        arrive(wanted_for(local)))
      continue;
    if (salvage_ && skip_damage(f)) continue;
    end_at_bad_frame(f);
    return read_end;
  }
  prefetch_ahead(data_, limit_, f.next, f.next - local);
  last_ = at_;
  at_ = base_ + f.next;
  ++records_read_;
  *length = static_cast<std::int64_t>(f.length);
  if (!f.split) [[likely]] {
    *bytes = data_ + f.payload;
    return read_in_file;
  }
  assembled_.resize(f.length);
  gather_frame(data_, local, assembled_.data());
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
  if (p < end_ && unchecked(p)) prepare(p);
  if (p > end_) return false;
  // Checked, p lies in the part being read.
  if (p < end_ && !starts_frame({data_, limit_}, p - base_) && !(salvage_ && skip_end(p) != 0))
    return false;
  at_ = p;
  last_ = no_record;
  return true;
}

bool accounting_unit::starts_as_accounting(std::size_t index,
                                           std::span<const unsigned char> &head) const {
  const input_content &c = parts_[index]->content;
  // Never past the file's end now: its pages would fault.
  const std::size_t size = std::min(c.size(), c.current_size());
  if (size == 0) return true;
  const frame f = read_frame({c.data(), size}, 0);
  if (f.outcome == frame_outcome::record || f.being_written) return true;
  // Damage at its start: where reading would take up again, not far in.
  if (salvage_ && format::resync_offset({c.data(), std::min(size, damaged_start_reach)}, 0) < size)
    return true;
  head = {c.data(), std::min(size, format::content_head_size)};
  return false;
}

bool accounting_unit::prepare(std::size_t position) {
  if (position >= end_) return false;
  if (const std::size_t k = part_of(position); k != current_) enter(k);
  check_size();
  if (position >= end_) return false;
  const std::size_t from = std::max(base_, position & ~(size_check_window - 1));
  const std::size_t to =
      std::min((position & ~(size_check_window - 1)) + size_check_window, base_ + limit_);
  checked_from_ = from;
  checked_length_ = to - from;
  return true;
}

std::size_t accounting_unit::part_of(std::size_t position) const {
  // The last part starting at or before `position`: an empty part starts
  // where the next one does, so it is never that one.
  const auto after =
      std::upper_bound(parts_.begin(), parts_.end(), position,
                       [](std::size_t at, const std::unique_ptr<part> &p) { return at < p->base; });
  return static_cast<std::size_t>(after - parts_.begin()) - 1;
}

void accounting_unit::enter(std::size_t index) {
  const part &p = *parts_[index];
  current_ = index;
  data_ = p.content.data();
  base_ = p.base;
  limit_ = end_ > base_ ? std::min(p.content.size(), end_ - base_) : 0;
  checked_length_ = 0;
}

void accounting_unit::set_end(std::size_t end) {
  if (end >= end_) return;
  end_ = end;
  const std::size_t size = parts_[current_]->content.size();
  limit_ = end_ > base_ ? std::min(size, end_ - base_) : 0;
  forget_size_check();
}

void accounting_unit::check_size() {
  const std::size_t now = parts_[current_]->content.current_size();
  if (now >= limit_) return;
  // The records before the unit's position were read before the cut, unless
  // it lies past the cut or in another file: the new end is the first frame
  // from there that does not fit in what is left.
  std::size_t first_lost = at_ >= base_ && at_ - base_ <= now ? at_ - base_ : 0;
  frame f;
  while ((f = read_frame({data_, now}, first_lost)).outcome == frame_outcome::record)
    first_lost = f.next;
  set_end(base_ + first_lost);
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

void accounting_unit::end_at_bad_frame(const frame &f) {
  // The input already ended before here (a stream that stopped arriving).
  if (damaged_) {
    set_end(at_);
    return;
  }
  const part &p = *parts_[current_];
  const std::size_t local = at_ - base_;
  // A record on its way at the end of the input: the input ends before it.
  if (f.being_written && base_ + p.content.size() == total_) {
    set_end(at_);
    report_problem(number_, p.name, KVDMS_INCOMPLETE_LAST, static_cast<std::int64_t>(local), "");
    return;
  }
  if (!damaged_) {
    std::string cause(format::damage_text(f.damage));
    // Cut as a record being written, but the next file goes on: no writer
    // leaves a file so.
    if (f.being_written) cause += " (the file ends inside a record, and another file follows)";
    report_damage(local, cause);
  }
  set_end(at_);
}

bool accounting_unit::skip_damage(const frame &f) {
  if (f.outcome == frame_outcome::end || damaged_) return false;
  const part &p = *parts_[current_];
  // A record on its way at the end of the input ends it (end_at_bad_frame).
  if (f.being_written && base_ + p.content.size() == total_) return false;
  // A stream still arriving resynchronises over the whole of it: the frame
  // is read again with everything there.
  if (current_ + 1 == parts_.size() && p.content.arriving()) {
    arrive(static_cast<std::size_t>(-1));
    return !damaged_;
  }
  std::size_t resume = skip_end(at_);
  if (resume == 0) {
    const std::size_t local = at_ - base_;
    resume = base_ + format::resync_offset({data_, limit_}, local + 1);
    const auto place = std::upper_bound(skips_.begin(), skips_.end(), at_,
                                        [](std::size_t at, const skip &s) { return at < s.from; });
    const auto index = place - skips_.begin();
    std::string cause = f.outcome == frame_outcome::record
                            ? std::string("empty record frame")
                            : std::string(format::damage_text(f.damage));
    dropped_stretch d{current_, local, resume - base_ - 1, cause};
    skips_.insert(place, skip{at_, resume});
    dropped_.insert(dropped_.begin() + index, std::move(d));
    report_problem(number_, p.name, KVDMS_DROPPED, static_cast<std::int64_t>(local), cause);
  }
  at_ = resume;
  return true;
}

std::size_t accounting_unit::skip_end(std::size_t at) const {
  const auto it = std::lower_bound(skips_.begin(), skips_.end(), at,
                                   [](const skip &s, std::size_t a) { return s.from < a; });
  return it != skips_.end() && it->from == at ? it->to : 0;
}

void accounting_unit::report_damage(std::size_t offset, const std::string &cause) {
  damaged_ = true;
  damaged_file_ = static_cast<std::int64_t>(current_);
  report_problem(number_, parts_[current_]->name, KVDMS_DAMAGE, static_cast<std::int64_t>(offset),
                 cause);
}

}  // namespace zacc::kvdms
