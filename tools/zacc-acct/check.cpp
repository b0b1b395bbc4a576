// check: whether an accounting file's framing is sound, with counts of the
// kinds of records in it.
#include <cstdio>

#include "commands.h"
#include "common/record_decode.h"
#include "streams.h"
#include "zacc/format/run_class.h"

namespace zacc::acct {

using namespace format;

namespace {

struct record_counts {
  std::uint64_t records = 0;
  std::uint64_t full = 0;
  std::uint64_t short_records = 0;
  std::uint64_t truncated = 0;
  std::uint64_t longer = 0;
  std::uint64_t unclassified = 0;

  void add(std::span<const unsigned char> r) {
    ++records;
    if (tools::layout_of(r) == tools::layout_kind::short_layout) {
      ++short_records;
      return;
    }
    if (r.size() < full_record_size) {
      ++truncated;
    } else {
      ++full;
      if (r.size() > full_record_size) ++longer;
    }
    if (tools::holds(r, full_layout[f_run_type_code]) &&
        // A full record of no run class is listed by the reports as possible
        // garbage.
        classify_run(tools::load_integer(r, full_layout[f_run_type_code]),
                     tools::load_integer(r, full_layout[f_edit_flag])) == 0) {
      ++unclassified;
    }
  }
};

}  // namespace

int run_check(const std::vector<std::string> &paths) {
  record_source source(paths);
  record_counts counts;
  while (source.next()) counts.add(source.record());
  const std::string damage = source.damage();
  std::printf(
      "records: %llu\nfull: %llu\nshort: %llu\ntruncated: %llu\nlonger: %llu\n"
      "unclassified: %llu\nbytes: %llu\nframes: %s\n",
      static_cast<unsigned long long>(counts.records), static_cast<unsigned long long>(counts.full),
      static_cast<unsigned long long>(counts.short_records),
      static_cast<unsigned long long>(counts.truncated),
      static_cast<unsigned long long>(counts.longer),
      static_cast<unsigned long long>(counts.unclassified),
      static_cast<unsigned long long>(source.bytes_read()),
      !damage.empty()                ? damage.c_str()
      : !source.incomplete().empty() ? source.incomplete().c_str()
                                     : "sound");
  std::fflush(stdout);
  source.finish();
  return 0;
}

}  // namespace zacc::acct
