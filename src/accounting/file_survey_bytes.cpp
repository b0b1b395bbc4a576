// The survey over a file's bytes in place, in ranges walked at once.
#include <algorithm>
#include <atomic>
#include <span>
#include <vector>

#include "accounting/file_survey_state.h"
#include "zacc/format/framing.h"
#include "zacc/threads/thread_group.h"

namespace zacc::accounting {

namespace {

using format::frame;
using format::frame_outcome;

// Ranges per thread, taken in file order; ranges are not made smaller than
// this. One thread walks the file as one range: a file that is not in
// memory is best read as one stream, and its caller then asks for one.
constexpr std::size_t ranges_per_thread = 4;
constexpr std::size_t least_range = std::size_t{4} << 20;
// Frames that must follow one another for a range's first frame to count
// as found, none longer than this: a guess at a marker inside a record then
// looks only nearby.
constexpr int frames_to_agree = 4;
constexpr std::size_t longest_guessed_frame = std::size_t{1} << 16;

constexpr std::size_t none = static_cast<std::size_t>(-1);

// Whether `count` well-formed single-subrecord frames follow one another
// from `at`.
bool frames_from(std::span<const unsigned char> data, std::size_t at, int count) {
  for (int k = 0; k < count && at < data.size(); ++k) {
    if (data.size() - at < 2 * format::marker_size) return false;
    const std::int32_t head = format::load_marker(data.data() + at);
    if (head < 0) return false;
    const auto length = static_cast<std::size_t>(head);
    if (length > longest_guessed_frame) return false;
    if (data.size() - at - 2 * format::marker_size < length) return false;
    if (format::load_marker(data.data() + at + format::marker_size + length) != head) return false;
    at += 2 * format::marker_size + length;
  }
  return true;
}

// The first frame at or after `from` that holds a whole full record (which
// fills every field, so that what follows does not depend on the records
// before it), found by its markers and those of the frames after it; none
// if there is none before `limit`. Runs of zero bytes read as empty frames:
// only a record of the full size counts.
std::size_t resync_point(std::span<const unsigned char> data, std::size_t from, std::size_t limit) {
  for (std::size_t p = from; p < limit; ++p) {
    if (data.size() - p < format::marker_size) return none;
    const auto head = format::load_marker(data.data() + p);
    if (head < static_cast<std::int32_t>(format::full_record_size)) continue;
    if (frames_from(data, p, frames_to_agree)) return p;
  }
  return none;
}

struct range_walk {
  std::size_t from = 0, to = 0;  // from a resync point to the next one (or the end)
  std::size_t reached = 0;
  bool sound = true;
  survey_tally tally;
};

void walk(std::span<const unsigned char> data, const survey_request &request, range_walk &w) {
  // Tallied apart from the walks of the other threads, which lie beside it.
  survey_tally tally;
  record_buffer buffer;
  std::vector<unsigned char> assembled;
  std::size_t at = w.from;
  while (at < w.to) {
    const frame f = format::read_frame(data, at);
    if (f.outcome == frame_outcome::end) break;
    if (f.outcome != frame_outcome::record) {
      w.sound = false;
      break;
    }
    if (!f.split) {
      tally.take(request, buffer,
                 {data.data() + f.payload, static_cast<std::int64_t>(f.length), true});
    } else {
      assembled.resize(f.length);
      format::gather_frame(data.data(), at, assembled.data());
      tally.take(request, buffer, {assembled.data(), static_cast<std::int64_t>(f.length), false});
    }
    at = f.next;
  }
  w.reached = at;
  w.tally = std::move(tally);
}

}  // namespace

std::optional<survey_result> survey_file_bytes(const survey_request &request,
                                               const unsigned char *file, std::size_t size,
                                               int threads) {
  const std::span<const unsigned char> data(file, size);
  const std::size_t wanted =
      threads <= 1 ? 1 : static_cast<std::size_t>(threads) * ranges_per_thread;
  const std::size_t count = std::clamp<std::size_t>(size / least_range, 1, wanted);
  std::vector<std::size_t> starts{0};
  for (std::size_t k = 1; k < count; ++k) {
    const std::size_t p = resync_point(data, size / count * k, size / count * (k + 1));
    if (p != none && p > starts.back()) starts.push_back(p);
  }
  std::vector<range_walk> walks(starts.size());
  for (std::size_t k = 0; k < starts.size(); ++k) {
    walks[k].from = starts[k];
    walks[k].to = k + 1 < starts.size() ? starts[k + 1] : size;
  }

  // The ranges are taken in turn by the calling thread and its helpers; a
  // failure in one (no memory) stops the rest and is the survey's.
  threads::thread_group group;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t k; !group.stop_requested() && (k = next.fetch_add(1)) < walks.size();)
      walk(data, request, walks[k]);
  };
  const std::size_t helpers =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), walks.size()) - 1;
  // A helper that cannot be started leaves its ranges to the others.
  std::size_t started = 0;
  while (started < helpers && group.start(work)) ++started;
  group.run_here(work);
  group.rethrow_failure();

  survey_tally total;
  for (const range_walk &w : walks) {
    // A range must start where the one before it ended: else the markers
    // that seemed to start it lie inside a record.
    if (!w.sound || w.reached != w.to) return std::nullopt;
    total.merge(w.tally);
  }
  survey_result result = total.result(request);
  result.threads_not_started = helpers - started;
  return result;
}

}  // namespace zacc::accounting
