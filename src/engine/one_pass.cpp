#include "engine/one_pass.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <new>

#include "accounting/record_match.h"
#include "engine/identifier_slots.h"
#include "zacc/zacc.h"

namespace zacc::engine {

namespace {

using namespace accounting;

// Where the fields a short record is judged on end: the identifier field
// of the kind (as far as it is compared), the date, the record kind and the
// SP CPU seconds.
std::size_t judged_fields_end(std::int64_t id_kind, std::size_t compared) {
  std::size_t end =
      std::max(full_layout[f_record_kind].offset + 8, full_layout[f_sp_cpu_seconds].offset + 8);
  if (is_identifier_kind(id_kind) && compared > 0) {
    const field &f = full_layout[identifier_kind_of(id_kind).field];
    end = std::max(end, f.offset + compared * 8);
  }
  return end;
}

// Records handed to a lane at a time, and batches in flight per lane: a
// lane trails the reading by at most that many of its records, whose pages
// are then still in memory. A lane that has caught up sleeps, and waking it
// costs the reading thread a system call: batches of a thousand records make
// that rare (at 256 the wake-ups took a quarter of the reading thread's
// time, and an every-account run was 10 to 14 % slower).
constexpr std::size_t batch_records = 1024;
constexpr std::uint64_t batches_in_flight = 4;

constexpr std::int64_t no_end = std::numeric_limits<std::int64_t>::max();

// Works of one lane whose states (some 7 KiB each) the processor's caches
// hold between one record of a work and the next; beyond it, a work's state
// is fetched ahead of its records. Measured: below it the fetching costs a
// few per cent, at 30,000 identifiers it saves 6 to 11.
constexpr std::size_t works_kept_near = 1024;

// Works up to this many are made on the calling thread.
constexpr std::size_t works_made_here = 1024;

// How far the lanes may take a walk's records: the ranges whose bytes the
// calling thread found still in the file when it took its own records of
// them. Taken no further, the lanes touch no byte of a file cut short
// behind them that the calling thread has not seen.
class range_gate final : public range_progress {
 public:
  void checked(std::size_t ranges) override {
    {
      const std::lock_guard lock(mutex_);
      checked_ = ranges;
    }
    changed_.notify_all();
  }
  // No more ranges will be opened.
  void close() {
    {
      const std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
  }
  // Waits until range `k` is open; false when it never will be.
  bool wait_for(std::size_t k) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return checked_ > k || closed_; });
    return checked_ > k;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t checked_ = 0;  // guarded by mutex_
  bool closed_ = false;      // guarded by mutex_
};

}  // namespace

// How far the lanes may take a walk's records: the ranges whose bytes the
// calling thread found still in the file when it took its own records of
// them. Taken no further, the lanes touch no byte of a file cut short
// behind them that the calling thread has not seen.
// Which units keep lines, as the host answered once.
class one_pass::kept_lines final : public reports::report_output {
 public:
  kept_lines(const reports::report_output &host, const reports::report_units &units,
             const laid_units &laid)
      : discarded_(host, units), laid_(laid) {}
  bool write_line(std::int32_t, std::string_view) override { return false; }
  char carriage_control() const override { return ' '; }
  bool keeps_lines(std::int32_t unit) const override { return !discarded_.contains(unit); }
  bool offers_places(std::int32_t unit) const override { return laid_.contains(unit); }

 private:
  reports::discarded_units discarded_;
  laid_units laid_;
};

struct one_pass::batch {
  std::size_t count = 0;
  bool last = false;  // the pass is over (or given up): nothing follows
  routed_record records[batch_records];
  // Copies of full records whose bytes do not stay valid, made on demand.
  std::unique_ptr<unsigned char[]> copies;
};

// A lane of works: their record buffer, their spill file, and the batches
// on their way to them: taken by the lane's thread, or, without threads, by
// the calling thread whenever a batch is full.
struct one_pass::lane {
  record_buffer buffer;
  spill_file spill;
  std::vector<identifier_work *> works;

