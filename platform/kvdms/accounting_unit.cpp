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
      opened = p.content.windowed() ? p.content.measure(cause, why)
                                    : p.content.pull(static_cast<std::size_t>(-1), cause, why);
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

bool accounting_unit::arrive(std::size_t index, std::size_t target, std::size_t keep) {
  part &p = *parts_[index];
  const std::size_t held_before = p.content.window_start() + p.content.held();
  // After damage, a window is filled again as far as the input's end (the
  // content decompressed again from its start), and no further.
  const bool before_the_end = p.content.windowed() && p.base + held_before < end_;
  if (!p.content.more_to_hold() || (damaged_ && !before_the_end)) return false;
  const bool last = index + 1 == parts_.size();
  const std::size_t before = p.content.size();
  // A window lets go of nothing the reader may still come back to: the
  // record it read last.
  keep = std::min({keep, at_, last_});
  p.content.keep_from(keep > p.base ? keep - p.base : 0);
  std::string cause;
  content_failure why = content_failure::none;
  const bool pulled = p.content.pull(target, cause, why);
  const std::size_t added = p.content.size() - before;
  if (last) {
    total_ += added;
    if (!damaged_) end_ = total_;
  }
  // The window may have moved.
  if (current_ == index) enter(index);
  if (pulled || damaged_) return p.content.window_start() + p.content.held() > held_before;
  // The input ends at the first frame not whole in what arrived, from the
  // frame being read on.
  if (current_ != index) enter(index);
  std::size_t first_lost = at_ >= base_ ? at_ - base_ : 0;
  frame f;
  while ((f = read_frame({data_, limit_}, first_lost)).outcome == frame_outcome::record)
    first_lost = f.next;
  damaged_ = true;
  damaged_file_ = static_cast<std::int64_t>(current_);
  report_problem(number_, p.name,
                 why == content_failure::limit ? KVDMS_INPUT_LIMIT : KVDMS_INPUT_FAILED,
                 static_cast<std::int64_t>(in_file(first_lost)), cause);
  set_end(base_ + first_lost);
  // The whole frames that came with the failed reading are read still.
  return p.content.window_start() + p.content.held() > held_before;
}

void accounting_unit::arrive_all() {
  constexpr std::size_t step = std::size_t{1} << 20;
  const part &p = *parts_.back();
  // A windowed content is not all held: hold_whole brings it in.
  if (p.content.windowed()) return;
  std::size_t checked = 0;  // the whole frames of the last file end here
  while (p.content.arriving() && arrive(parts_.size() - 1, p.content.size() + step)) {
    frame f;
    while ((f = read_frame({p.content.data(), p.content.size()}, checked)).outcome ==
           frame_outcome::record)
      checked = f.next;
    // Damage ends the input: what follows it is never needed, unless the
    // reading goes past it.
    if (f.outcome == frame_outcome::damaged && !f.cut_by_end && !salvage_) return;
  }
}

std::size_t accounting_unit::wanted_for(std::size_t index, std::size_t local) const {
  const input_content &c = parts_[index]->content;
  const std::size_t from = c.window_start();
  const std::size_t held = from + c.held();
  constexpr std::size_t markers = 2 * format::marker_size;
  if (local < from || held < local + format::marker_size) return local + markers;
  const std::int32_t head = format::load_marker(c.data() + (local - from));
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
        const std::size_t last = parts_.size() - 1;
        if (at_ == total_ && at_ >= parts_[last]->base &&
            arrive(last, wanted_for(last, at_ - parts_[last]->base)))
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
    // Cut by the end of what is held: of a stream still arriving, or of a
    // window onto a compressed content.
    if ((f.outcome == frame_outcome::end || f.cut_by_end) &&
        arrive(current_, wanted_for(current_, in_file(local))))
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
    // A window's bytes go when it moves.
    return windowed_ ? read_assembled : read_in_file;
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
  // A stretch dropped past damage starts here: the next read goes past it.
  if (salvage_ && p < end_ && skip_end(p) != 0) {
    at_ = p;
    last_ = no_record;
    return true;
  }
  // A window holds the frame's first subrecord whole before it is judged.
  while (p < end_ && windowed_ && !starts_frame({data_, limit_}, p - base_) &&
         arrive(current_, wanted_for(current_, in_file(p - base_)), p))
    if (unchecked(p) && !prepare(p)) return false;
  // Checked, p lies in the part being read.
  if (p < end_ && !starts_frame({data_, limit_}, p - base_)) return false;
  at_ = p;
  last_ = no_record;
  return true;
}

bool accounting_unit::hold_whole() {
  if (parts_.size() != 1 || !parts_.front()->content.windowed()) return true;
  part &p = *parts_.front();
  std::string cause;
  content_failure why = content_failure::none;
  const bool held = p.content.hold_whole(cause, why);
  if (held) {
    total_ = p.content.size();
    if (!damaged_) end_ = total_;
  } else if (!damaged_) {
    damaged_ = true;
    damaged_file_ = 0;
    report_problem(number_, p.name,
                   why == content_failure::limit ? KVDMS_INPUT_LIMIT : KVDMS_INPUT_FAILED, -1,
                   cause);
    set_end(0);
  }
  current_ = no_part;
  checked_length_ = 0;
  return held;
}

