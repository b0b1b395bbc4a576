// One list position's share of the one-pass engine: its identifier's pass
// (identifier_pass.h), its report lines kept in a spool until they are
// written out in list order. Its records reach it in file order, each as its
// lane's record buffer holds it.
#ifndef ZACC_ENGINE_IDENTIFIER_WORK_H
#define ZACC_ENGINE_IDENTIFIER_WORK_H

#include <cstdint>
#include <memory>
#include <vector>

#include "accounting/record_buffer.h"
#include "accounting/scan.h"
#include "engine/call_state.h"
#include "engine/driver.h"
#include "engine/identifier_pass.h"
#include "engine/spool.h"
#include "reports/report_context.h"

namespace zacc::engine {

// A matching record as the pass hands it on: a full record by its bytes
// (the full layout; the pass takes only full records that reach it), a
// short one by the SP CPU seconds the full layout reads from it.
struct matching_record {
  const unsigned char *bytes;   // null for a short record
  double sp_cpu_seconds;        // short records
  std::int64_t frame_position;  // where the record's frame starts in the file
  std::uint32_t window_count;   // the record's number among the records of the period
  bool borrowed;                // the bytes are valid only while the record is taken
};

// A record taken, kept for the figures beside the reports, which hear the
// identifier's pass again after its lines: as a matching_record, the bytes
// of a borrowed one copied.
struct kept_record {
  const unsigned char *bytes;  // null for a short record
  double sp_cpu_seconds;
  std::uint32_t window_count;
};

class identifier_work {
 public:
  // `name`: 8 text words. `buffer` is the lane's, shared by its works.
  identifier_work(std::int64_t position, const std::array<std::int64_t, 8> &name,
                  const accounting::scan_request &request, std::int64_t name_words,
                  const reports::report_units &units, const reports::header_values &header,
                  accounting::record_buffer &buffer, spill_file &spill, std::size_t spool_bound,
                  const reports::report_output &host, char carriage_control, bool keep_records,
                  std::unique_ptr<identifier_figures_sink> pass_figures = nullptr);
  identifier_work(const identifier_work &) = delete;
  identifier_work &operator=(const identifier_work &) = delete;

  // Its pass's start, as a pass of its own begins.
  void begin();
  void take(const matching_record &record);
  // Asks for what taking a record touches to be brought into the cache: with
  // many identifiers, each record's work is far from the last one's.
  void prefetch() const {
#if defined(__GNUC__)
    constexpr std::size_t cache_line = 64;
    const auto *at = reinterpret_cast<const char *>(this);
    for (std::size_t k = 0; k < sizeof *this; k += cache_line) __builtin_prefetch(at + k, 1);
    lines_.prefetch_end();
#endif
  }
  // Its pass's end and its sections of the per-identifier report.
  void end();

  const identifier_state &state() const { return pass_.state(); }
  // The records taken, when the work keeps them.
  const std::vector<kept_record> &kept() const { return kept_; }
  // The figures' sink of its own that heard its pass, if it was given one.
  identifier_figures_sink *pass_figures() const { return pass_figures_.get(); }
  std::int64_t position() const { return position_; }
  spool &lines() { return lines_; }

 private:
  void keep(const matching_record &r);

  std::int64_t position_;
  std::int64_t name_words_;
  std::array<std::int64_t, 8> name_;
  spool lines_;
  reports::report_context ctx_;
  std::unique_ptr<identifier_figures_sink> pass_figures_;
  identifier_pass pass_;
  std::int64_t visited_ = 0;  // records taken, as the pass's meter counts them
  bool keep_records_;
  std::vector<kept_record> kept_;
  std::vector<std::unique_ptr<unsigned char[]>> copies_;  // of borrowed records' bytes
};

}  // namespace zacc::engine

#endif
