// The floor of reading one account's records: the freshly mapped file's
// frames walked, both markers of each checked, and each record's account
// compared with the one asked for; with threads, over byte ranges that
// start at frames (four ranges a thread), checked to meet.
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

constexpr field account = full_layout[f_account_no];

struct range_count {
  std::int64_t records = 0, matched = 0;
  std::size_t reached = 0;
};

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) floor_bench::fail("usage: floor_walk FILE ACCOUNT [THREADS]");
  const int threads = floor_bench::threads_argument(argc, argv, 3);
  unsigned char wanted[account.size];
  encode_text(argv[2], wanted);

  const floor_bench::mapped_file file(argv[1]);
  const auto data = file.bytes();
  const auto ranges =
      floor_bench::cut_ranges(data, threads == 1 ? 1 : static_cast<std::size_t>(threads) * 4);
  std::vector<range_count> counts(ranges.size());
  floor_bench::on_threads(ranges.size(), threads, [&](std::size_t k) {
    range_count c;
    bool in_account = false;
    c.reached =
        floor_bench::walk_range(data, ranges[k], [&](const unsigned char *p, std::size_t n) {
          ++c.records;
          if (n >= account.offset + account.size)
            in_account = std::memcmp(p + account.offset, wanted, account.size) == 0;
          c.matched += in_account;
        });
    counts[k] = c;
  });
  range_count total;
  for (std::size_t k = 0; k < ranges.size(); ++k) {
    if (counts[k].reached != ranges[k].to)
      floor_bench::fail("a frame is damaged or ranges do not meet");
    total.records += counts[k].records;
    total.matched += counts[k].matched;
  }
  std::printf("%" PRId64 " records, %" PRId64 " of %s\n", total.records, total.matched, argv[2]);
  return 0;
}