  // Batch k lives in slot k % batches_in_flight.
  std::unique_ptr<batch[]> batches;
  // Batches sent and taken; the thread waits for the one and the calling
  // thread for the other. A mutex and a condition variable, which every
  // system's library has in good order.
  std::mutex mutex;
  std::condition_variable changed;
  std::uint64_t produced = 0;  // guarded by mutex
  std::uint64_t consumed = 0;  // guarded by mutex
  // Records whose frames start here or later are left out: the file ended
  // before them (cut short while being read).
  std::atomic<std::int64_t> end{no_end};
  bool on_thread = false;     // taken by a thread of its own; else by the calling thread
  bool finish_works = false;  // the last batch ends the pass: the works end too

  void take(const batch &b) {
    const std::int64_t limit = end.load(std::memory_order_acquire);
    // The records were read a while ago, by another thread or long before:
    // their bytes are asked for a few records ahead.
    constexpr std::size_t ahead = 4;
    // With many works their states no longer stay in the cache: they are
    // asked for too.
    const bool far = works.size() > works_kept_near;
    for (std::size_t i = 0; i < std::min(ahead, b.count); ++i) {
      if (b.records[i].record.bytes) prefetch_full_record(b.records[i].record.bytes);
      if (far) works[b.records[i].work]->prefetch();
    }
    for (std::size_t i = 0; i < b.count; ++i) {
      if (i + ahead < b.count) {
        if (b.records[i + ahead].record.bytes)
          prefetch_full_record(b.records[i + ahead].record.bytes);
        if (far) works[b.records[i + ahead].work]->prefetch();
      }
      if (b.records[i].record.frame_position < limit)
        works[b.records[i].work]->take(b.records[i].record);
    }
    if (b.last && finish_works)
      for (identifier_work *w : works) w->end();
  }
  // Records a range routed here, numbered within the range, which follows
  // `windows_before` records of the period.
  void take_routed(std::span<const routed_record> records, std::int64_t windows_before) {
    constexpr std::size_t ahead = 4;
    const bool far = works.size() > works_kept_near;
    const auto before = static_cast<std::uint32_t>(windows_before);
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (i + ahead < records.size()) {
        if (records[i + ahead].record.bytes) prefetch_full_record(records[i + ahead].record.bytes);
        if (far) works[records[i + ahead].work]->prefetch();
      }
      matching_record r = records[i].record;
      r.window_count += before;
      works[records[i].work]->take(r);
    }
  }
  // On one lane, the works take their records one at a time: the lane's
  // records by work, each work's in file order, work w's from
  // work_starts[w] to work_starts[w + 1].
  std::unique_ptr<matching_record[]> by_work;
  std::vector<std::size_t> work_starts;
  bool sorted = false;
  std::size_t works_taken = 0;
  std::vector<spool_bytes> spare;  // memory of released works' lines

  // The records the walk's ranges routed here, numbered within their ranges.
  void sort_by_work(const identifier_walk &found, std::size_t k) {
    work_starts.assign(works.size() + 1, 0);
    for (std::size_t r = 0; r < found.range_count(); ++r)
      for (const routed_record &to : found.routed(r, k)) ++work_starts[to.work + 1];
    for (std::size_t w = 0; w < works.size(); ++w) work_starts[w + 1] += work_starts[w];
    by_work = std::make_unique_for_overwrite<matching_record[]>(work_starts.back());
    std::vector<std::size_t> next(work_starts.begin(), work_starts.end() - 1);
    for (std::size_t r = 0; r < found.range_count(); ++r) {
      const auto before = static_cast<std::uint32_t>(found.windows_before(r));
      for (const routed_record &to : found.routed(r, k)) {
        matching_record &m = by_work[next[to.work]++];
        m = to.record;
        m.window_count += before;
      }
    }
    sorted = true;
  }
  // Work w's records, then its end.
  void take_work(std::size_t w) {
    identifier_work &work = *works[w];
    const std::size_t first = work_starts[w];
    const std::size_t count = work_starts[w + 1] - first;
    const matching_record *records = by_work.get() + first;
    // The records lie scattered over the file: their bytes are asked for a
    // few records ahead.
    constexpr std::size_t ahead = 8;
    for (std::size_t i = 0; i < std::min(ahead, count); ++i)
      if (records[i].bytes) prefetch_full_record(records[i].bytes);
    for (std::size_t i = 0; i < count; ++i) {
      if (i + ahead < count && records[i + ahead].bytes)
        prefetch_full_record(records[i + ahead].bytes);
      work.take(records[i]);
    }
    work.end();
  }
  void run(threads::thread_group &group);
};

