#include "engine/identifier_walk.h"

#include <algorithm>
#include <cstring>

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

bool identifier_walk::find(std::span<const unsigned char> file, const record_buffer &buffer,
                           const walk_setup &setup, slower_ways *slower) {
  file_size_ = file.size();
  const int threads = std::clamp(setup.threads, 1, int{ZACC_MAX_WORKERS});
  const std::vector<frame_range> ranges = find_frame_ranges(
      file, setup.ranges > 0 ? setup.ranges : frame_range_count(file.size(), threads));
  ranges_.clear();
  ranges_.resize(ranges.size());
  for (std::size_t k = 0; k < ranges.size(); ++k) ranges_[k].to = ranges[k].to;
  ranges_.front().buffer = buffer;
  ranges_.front().buffer.set_host_word_target(nullptr);
  if (routing_)
    for (range_state &r : ranges_) r.lanes.resize(routing_->lanes);
  const ranges_walked walked =
      walk_frame_ranges(ranges, threads, [&](std::size_t k, const frame_range &r) {
        range_state &state = ranges_[k];
        std::vector<unsigned char> gathered;
        const bool first = k == 0;
        const range_reach reach = walk_frames(
            file, r, gathered, [&](const unsigned char *bytes, std::size_t length, bool in_place) {
              take(file, bytes, length, in_place, first, state);
            });
        if (state.host_word_at)
          std::memcpy(&state.host_word, state.host_word_at + full_layout[f_host_word].offset,
                      sizeof state.host_word);
        return reach;
      });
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

bool identifier_walk::hand_on(identifier_scan &scan, record_buffer &buffer, std::int64_t *host_word,
                              accounting_channel &channel, pass_meter &meter,
                              range_progress *progress) {
  std::int64_t *const target = host_word;
  const std::int64_t host_word_before = target ? *target : 0;
  std::uint64_t counted = 0;  // records told to the meter
  std::uint64_t records_before = 0;
  std::int64_t windows_before = 0;
  // A file cut short since the walk: the channel sees it and reports it, and
  // what is left of the file is read through it.
  const auto cut = [&] {
    buffer.keep_copy();  // not the record in hand, which goes with the walk
    record_view rest;
    while (channel.read(rest)) meter.count_record();
    return false;
  };
  for (std::size_t k = 0; k < ranges_.size(); ++k) {
    const range_state &r = ranges_[k];
    for (std::size_t i = 0; i < r.found.size(); ++i) {
      const found_record &f = r.found[i];
      // The next one's bytes, long out of the cache since the walk, come in
      // while this one is taken (a prefetch never faults, even past a cut).
      if (i + 1 < r.found.size() && r.found[i + 1].bytes)
        prefetch_full_record(r.found[i + 1].bytes);
      if (f.frame >= 0 && !channel.seek(f.frame)) return cut();
      meter.count_records(static_cast<std::int64_t>(records_before + f.record - counted));
      counted = records_before + f.record;
      const unsigned char *full = f.bytes;
      if (full != nullptr) {
        std::memcpy(in_hand_.data(), full, full_record_size);
        full = in_hand_.data();
      }
      scan.take_handed_on(full, f.sp_cpu_seconds, windows_before + f.window);
    }
    records_before += r.records;
    windows_before += r.windows;
    if (progress) {
      // The range's bytes are all still in the file.
      if (!channel.seek(static_cast<std::int64_t>(r.to))) return cut();
      progress->checked(k + 1);
    }
  }
  meter.count_records(static_cast<std::int64_t>(records_before - counted));
  // The buffer and the host word as the last record of the file left them.
  buffer = ranges_.back().buffer;
  buffer.set_host_word_target(target);
  if (target) {
    *target = host_word_before;
    for (const range_state &r : ranges_)
      if (r.has_host_word) *target = r.host_word;
  }
  if (!channel.seek(static_cast<std::int64_t>(file_size_))) return cut();
  return true;
}

}  // namespace zacc::engine
