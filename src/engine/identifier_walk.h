// One identifier's pass over an accounting file held in memory, walked in
// place in byte ranges on threads (zacc/accounting/frame_ranges.h): the
// ranges find the frames and the identifier's records, each with a record
// buffer of its own; the calling thread hands those records to the pass in
// file order, range after range as the ranges are walked, as the sequential
// pass over the whole file would take them, and reads no other record.
//
// Every range but the first starts at a record that fills the whole full
// layout, so that a range's buffer holds, record for record, what the
// sequential pass's buffer holds. The first range's buffer starts as the
// call's stands (an earlier pass left its last record there). A range's
// buffer takes the steps the pass takes on the call's buffer for each of the
// identifier's records (a short record read again as short, the VFRU used
// taken as zero after an abnormal end), so that the records after them see
// what they would. What crosses the ranges' edges is carried where they
// meet: the count of records (for the meter) and of records of the period
// (the record numbers), the host word of the last full read, and the buffer
// as the last record left it.
//
// A range stands for the sequential pass only when it is sound and meets
// the next; a frame that is no sound record (damage, a record being
// written) leaves the file to be read record by record from that range on
// (walk_and_hand_on; from the start after find), as does the project-ID
// rule for the period's first record when that record lies past the first
// range (whether it is the first is only known once the ranges before it
// are counted).
#ifndef ZACC_ENGINE_IDENTIFIER_WALK_H
#define ZACC_ENGINE_IDENTIFIER_WALK_H

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "accounting/accounting_channel.h"
#include "accounting/pass_meter.h"
#include "accounting/record_buffer.h"
#include "accounting/record_match.h"
#include "accounting/scan.h"
#include "engine/identifier_slots.h"
#include "engine/identifier_work.h"
#include "engine/slower_ways.h"
#include "zacc/accounting/frame_ranges.h"

namespace zacc::engine {

struct walk_setup {
  int threads = 1;         // the calling thread and up to threads - 1 more
  std::size_t ranges = 0;  // 0: by the threads and the file's size
};

// The one pass's other identifiers, whose records the ranges route to their
// works' lanes as they find them (see one_pass.h).
struct walk_routing {
  const identifier_slots *slots = nullptr;
  std::size_t lanes = 1;
  // Work m - 1's lane is m % lanes, its index there index_in_lane[m - 1].
  const std::vector<std::uint32_t> *index_in_lane = nullptr;
  // Where the fields a short record is judged on end.
  std::size_t judged_end = 0;
};

// A record routed to a work of a lane; its number among the records of the
// period counted within its range.
struct routed_record {
  matching_record record;
  std::uint32_t work;  // index in the lane
};

// Hears how far the file's bytes are known to be still there.
class range_progress {
 public:
  // Ranges 0 to `ranges` - 1.
  virtual void checked(std::size_t ranges) = 0;

 protected:
  ~range_progress() = default;
};

class identifier_walk {
 public:
  // `name`: 8 text words, compared on the request's name words. With
  // `routing`, the one pass's other identifiers' records are routed too.
  identifier_walk(const accounting::scan_request &request, const std::array<std::int64_t, 8> &name,
                  const walk_routing *routing = nullptr);
  identifier_walk(const identifier_walk &) = delete;
  identifier_walk &operator=(const identifier_walk &) = delete;

  // Finds the identifier's records in `file`, the first range starting from
  // `buffer` as it stands; false when the walk cannot stand for the
  // sequential pass (see above), or, routing, for the one pass (a record
  // whose fields are not its own, as one_pass.h says). Tells `slower` of
  // threads that could not be started. Throws std::bad_alloc.
  bool find(std::span<const unsigned char> file, const accounting::record_buffer &buffer,
            const walk_setup &setup, slower_ways *slower);

  // Hands the records found to `scan`, whose buffer is `buffer`, in file
  // order, counting every record of the file on `meter` as it comes; leaves
  // `buffer` and `host_word` (if not null) as the whole file's pass would
  // and `channel` at the file's end. Before each record whose bytes it
  // touches in the file, `channel` is sent to it, which looks at the file's
  // size as a read does: a file cut short since is read on from there
  // through the channel, which reports the cut, and the answer is false.
  // With `progress`, the channel is also sent to each range's end once its
  // records are taken, and `progress` hears of each range whose bytes were
  // then all still there.
  bool hand_on(accounting::identifier_scan &scan, accounting::record_buffer &buffer,
               std::int64_t *host_word, accounting::accounting_channel &channel,
               accounting::pass_meter &meter, range_progress *progress = nullptr);