// A lane's thread. A failure in one lane's works is the group's: every lane
// then passes over what it still gets.
void one_pass::lane::run(threads::thread_group &group) {
  for (std::uint64_t k = 0;; ++k) {
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return produced > k; });
    }
    const batch &b = batches[k % batches_in_flight];
    const bool last = b.last;
    if (!group.stop_requested()) group.run_here([&] { take(b); });
    {
      const std::lock_guard lock(mutex);
      consumed = k + 1;
    }
    changed.notify_all();
    if (last) return;
  }
}

one_pass::one_pass(const pass_setup &setup) : setup_(setup) {}

one_pass::~one_pass() {
  try {
    stop_lanes(false, no_end);
  } catch (...) {
  }
}

bool one_pass::start(accounting_channel &channel) {
  const report_call &call = *setup_.call;
  // Out-of-limit counts are left to the sequential passes.
  if (!is_identifier_kind(call.id_kind) || call.name_words < 0 ||
      call.name_words > identifier_kind_of(call.id_kind).width)
    return false;
  channel.rewind();
  std::int64_t position = 0;
  if (!channel.tell(position)) return false;  // no positions: no pass

  slots_ = std::make_unique<identifier_slots>(call, compared_words(call.name_words));
  const auto lane_count =
      static_cast<std::size_t>(std::clamp(setup_.workers, 1, int{ZACC_MAX_WORKERS}));
  for (std::size_t k = 0; k < lane_count; ++k) {
    lanes_.push_back(std::make_unique<lane>());
    lanes_.back()->batches = std::make_unique<batch[]>(lane_count > 1 ? batches_in_flight : 1);
  }
  filling_.assign(lane_count, nullptr);
  const std::vector<std::int64_t> &positions = slots_->positions();
  // The first identifier has no work; the work of list entry m goes to lane
  // m % lanes.
  spool_bound_ =
      std::clamp<std::size_t>(setup_.spool_memory / std::max<std::size_t>(positions.size(), 1),
                              std::size_t{4} << 10, std::size_t{1} << 20);
  make_works(positions);
  return true;
}

void one_pass::make_works(const std::vector<std::int64_t> &positions) {
  const report_call &call = *setup_.call;
  const std::size_t lane_count = lanes_.size();
  const std::size_t count = positions.size() - 1;
  // The host is asked here which units keep lines, once: the works are made
  // on the lanes' threads, which never call the host.
  answers_ = std::make_unique<kept_lines>(*setup_.output, setup_.units, setup_.laid);
  std::vector<std::unique_ptr<identifier_figures_sink>> own(count);
  std::vector<std::uint32_t> in_lane(lane_count, 0);
  index_in_lane_.resize(count);
  for (std::size_t m = 1; m <= count; ++m) {
    index_in_lane_[m - 1] = in_lane[lane_of(m - 1)]++;
    if (setup_.data) own[m - 1] = setup_.data->pass_sink(positions[m]);
  }
  works_.resize(count);
  threads::thread_group makers;
  // Each lane's works, in list order, made and begun. With many
  // identifiers, on the lanes' own threads: the memory they take (some
  // 12 KiB a work) is then touched for the first time on many processors at
  // once (30,000 works took the calling thread 0.2 s, mostly in page
  // faults); with few, threads for it measured no faster.
  const auto make_lane = [&](std::size_t k) {
    lane &l = *lanes_[k];
    l.works.reserve(in_lane[k]);
    // The list entries m that lane_of gives lane k, in order.
    for (std::size_t m = k == 0 ? lane_count : k; m <= count && !makers.stop_requested();
         m += lane_count) {
      const std::int64_t i = positions[m];
      const bool keep_records = setup_.data != nullptr && own[m - 1] == nullptr;
      works_[m - 1] = std::make_unique<identifier_work>(
          i, name_at(call, i), *setup_.request, call.name_words, setup_.units, setup_.header,
          l.buffer, l.spill, spool_bound_, *answers_, setup_.carriage_control, keep_records,
          std::move(own[m - 1]));
      l.works.push_back(works_[m - 1].get());
      works_[m - 1]->begin();
    }
  };
  // The lanes whose makers could not be started are made here; the first
  // failure (no memory) stops the other makers and is thrown once all ended.
  if (count > works_made_here) {
    std::vector<bool> made_here(lane_count, true);
    std::size_t started = 0;
    for (std::size_t k = 1; k < lane_count; ++k)
      if (makers.start([&make_lane, k] { make_lane(k); })) made_here[k] = false, ++started;
    if (setup_.slower) setup_.slower->threads(lane_count - 1, started);
    for (std::size_t k = 0; k < lane_count; ++k)
      if (made_here[k]) makers.run_here([&make_lane, k] { make_lane(k); });
  } else {
    for (std::size_t k = 0; k < lane_count; ++k) makers.run_here([&make_lane, k] { make_lane(k); });
  }
  makers.rethrow_failure();
}

