// The pass over the accounting file for one identifier: picks out its
// records in the report period, tells full from short records, counts them,
// and tells a run sink about each of them (see run_events.h).
#ifndef ZACC_ACCOUNTING_SCAN_H
#define ZACC_ACCOUNTING_SCAN_H

#include <cstdint>

#include "accounting/accounting_channel.h"
#include "accounting/pass_meter.h"
#include "accounting/record_buffer.h"
#include "accounting/record_match.h"
#include "accounting/run_events.h"

namespace zacc::accounting {

// What the call asks of every identifier's pass.
struct scan_request {
  std::int64_t id_kind = 0;
  std::int64_t name_words = 0;
  std::int64_t lower_key = 0;
  std::int64_t upper_key = 0;
  // Whether the run events carry the problem characteristics (a copy of
  // 320 bytes a run): null in them otherwise.
  bool characteristics = true;
};

// The steps of one identifier's pass, from the match on. The sequential
// scan drives them record by record; the batch engine drives them from the
// records it collected. Either way the sink hears begin, then the records,
// then end.
class identifier_scan {
 public:
  identifier_scan(record_buffer &buffer, const scan_request &request, run_sink &sink)
      : buffer_(buffer), request_(request), sink_(sink) {}

  void begin(const identifier_event &id);
  // Reads the whole file from where it stands to its end, counting every
  // record on the meter (once, also a record read again after a step back).
  // `windows_before`: the records of the period before where it stands.
  void scan(accounting_channel &channel, pass_meter &meter, std::int64_t windows_before = 0);
  // The record `record` just read from `channel` into the buffer, the
  // `window_count`th of the period, by its name as compared: taken when it
  // is the identifier's, a short one read again as short. `copy_full`: a
  // full record goes on from a copy of its bytes (the channel's may not
  // outlive the writing of its lines).
  void take_if_matching(accounting_channel &channel, record_view &record, std::int64_t window_count,
                        const name_words_t &compared, bool copy_full);

  // A matching record that a pass over the file handed on, the
  // `window_count`th of the period: a full one by its bytes (the whole full
  // layout), a short one (null bytes) by the SP CPU seconds the full layout
  // read from it.
  void take_handed_on(const unsigned char *full_bytes, double sp_cpu_seconds,
                      std::int64_t window_count);

  // A matching record, the `window_count`th of the period, with the SP CPU
  // seconds the full layout reads from it; take_short or take_full follows.
  void count_matching(std::int64_t window_count, double sp_cpu_seconds);
  void take_short();
  // The record is in the buffer.
  void take_full();

  // The counts of the pass so far.
  const match_counts &counts() const { return counts_; }
  // The counts of the pass, also told to the sink.
  const match_counts &end();

 private:
  record_buffer &buffer_;
  const scan_request &request_;
  run_sink &sink_;
  identifier_event id_;
  match_counts counts_;
  std::int64_t window_count_ = 0;  // of the record in hand
};

}  // namespace zacc::accounting

#endif
