// The host's units as the engine sees them: the accounting file, the report
// output and the progress notes over the record input/output service.
#ifndef ZACC_BOUNDARY_KVDMS_UNITS_H
#define ZACC_BOUNDARY_KVDMS_UNITS_H

#include <cstdint>

#include "accounting/accounting_channel.h"
#include "accounting/pass_meter.h"
#include "engine/driver.h"
#include "reports/report_output.h"

namespace zacc::boundary {

class kvdms_accounting final : public accounting::accounting_channel {
 public:
  explicit kvdms_accounting(std::int32_t unit) : unit_(unit) {}
  void rewind() override;
  bool read(accounting::record_view &record) override;
  void step_back() override;
  bool tell(std::int64_t &position) override;
  bool seek(std::int64_t position) override;
  bool file_bytes(std::span<const unsigned char> &bytes) override;

 private:
  std::int32_t unit_;
};

class kvdms_output final : public reports::report_output {
 public:
  bool write_line(std::int32_t unit, std::string_view line) override;
  bool write_lines(std::int32_t unit, std::string_view text) override;
  char carriage_control() const override;
  void note_overflow(std::int32_t unit, std::int64_t fields) override;
  bool keeps_lines(std::int32_t unit) const override;
  bool offers_places(std::int32_t unit) const override;
  bool take_place(std::int32_t unit, std::intptr_t &file, std::int64_t &offset) override;
  bool placed(std::int32_t unit, std::int64_t length, int error) override;
};

class kvdms_progress final : public accounting::progress_observer {
 public:
  void note(std::int64_t position, std::int64_t count, std::int64_t records) override;
};

// The slower ways a call took, told to the host's reporter for the call's
// accounting unit.
class kvdms_slower final : public engine::slower_way_observer {
 public:
  explicit kvdms_slower(std::int32_t accounting_unit) : unit_(accounting_unit) {}
  void slower(const std::string &cause) override;

 private:
  std::int32_t unit_;
};

}  // namespace zacc::boundary

#endif