one_pass::batch *one_pass::take_batch(lane &l) {
  std::uint64_t k = 0;
  if (!l.on_thread) {
    l.batches[0].count = 0;
    l.batches[0].last = false;
    return &l.batches[0];
  }
  {
    std::unique_lock lock(l.mutex);
    l.changed.wait(lock, [&] { return l.produced - l.consumed < batches_in_flight; });
    k = l.produced;
  }
  batch *b = &l.batches[k % batches_in_flight];
  b->count = 0;
  b->last = false;
  return b;
}

void one_pass::send(lane &l) {
  if (!l.on_thread) {
    l.take(l.batches[0]);
    return;
  }
  {
    const std::lock_guard lock(l.mutex);
    ++l.produced;
  }
  l.changed.notify_all();
}

void one_pass::hand_on(std::size_t m, const matching_record &r, bool stable) {
  const std::size_t k = m % lanes_.size();
  lane &l = *lanes_[k];
  batch *&b = filling_[k];
  if (b == nullptr) b = take_batch(l);
  routed_record &to = b->records[b->count];
#if defined(__GNUC__)
  // The batch was last read by the lane's processor: its lines are asked
  // for, to be written, some records ahead.
  constexpr std::size_t write_ahead = 16;
  if (b->count + write_ahead < batch_records)
    __builtin_prefetch(&b->records[b->count + write_ahead], 1);
#endif
  to.record = r;
  to.work = index_in_lane_[m - 1];
  if (r.bytes != nullptr && !stable) {
    if (!b->copies) b->copies = std::make_unique<unsigned char[]>(batch_records * full_record_size);
    unsigned char *copy = b->copies.get() + b->count * full_record_size;
    std::memcpy(copy, r.bytes, full_record_size);
    to.record.bytes = copy;
    to.record.borrowed = true;
  }
  if (++b->count == batch_records) {
    b = nullptr;
    send(l);
  }
}

bool one_pass::stop_lanes(bool finished, std::int64_t end) {
  if (stopped_) return true;
  stopped_ = true;
  // Given up: the lanes pass over what they still have.
  if (!finished) end = std::numeric_limits<std::int64_t>::min();
  bool sound = true;
  for (std::size_t k = 0; k < lanes_.size(); ++k) {
    lane &l = *lanes_[k];
    // A lane taken here has nothing in flight: given up, it is left as it is.
    if (!l.on_thread && !finished) continue;
    l.end.store(end, std::memory_order_release);
    l.finish_works = finished;
    if (filling_[k] == nullptr) filling_[k] = take_batch(l);
    filling_[k]->last = true;
    try {
      send(l);
    } catch (const std::bad_alloc &) {
      sound = false;
    }
    filling_[k] = nullptr;
  }
  for (auto &l : lanes_) l->on_thread = false;
  try {
    lane_group_.rethrow_failure();
  } catch (const std::bad_alloc &) {
    sound = false;
  }
  return sound;
}

