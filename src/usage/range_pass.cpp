// The one pass over a file's bytes in place. On one thread it walks the
// frames and takes each record as the pass over a unit does. Over ranges,
// in waves of a few ranges per thread: first each range is walked by the
// pass's steps on a record buffer of its own (a range starts at a whole
// full record, so the buffer then holds what it would on one walk), and
// each kept record is noted with its group (a record whole in place by
// where it lies, any other by a copy of the full layout as the buffer holds
// it); then each group's records are taken in file order by one thread,
// the groups shared out among the threads. Every sum of a group is thus
// added in the order of one walk.
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "accounting/accounting_channel.h"
#include "accounting/scan.h"
#include "usage/crew.h"
#include "usage/group_state.h"
#include "usage/lanes.h"
#include "usage/pass_rules.h"
#include "usage/units_sum.h"
#include "zacc/accounting/frame_ranges.h"
#include "zacc/threads/thread_group.h"
#include "zacc/usage/usage.h"

namespace zacc::usage {

namespace {

// A walk in place asks the request whether to stop after this many of its
// records, and stops by throwing this.
constexpr std::uint32_t stop_check_every = 4096;
struct walk_stopped {};

using accounting::frame_range;
using accounting::range_reach;
using index = std::size_t;

// Ranges are cut no larger than this, and walked this many bytes of them
// at a time (at least two a thread), so that the records noted between the
// two steps stay a few megabytes whatever the file.
constexpr std::size_t largest_range = std::size_t{8} << 20;
constexpr std::size_t wave_bytes = std::size_t{256} << 20;
// The groups' records are taken in lanes, several a thread, taken in turn:
// a lane of heavy groups then holds up no thread for long.
constexpr std::size_t lanes_per_thread = 4;
constexpr std::uint32_t no_copy = UINT32_MAX;

// A range's groups by key, in the order met, with no allocation but for a
// group not met before. Only the words a kind compares are looked at: the
// others are blank in every key.
class range_groups {
 public:
  range_groups() = default;
  explicit range_groups(const std::array<std::int64_t, max_group_kinds> &widths) {
    for (std::size_t i = 0; i < max_group_kinds; ++i)
      words_[i] = static_cast<std::size_t>(widths[i]);
  }
  // Once a record: products that do not wait for one another.
  std::size_t hash(const group_key &key) const {
    std::uint64_t h = static_cast<std::uint64_t>(key.when) * 0x9e3779b97f4a7c15u;
    std::uint64_t odd = 0xc2b2ae3d27d4eb4fu;
    for (std::size_t i = 0; i < max_group_kinds; ++i)
      for (std::size_t k = 0; k < words_[i]; ++k) {
        const std::uint64_t w = key.names[i][k];
        h += (w ^ (w >> 31)) * odd;
        odd += 0x165667b19e3779f8u;
      }
    h ^= h >> 32;
    h *= 0xd6e8feb86659fd93u;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
  bool same(const group_key &a, const group_key &b) const {
    if (a.when != b.when) return false;
    for (std::size_t i = 0; i < max_group_kinds; ++i)
      for (std::size_t k = 0; k < words_[i]; ++k)
        if (a.names[i][k] != b.names[i][k]) return false;
    return true;
  }
  std::uint32_t find(const group_key &key) {
    if (last_ < keys_.size() && same(keys_[last_], key)) return last_;
    if (2 * (keys_.size() + 1) > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash(key) & mask;; at = (at + 1) & mask) {
      if (slots_[at] == empty) {
        slots_[at] = static_cast<std::uint32_t>(keys_.size());
        keys_.push_back(key);
        return last_ = slots_[at];
      }
      if (same(keys_[slots_[at]], key)) return last_ = slots_[at];
    }
  }
  const std::vector<group_key> &keys() const { return keys_; }

 private:
  static constexpr std::uint32_t empty = UINT32_MAX;
  // Of each kind's name, the words compared.
  std::array<std::size_t, max_group_kinds> words_{accounting::name_word_count,
                                                  accounting::name_word_count};
  void grow() {
    slots_.assign(std::max<std::size_t>(64, 2 * slots_.size()), empty);
    const std::size_t mask = slots_.size() - 1;
    for (std::uint32_t k = 0; k < keys_.size(); ++k) {
      std::size_t at = hash(keys_[k]) & mask;
      while (slots_[at] != empty) at = (at + 1) & mask;
      slots_[at] = k;
    }
  }
  std::vector<std::uint32_t> slots_;
  std::vector<group_key> keys_;
  std::uint32_t last_ = empty;
};

// The pass's groups, found by key.
class group_map {
 public:
  explicit group_map(const pass_rules &rules) : asked_(rules.asked()), keys_(rules.widths()) {}
  group_state &find(const group_key &key) {
    const std::uint32_t k = keys_.find(key);
    if (k == states_.size()) {
      states_.push_back(std::make_unique<group_state>());
      group_state &g = *states_.back();
      g.key = key;
      g.lane = states_.size();
      g.by_type = asked_.by_type;
    }
    return *states_[k];
  }
  std::vector<group_state *> all() const {
    std::vector<group_state *> out;
    out.reserve(states_.size());
    for (const auto &g : states_) out.push_back(g.get());
    return out;
  }

