// salvage: a clean accounting file of every record that can be recovered
// from a damaged one, and the byte ranges that could not.
#include <cstdio>
#include <string>

#include "commands.h"
#include "common/framing_writer.h"
#include "common/input_kind.h"
#include "streams.h"
#include "tool_error.h"
#include "whole_input.h"
#include "zacc/format/resync.h"

namespace zacc::acct {

using namespace format;

int run_salvage(const std::string &input, const std::string &output, std::uint64_t limit) {
  const std::string name = tools::input_name(input);
  const std::vector<unsigned char> bytes = read_whole_input(input, limit);
  output_file out(output);
  tools::framing_writer writer(out.get());
  salvage_walk walk({bytes.data(), bytes.size()});
  std::uint64_t records = 0, ranges = 0, dropped = 0;
  for (;;) {
    const frame f = walk.next();
    if (walk.dropped()) {
      ++ranges;
      dropped += walk.dropped()->bytes();
      std::fprintf(stderr, "zacc-acct: %s: dropped %s\n", name.c_str(),
                   range_text(*walk.dropped()).c_str());
    }
    if (f.outcome != frame_outcome::record) break;
    // The frame as it stands: a record split into subrecords stays split.
    if (!writer.write_raw({bytes.data() + walk.record_offset(), f.next - walk.record_offset()}))
      out.check();
    ++records;
  }
  out.commit();
  if (walk.incomplete())
    std::fprintf(stderr,
                 "zacc-acct: %s: incomplete last record at byte offset %zu (a run still being "
                 "written); left out\n",
                 name.c_str(), *walk.incomplete());
  if (ranges == 0) return static_cast<int>(exit_ok);
  std::fprintf(stderr, "zacc-acct: %s: %llu records recovered; %llu bytes dropped in %llu ranges\n",
               name.c_str(), static_cast<unsigned long long>(records),
               static_cast<unsigned long long>(dropped), static_cast<unsigned long long>(ranges));
  return static_cast<int>(exit_input);
}

}  // namespace zacc::acct
