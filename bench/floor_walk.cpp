// The floor of reading one account's records: the freshly mapped file's
// frames walked, both markers of each checked, and each record's account
// compared with the one asked for; with threads, over the byte ranges the
// tools cut (a few a thread, starting at frames), checked to meet, each
// range's pages let go of by its thread once walked.
//
//   floor_walk FILE ACCOUNT [THREADS]
//
// Prints the records walked and those of the account. A short record's
// account is what the record buffer reads for it: the full layout's field
// where the short record covers it, the account of the record before
// where it does not (never at a range's start, which is a full record).
#include <cinttypes>
#include <cstdint>
#include <cstring>

#include "floor_file.h"
#include "zacc/format/text_words.h"

namespace {

using namespace zacc::format;
using zacc::accounting::frame_range;
using zacc::accounting::walk_frames;

constexpr field account = full_layout[f_account_no];

struct range_count {
  std::int64_t records = 0, matched = 0;
};

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) floor_bench::fail("usage: floor_walk FILE ACCOUNT [THREADS]");
  const int threads = floor_bench::threads_argument(argc, argv, 3);
  unsigned char wanted[account.size];
  encode_text(argv[2], wanted);

  const floor_bench::mapped_file file(argv[1]);
  const auto data = file.bytes();
  const auto ranges = floor_bench::cut_ranges(data, threads);
  // Each range counts in its own variables and stores them once at its
  // end: counts written record by record into one array would have the
  // threads fight over its cache lines.
  std::vector<range_count> counts(ranges.size());
  floor_bench::walk_each_range(ranges, threads, [&](std::size_t k, frame_range r) {
    range_count c;
    bool in_account = false;
    std::vector<unsigned char> gathered;
    const auto reach =
        walk_frames(data, r, gathered, [&](const unsigned char *p, std::size_t n, bool) {
          ++c.records;
          if (n >= account.offset + account.size)
            in_account = std::memcmp(p + account.offset, wanted, account.size) == 0;
          c.matched += in_account;
        });
    counts[k] = c;
    floor_bench::drop_pages(data, r);
    return reach;
  });
  range_count total;
  for (const range_count &c : counts) {
    total.records += c.records;
    total.matched += c.matched;
  }
  std::printf("%" PRId64 " records, %" PRId64 " of %s\n", total.records, total.matched, argv[2]);
  return 0;
}