 private:
  const request &asked_;
  range_groups keys_;
  std::vector<std::unique_ptr<group_state>> states_;
};

// The walk asks for the fields it reads of the record this many records
// ahead of the one in hand: the processor's own reading ahead stops at
// every page, and most of a record is never read.
constexpr std::ptrdiff_t prefetch_records_ahead = 4;
inline void prefetch(const unsigned char *at) {
#if defined(__GNUC__)
  __builtin_prefetch(at);
#else
  (void)at;
#endif
}

struct walk_counts {
  std::int64_t read = 0;       // frames
  std::int64_t in_period = 0;  // records inside the period
  // Of a walk that assumed records of the period before it: whether its
  // first record of the period is kept or not by that alone (the project
  // rule drops the file's first).
  bool first_depends = false;
};

// Walks `range` by the pass's steps on `buffer`: `kept(key, record)` for
// each kept record, before the scan's own step on it. `window_base`: the
// records of the period before the range (any count but 0 reads the same).
// `buffer_only`: the scan's step matters only for what it leaves in the
// buffer, which a whole record in place after it replaces entirely (the
// buffer then refers to that record for every field): the step on a
// record in place waits for the next record, and is left out when that
// one is whole in place.
template <class Kept>
range_reach walk_range(std::span<const unsigned char> data, frame_range range,
                       const pass_rules &rules, accounting::record_buffer &buffer,
                       accounting::identifier_scan &scan, std::int64_t window_base,
                       bool buffer_only, walk_counts &counts, Kept &&kept) {
  std::vector<unsigned char> gathered;
  group_key key;
  std::int64_t window_count = window_base;
  struct step {
    accounting::record_view record;
    std::int64_t window_count;
  };
  std::optional<step> waiting;
  const unsigned char *previous = nullptr;
  // The identifier's pass's steps on a matching record (every record
  // matches: no words are compared).
  const auto take = [&](const accounting::record_view &record, std::int64_t window) {
    const bool full_kind = buffer.integer(format::f_record_kind) == format::full_record_kind;
    scan.count_matching(window, buffer.real(format::f_sp_cpu_seconds));
    if (full_kind) {
      scan.take_full();
    } else {
      buffer.read_short(record);
      scan.take_short();
    }
  };
  return accounting::walk_frames(
      data, range, gathered, [&](const unsigned char *bytes, std::size_t length, bool in_place) {
        ++counts.read;
        if (in_place) {
          // Records of a file mostly have one length: the one ahead lies
          // where this one's distance from the last says.
          const std::ptrdiff_t stride = previous != nullptr ? bytes - previous : 0;
          previous = bytes;
          if (stride > 0 && stride < 2 * static_cast<std::ptrdiff_t>(format::full_record_size) &&
              data.data() + data.size() - bytes > prefetch_records_ahead * stride + stride) {
            const unsigned char *ahead = bytes + prefetch_records_ahead * stride;
            rules.prefetch_read_fields(ahead);
            // And the markers the walk reads around it.
            prefetch(ahead - format::marker_size);
            prefetch(ahead + length);
          }
        }
        accounting::record_view record{bytes, static_cast<std::int64_t>(length), in_place};
        if (waiting) {
          if (!in_place || length < format::full_record_size)
            take(waiting->record, waiting->window_count);
          waiting.reset();
        }
        buffer.read_full(record);
        if (!rules.inside(buffer)) return;
        ++window_count;
        ++counts.in_period;
        if (window_base != 0 && counts.in_period == 1) {
          group_key alone;
          counts.first_depends =
              rules.key_of(buffer, 1, alone) != rules.key_of(buffer, window_count, alone);
        }
        if (!rules.key_of(buffer, window_count, key)) return;
        kept(key, record);
        if (buffer_only && in_place)
          waiting = step{record, window_count};
        else
          take(record, window_count);
      });
}

// A kept record of a range, noted for its group's turn.
struct noted_record {
  const unsigned char *full;  // whole in place; null for a copy or a short record
  double sp_cpu_seconds;
  std::uint32_t group;  // of the range's own
  // Of the range's copies, or no_copy; without the figures by type, of its
  // runs, or no_copy for a short record.
  std::uint32_t at;
};

// Without the figures by type, a full record's run as the scan's step on
// it told it, and its resource units summed when they count.
struct noted_run {
  run_facts facts;
  double units_sum;
};

struct range_notes {
  walk_counts counts;
  range_groups groups;
  std::vector<std::uint32_t> lane;                 // by the range's group
  std::vector<std::vector<noted_record>> by_lane;  // in file order
  std::vector<unsigned char> copies;
  std::vector<noted_run> runs;
  std::vector<group_state *> global;  // by the range's group

