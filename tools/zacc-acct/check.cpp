// check: whether an accounting file's framing is sound, with counts of the
// kinds of records in it.
#include <cstdio>
#include <new>

#include "commands.h"
#include "common/input/unit_problems.h"
#include "common/record_decode.h"
#include "streams.h"
#include "tool_error.h"
#include "whole_input.h"
#include "zacc/format/run_class.h"

namespace zacc::acct {

using namespace format;

namespace {

// Each record adds to records and to exactly one of full, short_records and truncated, so those
// three sum to records. longer is a part of full, while unclassified can overlap both full and
// truncated.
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
    // Only records of kind 1 get this far. One of 1464 bytes is truncated, one of 1472 is full,
    // and one of 1480 is both full and longer.
    if (r.size() < full_record_size) {
      ++truncated;
    } else {
      ++full;
      if (r.size() > full_record_size) ++longer;
    }
    // load_integer does not check bounds, so a truncated record that ends before run_type_code is
    // left out of this count.
    if (tools::holds(r, full_layout[f_run_type_code]) &&
        // A full record of no run class is listed by the reports as possible
        // garbage.
        classify_run(tools::load_integer(r, full_layout[f_run_type_code]),
                     tools::load_integer(r, full_layout[f_edit_flag])) == 0) {
      ++unclassified;
    }
  }
};

// Every damaged range of each regular file that can be read again (a pipe
// cannot, and a compressed file's content is not held), as salvage drops
// them.
void list_damage(const std::vector<std::string> &paths) {
  for (const std::string &path : paths) {
    if (!can_read_again(path)) continue;
    std::vector<unsigned char> bytes;
    try {
      bytes = read_whole_input(path, default_whole_input_limit);
    } catch (const tool_error &e) {
      std::printf("damaged: not listed: %s\n", e.what());
      continue;
    } catch (const std::bad_alloc &) {
      std::printf("damaged: not listed: %s: out of memory\n", path.c_str());
      continue;
    }
    salvage_walk walk({bytes.data(), bytes.size()});
    for (;;) {
      const frame f = walk.next();
      if (walk.dropped())
        std::printf("damaged: %s: %s\n", path.c_str(), range_text(*walk.dropped()).c_str());
      if (f.outcome != frame_outcome::record) break;
    }
  }
}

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
  // Framing damage, not a limit of the input layer's.
  if (tools::input_end_of(source.unit()).end == tools::input_end::kind::damaged &&
      tools::input_stopped(source.unit()).empty())
    list_damage(paths);
  std::fflush(stdout);
  source.finish();
  return 0;
}

}  // namespace zacc::acct