bool one_pass::walk(std::span<const unsigned char> file, accounting_channel &channel,
                    record_buffer &buffer, std::int64_t *host_word, pass_meter &meter,
                    identifier_scan &first, std::size_t ranges) {
  if (lanes_.size() < 2)
    return walk_one_at_a_time(file, channel, buffer, host_word, meter, first, ranges);
  const report_call &call = *setup_.call;
  walk_routing routing;
  routing.slots = slots_.get();
  routing.lanes = lanes_.size();
  routing.index_in_lane = &index_in_lane_;
  routing.judged_end = judged_fields_end(call.id_kind, compared_words(call.name_words));
  identifier_walk found(*setup_.request, name_at(call, slots_->positions().front()), &routing);
  try {
    if (!found.find(file, buffer, {setup_.workers, ranges}, setup_.slower)) return false;
  } catch (const std::bad_alloc &) {
    return false;  // the file is read instead, which needs no memory for the walk
  }
  // Each lane takes its records range after range, on a thread of its own
  // or, without one, here after the first identifier's; no further than the
  // first identifier's pass has found the file's bytes still there.
  range_gate gate;
  const auto take_lane = [&](std::size_t k) {
    lane &l = *lanes_[k];
    for (std::size_t r = 0; r < found.range_count(); ++r) {
      if (!gate.wait_for(r)) return;
      l.take_routed(found.routed(r, k), found.windows_before(r));
    }
    for (identifier_work *w : l.works) w->end();
  };
  std::vector<bool> here(lanes_.size(), true);
  if (lanes_.size() > 1 && !works_.empty()) {
    std::size_t started = 0;
    for (std::size_t k = 0; k < lanes_.size(); ++k)
      if (lane_group_.start([&take_lane, k] { take_lane(k); })) here[k] = false, ++started;
    if (setup_.slower) setup_.slower->threads(lanes_.size(), started);
  }
  stopped_ = true;  // nothing is in flight to the lanes
  bool whole = false;
  try {
    whole = found.hand_on(first, buffer, host_word, channel, meter, &gate);
    gate.close();
    for (std::size_t k = 0; k < lanes_.size(); ++k)
      if (here[k]) lane_group_.run_here([&take_lane, k] { take_lane(k); });
  } catch (...) {
    gate.close();
    lane_group_.request_stop();
    lane_group_.join();  // the lanes read the walk, which ends here
    throw;
  }
  bool sound = true;
  try {
    lane_group_.rethrow_failure();
  } catch (const std::bad_alloc &) {
    sound = false;
  }
  collected_ = whole && sound && !works_.empty();
  if (!works_.empty() && !sound) give_up(given_up::no_memory);
  // Cut short, the file's records past the cut are not the works' (their
  // passes would not find them): their passes follow, over what is left.
  // The cut is reported as damage, which says why.
  return true;
}

// On one lane the works take their records one at a time, on the calling
// thread as the driver awaits them: each work's lines then go out from memory
// that the next work uses again, where works that take their records as the
// file is read hold every work's lines to the end (in the spill file for the
// most part, whose pages cost more than reading the records again).
bool one_pass::walk_one_at_a_time(std::span<const unsigned char> file, accounting_channel &channel,
                                  record_buffer &buffer, std::int64_t *host_word, pass_meter &meter,
                                  identifier_scan &first, std::size_t ranges) {
  const report_call &call = *setup_.call;
  walk_routing routing;
  routing.slots = slots_.get();
  routing.lanes = 1;
  routing.index_in_lane = &index_in_lane_;
  routing.judged_end = judged_fields_end(call.id_kind, compared_words(call.name_words));
  auto found = std::make_unique<identifier_walk>(
      *setup_.request, name_at(call, slots_->positions().front()), &routing);
  try {
    if (!found->find(file, buffer, {setup_.workers, ranges}, setup_.slower)) return false;
  } catch (const std::bad_alloc &) {
    return false;  // the file is read instead, which needs no memory for the walk
  }
  stopped_ = true;  // nothing is in flight to the lanes
  // The works touch the file's bytes only once the first identifier's pass
  // has found them all still there. Cut short, the file's records past the
  // cut are not the works' (their passes would not find them): their passes
  // follow, over what is left. The cut is reported as damage, which says
  // why.
  const bool whole = found->hand_on(first, buffer, host_word, channel, meter);
  collected_ = whole && !works_.empty();
  if (collected_) {
    walked_ = std::move(found);
    taking_bound_ = std::max(setup_.spool_memory, std::size_t{4} << 10);
  }
  return true;
}

void one_pass::take_work(lane &l, std::size_t w) {
  spool_bytes room;
  if (!l.spare.empty()) {
    room = std::move(l.spare.back());
    l.spare.pop_back();
  }
  l.works[w]->lines().rebound(taking_bound_, std::move(room));
  l.take_work(w);
  l.works_taken = w + 1;
}