  // Empty, keeping the room it has.
  void clear(std::size_t lanes, const pass_rules &rules) {
    counts = {};
    groups = range_groups(rules.widths());
    lane.clear();
    by_lane.resize(lanes);
    for (std::vector<noted_record> &l : by_lane) l.clear();
    copies.clear();
    runs.clear();
    global.clear();
  }
};

// Notes the runs the scan's step tells of. A run's resource units are
// summed in type order (as stats::run_units_total sums them), the sums of
// a few runs taken together, each in its own chain: settle() finishes
// those in hand.
class noting_sink final : public accounting::run_sink {
 public:
  explicit noting_sink(std::vector<noted_run> &runs) : runs_(runs) {}
  void identifier_begins(const accounting::identifier_event &) override {}
  void matched_record(std::int64_t) override {}
  void short_run(std::int64_t) override {}
  void identifier_ends(const accounting::match_counts &) override {}
  void full_run(const accounting::run_event &run) override {
    const run_facts facts = facts_of(run);
    runs_.push_back({facts, 0.0});
    if (!stats::sp_part_counts(facts.steps, facts.class_number)) return;
    if (exact_units_total(run.resource_units, runs_.back().units_sum)) return;
    std::memcpy(pending_[count_].data(), run.resource_units, sizeof pending_[0]);
    of_[count_] = runs_.size() - 1;
    if (++count_ == together) settle();
  }
  void settle() {
    if (count_ == together) {
      const float *const runs[together] = {pending_[0].data(), pending_[1].data(),
                                           pending_[2].data(), pending_[3].data()};
      double sums[together];
      stats::four_run_units_totals(runs, sums);
      for (std::size_t k = 0; k < together; ++k) runs_[of_[k]].units_sum = sums[k];
    } else {
      for (std::size_t k = 0; k < count_; ++k)
        runs_[of_[k]].units_sum = stats::run_units_total(pending_[k].data());
    }
    count_ = 0;
  }