  // find and hand_on at once, for a pass without routing: the calling
  // thread hands each range's records on as soon as it and every range
  // before it are walked and stand for the sequential pass, while the
  // other threads walk the ranges after it. Where a range does not stand
  // once records were handed on (damage, a range that does not meet the
  // next, the project-ID rule, a walk out of memory), the rest of the file
  // is read through `channel` from where the ranges before it end, the
  // buffer, host word, counts and meter as they left them: what the
  // sequential pass does from there. False, with nothing taken, when the
  // first range does not stand. Tells `slower` of threads that could not
  // be started.
  bool walk_and_hand_on(std::span<const unsigned char> file, const walk_setup &setup,
                        slower_ways *slower, accounting::identifier_scan &scan,
                        accounting::record_buffer &buffer, std::int64_t *host_word,
                        accounting::accounting_channel &channel, accounting::pass_meter &meter);

  // Routing: the records of lane `lane` that range `range` found, and the
  // records of the period in the ranges before it.
  std::size_t range_count() const { return ranges_.size(); }
  std::span<const routed_record> routed(std::size_t range, std::size_t lane) const {
    return ranges_[range].lanes[lane];
  }
  std::int64_t windows_before(std::size_t range) const { return ranges_[range].windows_before; }

 private:
  // One of the identifier's records as a range found it.
  struct found_record {
    const unsigned char *bytes;  // the full layout, null for a short record
    double sp_cpu_seconds;       // as the full layout reads it
    std::int64_t frame;          // where its frame starts, when its bytes are in the file; else -1
    std::uint64_t record;        // its number among the range's records, from 1
    std::int64_t window;         // its number among the range's records of the period, from 1
  };
  struct range_state {
    accounting::record_buffer buffer;
    std::vector<found_record> found;
    // Full layouts of records whose bytes are not the file's (split, or
    // shorter than the layout), as the buffer held them; never moved.
    std::deque<std::array<unsigned char, accounting::full_record_size>> copies;
    std::uint64_t records = 0;
    std::int64_t windows = 0;
    // Its first record of the period is the identifier's and would be
    // dropped by the project-ID rule as the file's first.
    bool first_window_ruled = false;
    bool has_host_word = false;
    std::int64_t host_word = 0;
    // The last record in place that holds the host word, while the range
    // is walked.
    const unsigned char *host_word_at = nullptr;
    // Routing: the records found for each lane; the longest record so far
    // (only the first range's records can be shorter than the layout
    // before a full one); a record whose fields are not its own.
    std::vector<std::vector<routed_record>> lanes;
    std::int64_t longest = 0;
    bool fields_not_own = false;
    std::int64_t windows_before = 0;
    std::size_t to = 0;  // where the range ends in the file
  };
  // Cuts the file into ranges, the first to start from `buffer`.
  std::vector<accounting::frame_range> cut_ranges(std::span<const unsigned char> file,
                                                  const accounting::record_buffer &buffer,
                                                  int threads, std::size_t ranges);
  // Walks range `k`.
  accounting::range_reach walk_range(std::span<const unsigned char> file, std::size_t k,
                                     const accounting::frame_range &range);
  // How far the records handed on have come.
  struct handed {
    std::uint64_t counted = 0;  // records told to the meter
    std::uint64_t records_before = 0;
    std::int64_t windows_before = 0;
  };
  // Hands range `k`'s records on; false when the file was cut short since
  // (the channel then stands at the record it could not be sent to).
  bool hand_on_range(std::size_t k, accounting::identifier_scan &scan,
                     accounting::accounting_channel &channel, accounting::pass_meter &meter,
                     handed &h);
  // What is left of a file cut short, read through the channel and counted.
  static bool read_cut(accounting::record_buffer &buffer, accounting::accounting_channel &channel,
                       accounting::pass_meter &meter);
  // The buffer and the host word as the records of ranges 0 to `count` - 1
  // left them.
  void leave_as_ranges_did(std::size_t count, accounting::record_buffer &buffer,
                           std::int64_t *host_word, std::int64_t host_word_before) const;

  // The next record of range `r` (`first`: the file's first range), at
  // `bytes` in `file` when `in_place`.
  void take(std::span<const unsigned char> file, const unsigned char *bytes, std::size_t length,
            bool in_place, bool first, range_state &r) const;
  // Routes a record of the period to the works of the identifiers it is for.
  void route(const unsigned char *bytes, bool in_place, const accounting::name_words_t &compared,
             range_state &r) const;

  const accounting::scan_request &request_;
  std::array<std::int64_t, 8> name_;
  const walk_routing *routing_;
  // The identifier's full record in hand, copied: its lines may wait on the
  // output while others cut the file short.
  std::array<unsigned char, accounting::full_record_size> in_hand_{};
  std::size_t file_size_ = 0;
  std::vector<range_state> ranges_;
};

}  // namespace zacc::engine

#endif
