// The survey over a file's bytes in place, in ranges walked at once.
#include <span>
#include <vector>

#include "accounting/file_survey_state.h"
#include "zacc/accounting/frame_ranges.h"

namespace zacc::accounting {

std::optional<survey_result> survey_file_bytes(const survey_request &request,
                                               const unsigned char *file, std::size_t size,
                                               int threads) {
  const std::span<const unsigned char> data(file, size);
  const std::vector<frame_range> ranges = find_frame_ranges(data, frame_range_count(size, threads));

  // Each range is tallied apart from the others, which lie beside it; a
  // failure in one (no memory) stops the rest and is the survey's.
  std::vector<survey_tally> tallies(ranges.size());
  const ranges_walked walked =
      walk_frame_ranges(ranges, threads, [&](std::size_t k, frame_range range) {
        survey_tally tally;
        record_buffer buffer;
        std::vector<unsigned char> gathered;
        const range_reach reach = walk_frames(
            data, range, gathered,
            [&](const unsigned char *bytes, std::size_t length, bool in_place) {
              tally.take(request, buffer, {bytes, static_cast<std::int64_t>(length), in_place});
            });
        tallies[k] = std::move(tally);
        return reach;
      });
  if (!walked.met) return std::nullopt;

  survey_tally total;
  for (const survey_tally &t : tallies) total.merge(t);
  survey_result result = total.result(request);
  result.threads_not_started = walked.threads_not_started;
  return result;
}

}  // namespace zacc::accounting