 private:
  static constexpr std::size_t together = 4;
  static constexpr std::size_t types = stats::resource_type_count;
  std::vector<noted_run> &runs_;
  std::size_t count_ = 0;
  std::array<std::size_t, together> of_{};
  std::array<std::array<float, types>, together> pending_;
};

range_reach note_range(std::span<const unsigned char> data, frame_range range,
                       const pass_rules &rules, const accounting::scan_request &scan_asked,
                       std::int64_t window_base, std::size_t lanes, range_notes &notes) {
  notes.clear(lanes, rules);
  accounting::record_buffer buffer;
  // With the figures by type, a lane reads each run from its record again;
  // without, the run is noted here as the scan tells it.
  const bool by_type = rules.asked().by_type;
  no_sink nothing;
  noting_sink noting(notes.runs);
  accounting::identifier_scan scan(buffer, scan_asked,
                                   by_type ? static_cast<accounting::run_sink &>(nothing) : noting);
  const range_reach reach = walk_range(
      data, range, rules, buffer, scan, window_base, by_type, notes.counts,
      [&](const group_key &key, const accounting::record_view &record) {
        noted_record n{nullptr, buffer.real(format::f_sp_cpu_seconds), notes.groups.find(key),
                       no_copy};
        if (n.group == notes.lane.size())
          notes.lane.push_back(static_cast<std::uint32_t>(notes.groups.hash(key) % lanes));
        if (buffer.integer(format::f_record_kind) == format::full_record_kind) {
          if (!by_type)
            n.at = static_cast<std::uint32_t>(notes.runs.size());  // the step about to be taken
          else if (record.stable &&
                   record.length >= static_cast<std::int64_t>(format::full_record_size))
            n.full = record.bytes;
          else {
            n.at = static_cast<std::uint32_t>(notes.copies.size() / format::full_record_size);
            notes.copies.resize(notes.copies.size() + format::full_record_size);
            copy_full_layout(buffer,
                             notes.copies.data() + notes.copies.size() - format::full_record_size);
          }
        }
        notes.by_lane[notes.lane[n.group]].push_back(n);
      });
  noting.settle();
  return reach;
}

constexpr std::size_t take_ahead = 8;
inline void prefetch_noted(const noted_run *run) {
#if defined(__GNUC__)
  __builtin_prefetch(run);
  __builtin_prefetch(reinterpret_cast<const unsigned char *>(run) + sizeof(noted_run) - 1);
#else
  (void)run;
#endif
}

// The records of the groups of lane `lane`, range by range.
void take_lane(const std::vector<range_notes> &wave, std::size_t count, std::size_t lane,
               const accounting::scan_request &scan_asked, bool by_type) {
  accounting::record_buffer buffer;
  group_sink sink;
  accounting::identifier_scan scan(buffer, scan_asked, sink);
  for (std::size_t r = 0; r < count; ++r) {
    const range_notes &notes = wave[r];
    const std::vector<noted_record> &these = notes.by_lane[lane];
    for (std::size_t i = 0; i < these.size(); ++i) {
      const noted_record &n = these[i];
      // The runs of a lane lie far apart among the range's, written by
      // another thread: those a few records on are asked for now.
      if (!by_type && i + take_ahead < these.size() && these[i + take_ahead].at != no_copy)
        prefetch_noted(&notes.runs[these[i + take_ahead].at]);
      group_state *g = notes.global[n.group];
      if (stats::is_accepted_cpu(n.sp_cpu_seconds))
        g->counts.matched_sp_cpu_seconds += n.sp_cpu_seconds;
      if (!by_type) {
        // The scan's steps on the record, as they were noted.
        ++g->counts.records;
        if (n.at == no_copy) {
          ++g->counts.short_records;
        } else {
          const noted_run &run = notes.runs[n.at];
          if (add_run(*g, run.facts)) g->runs->units.add_sum(run.units_sum);
        }
        continue;
      }
      sink.group = g;
      const unsigned char *full =
          n.at != no_copy ? notes.copies.data() + std::size_t{n.at} * format::full_record_size
                          : n.full;
      scan.take_handed_on(full, n.sp_cpu_seconds, 0);
    }
  }
}

std::optional<result> over_ranges(std::span<const unsigned char> data,
                                  const std::vector<frame_range> &ranges, const pass_rules &rules,
                                  const accounting::scan_request &scan_asked) {
  const request &asked = rules.asked();
  const std::size_t threads = static_cast<std::size_t>(std::max(asked.workers, 1));
  const std::size_t lanes = threads == 1 ? 1 : threads * lanes_per_thread;
  const std::size_t per_wave = std::max(2 * threads, wave_bytes / largest_range);
  std::vector<range_notes> wave(std::min(per_wave, ranges.size()));
  group_map groups(rules);
  result out;
  bool period_seen = false;

  crew threads_of_pass(threads - 1);
  std::vector<range_reach> reaches(wave.size());
  for (std::size_t first = 0; first < ranges.size(); first += per_wave) {
    if (asked.stop_requested != nullptr && asked.stop_requested()) return std::nullopt;
    const std::size_t count = std::min(per_wave, ranges.size() - first);

    // The wave's ranges, taken in order by whichever thread is free.
    std::atomic<std::size_t> next_range{0};
    auto walk = [&] {
      for (std::size_t k;
           !threads_of_pass.stop_requested() && (k = next_range.fetch_add(1)) < count;)
        reaches[k] = note_range(data, ranges[first + k], rules, scan_asked, first + k == 0 ? 0 : 1,
                                lanes, wave[k]);
    };
    threads_of_pass.run(walk);
    threads_of_pass.rethrow_failure();
    for (std::size_t k = 0; k < count; ++k)
      if (!reaches[k].sound || reaches[k].reached != ranges[first + k].to) return std::nullopt;

    // The groups, in file order; a range walked as if records of the
    // period came before it, when none did, is walked again as it is.
    for (std::size_t k = 0; k < count; ++k) {
      range_notes &notes = wave[k];
      if (!period_seen && first + k != 0 && notes.counts.first_depends)
        note_range(data, ranges[first + k], rules, scan_asked, 0, lanes, notes);
      period_seen = period_seen || notes.counts.in_period != 0;
      out.records_read += notes.counts.read;
      notes.global.clear();
      for (const group_key &key : notes.groups.keys()) notes.global.push_back(&groups.find(key));
    }

    // Each group's records on one thread, the lanes shared out.
    std::atomic<std::size_t> next_lane{0};
    auto take = [&] {
      for (std::size_t lane;
           !threads_of_pass.stop_requested() && (lane = next_lane.fetch_add(1)) < lanes;)
        take_lane(wave, count, lane, scan_asked, asked.by_type);
    };
    threads_of_pass.run(take);
    threads_of_pass.rethrow_failure();
  }

  out.groups = rows_of(groups.all(), asked);
  return out;
}

}  // namespace

std::optional<result> tally_bytes(std::span<const unsigned char> data, const request &r,
                                  std::size_t ranges_at_most) {
  const pass_rules rules(r);
  const accounting::scan_request scan_asked = rules.scan_asked();
  std::size_t count = ranges_at_most;
  if (count == 0) {
    count = accounting::frame_range_count(data.size(), r.workers);
    if (r.workers > 1) count = std::max(count, data.size() / largest_range);
  }
  const std::vector<frame_range> ranges = accounting::find_frame_ranges(data, count);
  if (ranges.size() > 1) return over_ranges(data, ranges, rules, scan_asked);

  // One walk, each record taken as it comes.
  accounting::record_buffer buffer;
  group_sink sink;
  accounting::identifier_scan scan(buffer, scan_asked, sink);
  group_map groups(rules);
  group_state *last = nullptr;
  walk_counts counts;
  std::uint32_t until_asked = stop_check_every;
  range_reach reach;
  try {
    reach = walk_range(data, ranges.front(), rules, buffer, scan, 0, false, counts,
                       [&](const group_key &key, const accounting::record_view &) {
                         if (--until_asked == 0) {
                           until_asked = stop_check_every;
                           if (r.stop_requested != nullptr && r.stop_requested())
                             throw walk_stopped{};
                         }
                         if (last == nullptr || !(last->key == key)) last = &groups.find(key);
                         sink.group = last;
                         const double sp_cpu_seconds = buffer.real(format::f_sp_cpu_seconds);
                         if (stats::is_accepted_cpu(sp_cpu_seconds))
                           last->counts.matched_sp_cpu_seconds += sp_cpu_seconds;
                       });
  } catch (const walk_stopped &) {
    return std::nullopt;
  }
  if (!reach.sound || reach.reached != ranges.front().to) return std::nullopt;
  result out;
  out.records_read = counts.read;
  out.groups = rows_of(groups.all(), r);
  return out;
}

}  // namespace zacc::usage
