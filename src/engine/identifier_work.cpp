#include "engine/identifier_work.h"

#include <cstring>

namespace zacc::engine {

identifier_work::identifier_work(std::int64_t position, const std::array<std::int64_t, 8> &name,
                                 const accounting::scan_request &request, std::int64_t name_words,
                                 const reports::report_units &units,
                                 const reports::header_values &header,
                                 accounting::record_buffer &buffer, spill_file &spill,
                                 std::size_t spool_bound, const reports::report_output &host,
                                 char carriage_control, bool keep_records,
                                 std::unique_ptr<identifier_figures_sink> pass_figures)
    : position_(position),
      name_words_(name_words),
      name_(name),
      lines_(spill, spool_bound, host, carriage_control),
      ctx_(lines_, units, header),
      pass_figures_(std::move(pass_figures)),
      pass_(buffer, request, ctx_, pass_figures_.get()),
      keep_records_(keep_records) {}

void identifier_work::begin() {
  pass_.begin(position_, name_, name_words_);
  lines_.note_progress(0);
}

void identifier_work::take(const matching_record &r) {
  if (++visited_ % accounting::pass_meter::interval == 0) lines_.note_progress(visited_);
  if (keep_records_) keep(r);
  pass_.scan().take_handed_on(r.bytes, r.sp_cpu_seconds, r.window_count);
}

void identifier_work::keep(const matching_record &r) {
  kept_record k{r.bytes, r.sp_cpu_seconds, r.window_count};
  // Each copy has its own heap block, so the pointers in kept_ stay valid when copies_ grows.
  if (r.bytes != nullptr && r.borrowed) {
    copies_.push_back(std::make_unique<unsigned char[]>(accounting::full_record_size));
    std::memcpy(copies_.back().get(), r.bytes, accounting::full_record_size);
    k.bytes = copies_.back().get();
  }
  kept_.push_back(k);
}

void identifier_work::end() {
  lines_.note_progress(visited_);
  pass_.end();
}

}  // namespace zacc::engine
