#include "engine/identifier_walk.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>

#include "accounting/record_match.h"
#include "stats/class_stats.h"
#include "zacc/accounting/frame_ranges.h"
#include "zacc/format/framing.h"
#include "zacc/zacc.h"

namespace zacc::engine {

using namespace accounting;

namespace {

constexpr std::size_t host_word_end =
    full_layout[f_host_word].offset + full_layout[f_host_word].size;

}  // namespace

identifier_walk::identifier_walk(const scan_request &request,
                                 const std::array<std::int64_t, 8> &name,
                                 const walk_routing *routing)
    : request_(request), name_(name), routing_(routing) {}

std::vector<frame_range> identifier_walk::cut_ranges(std::span<const unsigned char> file,
                                                     const record_buffer &buffer, int threads,
                                                     std::size_t count) {
  file_size_ = file.size();
  std::vector<frame_range> ranges =
      find_frame_ranges(file, count > 0 ? count : frame_range_count(file.size(), threads));
  ranges_.clear();
  ranges_.resize(ranges.size());
  for (std::size_t k = 0; k < ranges.size(); ++k) ranges_[k].to = ranges[k].to;
  ranges_.front().buffer = buffer;
  ranges_.front().buffer.set_host_word_target(nullptr);
  if (routing_)
    for (range_state &r : ranges_) r.lanes.resize(routing_->lanes);
  return ranges;
}

range_reach identifier_walk::walk_range(std::span<const unsigned char> file, std::size_t k,
                                        const frame_range &range) {
  range_state &state = ranges_[k];
  std::vector<unsigned char> gathered;
  const bool first = k == 0;
  const range_reach reach = walk_frames(
      file, range, gathered, [&](const unsigned char *bytes, std::size_t length, bool in_place) {
        take(file, bytes, length, in_place, first, state);
      });
  if (state.host_word_at)
    std::memcpy(&state.host_word, state.host_word_at + full_layout[f_host_word].offset,
                sizeof state.host_word);
  return reach;
}

bool identifier_walk::find(std::span<const unsigned char> file, const record_buffer &buffer,
                           const walk_setup &setup, slower_ways *slower) {
  const int threads = std::clamp(setup.threads, 1, int{ZACC_MAX_WORKERS});
  const std::vector<frame_range> ranges = cut_ranges(file, buffer, threads, setup.ranges);
  const ranges_walked walked = walk_frame_ranges(
      ranges, threads, [&](std::size_t k, const frame_range &r) { return walk_range(file, k, r); });
  if (slower) {
    const std::size_t helpers =
        std::min<std::size_t>(static_cast<std::size_t>(threads), ranges.size()) - 1;
    if (helpers > 0) slower->threads(helpers, helpers - walked.threads_not_started);
  }
  if (!walked.met) return false;
  // The period's first record is in the first range that has any.
  for (std::size_t k = 0; k < ranges_.size(); ++k) {
    if (ranges_[k].windows == 0) continue;
    if (k > 0 && ranges_[k].first_window_ruled) return false;
    break;
  }
  std::int64_t windows = 0;
  for (range_state &r : ranges_) {
    if (r.fields_not_own) return false;
    r.windows_before = windows;
    windows += r.windows;
  }
  // A work numbers the records of the period in 32 bits.
  return routing_ == nullptr || windows <= static_cast<std::int64_t>(UINT32_MAX);
}

bool identifier_walk::walk_and_hand_on(std::span<const unsigned char> file, const walk_setup &setup,
                                       slower_ways *slower, identifier_scan &scan,
                                       record_buffer &buffer, std::int64_t *host_word,
                                       accounting_channel &channel, pass_meter &meter) {
  const int threads = std::clamp(setup.threads, 1, int{ZACC_MAX_WORKERS});
  std::vector<frame_range> ranges;
  try {
    ranges = cut_ranges(file, buffer, threads, setup.ranges);
  } catch (const std::bad_alloc &) {
    return false;  // read record by record, which needs no memory for the walk
  }
  const std::size_t count = ranges.size();
  std::vector<range_reach> reaches(count);
  // Which ranges are walked, and whether a walk failed (no memory): the
  // calling thread waits on them before handing a range on.
  std::mutex lock;
  std::condition_variable walked;
  std::vector<char> done(count, 0);
  bool failed = false;
  std::atomic<std::size_t> next{0};
  const auto walk_one = [&](std::size_t k) {
    try {
      reaches[k] = walk_range(file, k, ranges[k]);
    } catch (...) {
      {
        const std::lock_guard<std::mutex> held(lock);
        failed = true;
      }
      walked.notify_all();
      throw;
    }
    {
      const std::lock_guard<std::mutex> held(lock);
      done[k] = 1;
    }
    walked.notify_all();
  };
  threads::thread_group group;  // ended first (declared last)
  const auto work = [&] {
    for (std::size_t k; !group.stop_requested() && (k = next.fetch_add(1)) < count;) walk_one(k);
  };
  const std::size_t helpers = std::min<std::size_t>(static_cast<std::size_t>(threads), count) - 1;
  std::size_t started = 0;
  while (started < helpers && group.start(work)) ++started;
  if (slower && helpers > 0) slower->threads(helpers, started);

  std::int64_t *const target = host_word;
  const std::int64_t host_word_before = target ? *target : 0;
  handed h;
  std::size_t k = 0;
  for (; k < count; ++k) {
    // Range k walked, the calling thread walking those not taken meanwhile.
    bool walk_failed = false;
    for (;;) {
      {
        std::unique_lock<std::mutex> held(lock);
        if (done[k] || failed) {
          walk_failed = failed;
          break;
        }
      }
      const std::size_t j = next.fetch_add(1);
      if (j < count) {
        group.run_here([&] { walk_one(j); });
        continue;
      }
      std::unique_lock<std::mutex> held(lock);
      walked.wait(held, [&] { return done[k] || failed; });
    }
    const range_state &r = ranges_[k];
    // The period's first record is in the first range that has any, which
    // must not have taken it against the project-ID rule.
    const bool stands = !walk_failed && reaches[k].sound && reaches[k].reached == ranges[k].to &&
                        !(k > 0 && h.windows_before == 0 && r.windows > 0 && r.first_window_ruled);
    if (!stands) break;
    if (!hand_on_range(k, scan, channel, meter, h)) {
      group.request_stop();
      read_cut(buffer, channel, meter);
      return true;
    }
  }
  group.request_stop();
  group.join();
  if (k < count) {
    // Range k does not stand: read on from where the ranges before it end.
    if (k == 0) return false;
    meter.count_records(static_cast<std::int64_t>(h.records_before - h.counted));
    leave_as_ranges_did(k, buffer, target, host_word_before);
    if (channel.seek(static_cast<std::int64_t>(ranges[k].from)))
      scan.scan(channel, meter, h.windows_before);
    else
      read_cut(buffer, channel, meter);
    return true;
  }
  meter.count_records(static_cast<std::int64_t>(h.records_before - h.counted));
  leave_as_ranges_did(count, buffer, target, host_word_before);
  if (!channel.seek(static_cast<std::int64_t>(file_size_))) read_cut(buffer, channel, meter);
  return true;
}

void identifier_walk::take(std::span<const unsigned char> file, const unsigned char *bytes,
                           std::size_t length, bool in_place, bool first, range_state &r) const {
  const record_view view{bytes, static_cast<std::int64_t>(length), in_place};
  ++r.records;
  if (length >= host_word_end) {
    // Only the last one counts: one in place is read when the range is
    // walked, sparing every record the cache line the word lies on.
    if (in_place) {
      r.host_word_at = bytes;
    } else {
      std::memcpy(&r.host_word, bytes + full_layout[f_host_word].offset, sizeof r.host_word);
      r.host_word_at = nullptr;
    }
    r.has_host_word = true;
  }
  record_buffer &buffer = r.buffer;
  buffer.read_full(view);
  if (routing_) {
    // As the one pass judges a record before the period is looked at.
    const auto n = static_cast<std::int64_t>(length);
    if (length < full_record_size &&
        (buffer.integer(f_record_kind) == full_record_kind ||
         static_cast<std::int64_t>(routing_->judged_end) > std::max(n, r.longest)))
      r.fields_not_own = true;
    r.longest = std::max(r.longest, n);
  }
  if (!inside_period(record_date_key(buffer), request_.lower_key, request_.upper_key)) return;
  ++r.windows;
  const name_words_t compared = comparison_name(buffer, request_.id_kind, request_.name_words);
  if (dropped_by_project_rule(request_.id_kind, r.windows, compared)) {
    if (first) return;
    r.first_window_ruled = true;  // taken; the walk is refused if it is the file's first
  }
  if (routing_ && !r.fields_not_own) route(bytes, in_place, compared, r);
  if (!names_match(compared, name_.data(), request_.name_words)) return;
  found_record f{nullptr, buffer.real(f_sp_cpu_seconds), -1, r.records, r.windows};
  if (in_place)
    f.frame = static_cast<std::int64_t>(bytes - file.data()) -
              static_cast<std::int64_t>(format::marker_size);
  if (buffer.integer(f_record_kind) != full_record_kind) {
    // The pass reads it again as short, into its buffer.
    buffer.read_short(view);
    r.found.push_back(f);
    return;
  }
  if (in_place && length >= full_record_size) {
    f.bytes = bytes;
  } else {
    buffer.copy_full_layout(r.copies.emplace_back().data());
    f.bytes = r.copies.back().data();
  }
  // As the pass's step for a full run leaves its buffer.
  if (buffer.integer(f_sp_return_code) == stats::abnormal_return_code)
    buffer.set_real(f_vfru_used, 0.0);
  r.found.push_back(f);
}

void identifier_walk::route(const unsigned char *bytes, bool in_place, const name_words_t &compared,
                            range_state &r) const {
  const std::int32_t slot = routing_->slots->find(compared.data());
  if (slot < 0) return;
  matching_record m{};
  m.window_count = static_cast<std::uint32_t>(r.windows);  // within the range
  if (r.buffer.integer(f_record_kind) == full_record_kind) {
    // Of the full size: the walk is refused for any shorter of this kind.
    if (in_place) {
      m.bytes = bytes;
    } else {
      std::memcpy(r.copies.emplace_back().data(), bytes, full_record_size);
      m.bytes = r.copies.back().data();
      m.borrowed = true;  // the copies go with the walk
    }
  } else {
    m.sp_cpu_seconds = r.buffer.real(f_sp_cpu_seconds);
  }
  const std::vector<std::uint32_t> &index = *routing_->index_in_lane;
  for (const std::uint32_t member : routing_->slots->members(slot))
    if (member != 0) r.lanes[member % routing_->lanes].push_back({m, index[member - 1]});
}

bool identifier_walk::hand_on_range(std::size_t k, identifier_scan &scan,
                                    accounting_channel &channel, pass_meter &meter, handed &h) {
  const range_state &r = ranges_[k];
  for (std::size_t i = 0; i < r.found.size(); ++i) {
    const found_record &f = r.found[i];
    // The next one's bytes, long out of the cache since the walk, come in
    // while this one is taken (a prefetch never faults, even past a cut).
    if (i + 1 < r.found.size() && r.found[i + 1].bytes) prefetch_full_record(r.found[i + 1].bytes);
    if (f.frame >= 0 && !channel.seek(f.frame)) return false;
    meter.count_records(static_cast<std::int64_t>(h.records_before + f.record - h.counted));
    h.counted = h.records_before + f.record;
    const unsigned char *full = f.bytes;
    if (full != nullptr) {
      std::memcpy(in_hand_.data(), full, full_record_size);
      full = in_hand_.data();
    }
    scan.take_handed_on(full, f.sp_cpu_seconds, h.windows_before + f.window);
  }
  h.records_before += r.records;
  h.windows_before += r.windows;
  return true;
}

bool identifier_walk::read_cut(record_buffer &buffer, accounting_channel &channel,
                               pass_meter &meter) {
  buffer.keep_copy();  // not the record in hand, which goes with the walk
  record_view rest;
  while (channel.read(rest)) meter.count_record();
  return false;
}

void identifier_walk::leave_as_ranges_did(std::size_t count, record_buffer &buffer,
                                          std::int64_t *host_word,
                                          std::int64_t host_word_before) const {
  buffer = ranges_[count - 1].buffer;
  buffer.set_host_word_target(host_word);
  if (host_word) {
    *host_word = host_word_before;
    for (std::size_t k = 0; k < count; ++k)
      if (ranges_[k].has_host_word) *host_word = ranges_[k].host_word;
  }
}

bool identifier_walk::hand_on(identifier_scan &scan, record_buffer &buffer, std::int64_t *host_word,
                              accounting_channel &channel, pass_meter &meter,
                              range_progress *progress) {
  const std::int64_t host_word_before = host_word ? *host_word : 0;
  handed h;
  // A file cut short since the walk: the channel sees it and reports it, and
  // what is left of the file is read through it.
  for (std::size_t k = 0; k < ranges_.size(); ++k) {
    if (!hand_on_range(k, scan, channel, meter, h)) return read_cut(buffer, channel, meter);
    if (progress) {
      // The range's bytes are all still in the file.
      if (!channel.seek(static_cast<std::int64_t>(ranges_[k].to)))
        return read_cut(buffer, channel, meter);
      progress->checked(k + 1);
    }
  }
  meter.count_records(static_cast<std::int64_t>(h.records_before - h.counted));
  // The buffer and the host word as the last record of the file left them.
  leave_as_ranges_did(ranges_.size(), buffer, host_word, host_word_before);
  if (!channel.seek(static_cast<std::int64_t>(file_size_))) return read_cut(buffer, channel, meter);
  return true;
}

}  // namespace zacc::engine
