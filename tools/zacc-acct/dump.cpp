// dump: every record of an accounting file as JSON lines or CSV.
#include <cstdio>

#include "commands.h"
#include "record_csv.h"
#include "record_json.h"
#include "streams.h"

namespace zacc::acct {

int run_dump(const std::vector<std::string> &paths, dump_format format) {
  record_source source(paths);
  output_file out("-");
  std::string line;
  line.reserve(1 << 16);
  const tools::csv_style style = format == dump_format::csv_for_spreadsheets
                                     ? tools::csv_style::for_spreadsheets
                                     : tools::csv_style::data;
  if (format != dump_format::jsonl) {
    append_csv_header(line);
    line += '\n';
  }
  for (std::uint64_t index = 0; source.next(); ++index) {
    if (format == dump_format::jsonl) {
      append_record_json(line, index, source.record_offset(), source.record());
    } else {
      append_record_csv(line, index, source.record_offset(), source.record(), style);
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), out.get());
    line.clear();
    out.check();
  }
  std::fwrite(line.data(), 1, line.size(), out.get());  // the header of an empty file
  out.commit();
  source.finish();
  return 0;
}

}  // namespace zacc::acct
