// generate: a synthetic accounting file.
#include "commands.h"
#include "common/framing_writer.h"
#include "streams.h"
#include "synthetic.h"

namespace zacc::acct {

int run_generate(const generate_options &o) {
  synthetic_settings s;
  s.records = o.records;
  s.ids = o.ids;
  s.seed = o.seed;
  s.from_days = o.from_days;
  s.to_days = o.to_days;
  s.by = o.by;
  s.site = o.site;
  synthetic_records records(s);
  output_file out(o.output);
  tools::framing_writer writer(out.get());
  for (std::uint64_t i = 0; i < o.records; ++i) {
    if (!writer.write(records.next().bytes())) out.check();
  }
  out.commit();
  return 0;
}

}  // namespace zacc::acct