bool one_pass::await(std::size_t i) {
  if (!walked_) return true;
  lane &l = *lanes_.front();
  const std::size_t w = index_in_lane_[i];
  if (l.works_taken > w) return true;
  if (!stopped_taking_) {
    try {
      if (!l.sorted) l.sort_by_work(*walked_, 0);
      take_work(l, w);
      return true;
    } catch (const std::bad_alloc &) {
    }
    stopped_taking_ = true;
    give_up(given_up::no_memory);
  }
  return false;
}

void one_pass::release(std::size_t i) {
  if (!walked_) return;
  lane &l = *lanes_.front();
  spool_bytes memory = works_[i]->lines().give_back_memory();
  if (l.spare.empty()) l.spare.push_back(std::move(memory));
}

void one_pass::collect(accounting_channel &channel, record_buffer &buffer, pass_meter &meter,
                       identifier_scan &first) {
  const report_call &call = *setup_.call;
  const scan_request &request = *setup_.request;
  // A lane whose thread cannot be started is taken on this thread.
  if (lanes_.size() > 1) {
    std::size_t started = 0;
    for (auto &l : lanes_)
      if ((l->on_thread = lane_group_.start([lp = l.get(), this] { lp->run(lane_group_); })))
        ++started;
    if (setup_.slower) setup_.slower->threads(lanes_.size(), started);
  }
  // Whether the works still take records: not after a record whose fate may
  // differ between passes, nor once there is no memory for them.
  bool others = !works_.empty();
  const std::size_t needed_end = judged_fields_end(call.id_kind, compared_words(call.name_words));
  std::int64_t longest = 0;  // longest record so far: the fields it covered are this pass's own
  std::int64_t window = 0;
  std::int64_t position = 0;
  record_view record;
  for (;;) {
    if (others && !channel.tell(position)) {
      others = false;
      give_up(given_up::positions_stopped);
    }
    if (!channel.read(record)) break;
    meter.count_record();
    buffer.read_full(record);
    if (others && record.length < static_cast<std::int64_t>(full_record_size) &&
        (buffer.integer(f_record_kind) == full_record_kind ||
         static_cast<std::int64_t>(needed_end) > std::max(record.length, longest))) {
      others = false;
      give_up(given_up::record_fields);
    }
    longest = std::max(longest, record.length);

    if (!inside_period(record_date_key(buffer), request.lower_key, request.upper_key)) continue;
    ++window;
    if (others && window > static_cast<std::int64_t>(UINT32_MAX)) {
      others = false;
      give_up(given_up::too_many_records);
    }
    const name_words_t compared = comparison_name(buffer, request.id_kind, request.name_words);
    if (others && !dropped_by_project_rule(request.id_kind, window, compared)) {
      if (const std::int32_t slot = slots_->find(compared.data()); slot >= 0) {
        const bool full_kind = buffer.integer(f_record_kind) == full_record_kind;
        matching_record r{};
        r.frame_position = position;
        r.window_count = static_cast<std::uint32_t>(window);
        if (full_kind)
          r.bytes = record.bytes;  // reaches the full layout (see above)
        else
          r.sp_cpu_seconds = buffer.real(f_sp_cpu_seconds);
        try {
          for (std::uint32_t m : slots_->members(slot))
            if (m != 0) hand_on(m, r, record.stable);
        } catch (const std::bad_alloc &) {
          others = false;
        }
        // A lane that failed has given the works up.
        if (lane_group_.failed()) others = false;
        if (!others) give_up(given_up::no_memory);
      }
    }

    // The first identifier's records, as its own pass takes them. Its lines may wait
    // on the output while others cut the file short: a full record goes on
    // from a copy.
    first.take_if_matching(channel, record, window, compared, true);
  }
  // Where the file ended: records read before it was cut short that lie past
  // its new end are not the works' (their passes would start after the cut).
  std::int64_t end = no_end;
  if (!channel.tell(end)) end = no_end;
  collected_ = stop_lanes(others, end) && others;
  if (others && !collected_) give_up(given_up::no_memory);
}

}  // namespace zacc::engine