bool accounting_unit::starts_as_accounting(std::size_t index,
                                           std::span<const unsigned char> &head) const {
  // Never past the file's end now: its pages would fault.
  const std::span<const unsigned char> start = parts_[index]->content.head();
  if (start.empty()) return true;
  const frame f = read_frame(start, 0);
  if (f.outcome == frame_outcome::record || f.being_written) return true;
  // Damage at its start: where reading would take up again, not far in.
  if (salvage_) {
    const auto near = start.first(std::min(start.size(), damaged_start_reach));
    if (format::resync_offset(near, 0) < near.size()) return true;
  }
  head = start.first(std::min(start.size(), format::content_head_size));
  return false;
}

bool accounting_unit::prepare(std::size_t position) {
  if (position >= end_) return false;
  const std::size_t k = part_of(position);
  if (input_content &c = parts_[k]->content; c.windowed()) {
    // A window that does not hold `position` is moved there, from the
    // content's start again when it lies before it.
    const std::size_t local = position - parts_[k]->base;
    if (local < c.window_start() || local >= c.window_start() + c.held()) {
      std::string cause;
      content_failure why = content_failure::none;
      if (!c.reposition(local, cause, why)) {
        enter(k);
        if (!damaged_) {
          damaged_ = true;
          damaged_file_ = static_cast<std::int64_t>(k);
          report_problem(number_, parts_[k]->name,
                         why == content_failure::limit ? KVDMS_INPUT_LIMIT : KVDMS_INPUT_FAILED,
                         static_cast<std::int64_t>(local), cause);
        }
        set_end(position);
        return false;
      }
    }
    enter(k);
  } else if (k != current_) {
    enter(k);
  }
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
  base_ = p.base + p.content.window_start();
  limit_ = end_ > base_ ? std::min(p.content.held(), end_ - base_) : 0;
  windowed_ = p.content.windowed();
  checked_length_ = 0;
}

void accounting_unit::set_end(std::size_t end) {
  if (end >= end_) return;
  end_ = end;
  const std::size_t size = parts_[current_]->content.held();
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
    report_damage(in_file(first_lost), std::string(format::damage_text(f.damage)));
    return;
  }
  report_damage(in_file(first_lost),
                "file cut short to " + std::to_string(now) + " bytes while being read");
}

void accounting_unit::end_at_bad_frame(const frame &f) {
  // The input already ended before here (a stream that stopped arriving).
  if (damaged_) {
    set_end(at_);
    return;
  }
  const part &p = *parts_[current_];
  const std::size_t local = in_file(at_ - base_);
  // A record on its way at the end of the input: the input ends before it.
  if (f.being_written && p.base + p.content.size() == total_) {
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
  const std::size_t index = current_;
  const part &p = *parts_[index];
  // A record on its way at the end of the input ends it (end_at_bad_frame).
  if (f.being_written && p.base + p.content.size() == total_) return false;
  std::size_t resume = skip_end(at_);
  if (resume == 0) {
    // Where reading takes up again, in the bytes held; a stream or a window
    // brings more in until the place found has bytes enough after it to
    // judge the frame that follows it, or the file's bytes end. No place
    // before `scan` takes up again, so the window need not keep them.
    constexpr std::size_t judged = 2 * (format::largest_written_record + 2 * format::marker_size);
    constexpr std::size_t step = std::size_t{1} << 20;
    std::size_t scan = at_ + 1;
    for (;;) {
      const std::size_t from = std::max(scan, base_) - base_;
      const std::size_t found = format::resync_offset({data_, limit_}, from);
      const std::size_t settled = limit_ > judged ? limit_ - judged : 0;
      if (found < settled) {
        resume = base_ + found;
        break;
      }
      scan = base_ + std::max(from, settled);
      if (!arrive(index, in_file(limit_) + step, scan)) {
        if (damaged_) return false;  // a stream that could not be read on
        resume = base_ + format::resync_offset({data_, limit_}, std::max(scan, base_) - base_);
        break;
      }
      if (current_ != index) enter(index);
    }
    const std::size_t first = at_ - p.base;
    const auto place = std::upper_bound(skips_.begin(), skips_.end(), at_,
                                        [](std::size_t at, const skip &s) { return at < s.from; });
    const auto k = place - skips_.begin();
    std::string cause = f.outcome == frame_outcome::record
                            ? std::string("empty record frame")
                            : std::string(format::damage_text(f.damage));
    dropped_stretch d{index, first, resume - p.base - 1, cause};
    skips_.insert(place, skip{at_, resume});
    dropped_.insert(dropped_.begin() + k, std::move(d));
    report_problem(number_, p.name, KVDMS_DROPPED, static_cast<std::int64_t>(first), cause);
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
