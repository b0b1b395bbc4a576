// An accounting file held in memory, cut into ranges that threads walk at
// once. Every range but the first starts at a frame found by its markers
// (and those of the frames after it) that holds a whole full record: such a
// record fills every field, so that what follows it does not depend on the
// records before. The markers can be a guess (bytes inside a record that
// look like frames), so a walk over ranges counts only when each range
// starts where the walk of the range before it ended; its results, kept
// per range, are then joined in range order.
#ifndef ZACC_ACCOUNTING_FRAME_RANGES_H
#define ZACC_ACCOUNTING_FRAME_RANGES_H

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zacc/format/framing.h"
#include "zacc/threads/thread_group.h"

namespace zacc::accounting {

// Bytes [from, to) of the span.
struct frame_range {
  std::size_t from = 0;
  std::size_t to = 0;
};

// How many ranges to cut `size` bytes into for `threads` threads: a few per
// thread, none smaller than a few megabytes, and one for one thread (a file
// that is not in memory is best read as one stream).
std::size_t frame_range_count(std::size_t size, int threads);

// Cuts `data` into at most `count` ranges that cover it in order: the
// first from 0, the others each from the first frame holding a whole full
// record found in its share of the span. A share in which none is found
// joins the range before it, so there may be fewer; never none.
std::vector<frame_range> find_frame_ranges(std::span<const unsigned char> data, std::size_t count);

// Where the walk of a range stopped: at its end, or at a frame that is not
// a sound record (damage, a record being written), which makes it unsound.
struct range_reach {
  std::size_t reached = 0;
  bool sound = true;
};

// Walks the frames of `range` in order, handing each record to
// `take(bytes, length, in_place)`: in place in `data` when it is one
// subrecord (`in_place` true: the bytes stay valid with the span), else
// gathered into `gathered` (valid until the next record). Stops at the
// range's end or at the first frame that is not a record.
template <class Take>
range_reach walk_frames(std::span<const unsigned char> data, frame_range range,
                        std::vector<unsigned char> &gathered, Take &&take) {
  range_reach r;
  std::size_t at = range.from;
  while (at < range.to) {
    const format::frame f = format::read_frame(data, at);
    if (f.outcome == format::frame_outcome::end) break;
    if (f.outcome != format::frame_outcome::record) {
      r.sound = false;
      break;
    }
    if (!f.split) [[likely]] {
      take(data.data() + f.payload, f.length, true);
    } else {
      gathered.resize(f.length);
      format::gather_frame(data.data(), at, gathered.data());
      take(gathered.data(), f.length, false);
    }
    at = f.next;
  }
  r.reached = at;
  return r;
}

struct ranges_walked {
  // Every range sound, and ending where the next one starts (the last: at
  // the end of the span).
  bool met = false;
  // Threads asked for that could not be started: their ranges were walked
  // by the others.
  std::size_t threads_not_started = 0;
};

// Runs `walk(k, ranges[k])`, which answers a range_reach, once for each
// range, on up to `threads` threads (the calling one among them), the
// ranges taken in order. What each walk gathers it keeps under its index;
// the caller joins those in range order when the answer is met. A walk's
// failure stops those not begun and is rethrown here after every thread
// ended.
template <class Walk>
ranges_walked walk_frame_ranges(const std::vector<frame_range> &ranges, int threads, Walk &&walk) {
  std::vector<range_reach> reaches(ranges.size());
  threads::thread_group group;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t k; !group.stop_requested() && (k = next.fetch_add(1)) < ranges.size();)
      reaches[k] = walk(k, ranges[k]);
  };
  const std::size_t helpers = std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)),
                                                    std::max<std::size_t>(ranges.size(), 1)) -
                              1;
  // A helper that cannot be started leaves its ranges to the others.
  std::size_t started = 0;
  while (started < helpers && group.start(work)) ++started;
  group.run_here(work);
  group.rethrow_failure();

  ranges_walked result;
  result.threads_not_started = helpers - started;
  result.met = true;
  for (std::size_t k = 0; k < ranges.size(); ++k)
    if (!reaches[k].sound || reaches[k].reached != ranges[k].to) result.met = false;
  return result;
}

}  // namespace zacc::accounting

#endif
