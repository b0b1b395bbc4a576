#include "boundary/kvdms_units.h"

#include "zacc/kvdms.h"

namespace zacc::boundary {

void kvdms_accounting::rewind() { kvdms_rewind(unit_); }

bool kvdms_accounting::read(accounting::record_view &record) {
  const unsigned char *bytes = nullptr;
  std::int64_t length = 0;
  const int status = kvdms_read_record(unit_, &bytes, &length);
  if (status < 0) return false;
  // A negative status has already returned with the caller's view unchanged. Zero and positive
  // statuses both deliver a record, and only zero sets the view's third field.
  record = {bytes, length, status == 0};
  return true;
}

void kvdms_accounting::step_back() { kvdms_step_back(unit_); }

bool kvdms_accounting::tell(std::int64_t &position) { return kvdms_tell(unit_, &position) == 0; }

bool kvdms_accounting::seek(std::int64_t position) { return kvdms_seek(unit_, position) == 0; }

bool kvdms_accounting::file_bytes(std::span<const unsigned char> &bytes) {
  const unsigned char *data = nullptr;
  std::int64_t length = 0;
  if (kvdms_walk_offered(unit_) == 0 || kvdms_file_bytes(unit_, &data, &length) != 0) return false;
  bytes = {data, static_cast<std::size_t>(length)};
  return true;
}

bool kvdms_output::write_line(std::int32_t unit, std::string_view line) {
  return kvdms_write_line(unit, line.data(), static_cast<std::int64_t>(line.size())) == 0;
}

bool kvdms_output::write_lines(std::int32_t unit, std::string_view text) {
  return kvdms_write_lines(unit, text.data(), static_cast<std::int64_t>(text.size())) == 0;
}

char kvdms_output::carriage_control() const { return DMS_CARRC[0]; }

void kvdms_output::note_overflow(std::int32_t unit, std::int64_t fields) {
  kvdms_note_overflow(unit, fields);
}
bool kvdms_output::keeps_lines(std::int32_t unit) const { return kvdms_unit_discards(unit) == 0; }

// Asked at the start of a call: a place taken now is given back at once,
// with nothing written at it.
bool kvdms_output::offers_places(std::int32_t unit) const {
  std::intptr_t file = 0;
  std::int64_t offset = 0;
  if (kvdms_take_place(unit, &file, &offset) != 0) return false;
  return kvdms_placed(unit, 0, 0) == 0;
}

bool kvdms_output::take_place(std::int32_t unit, std::intptr_t &file, std::int64_t &offset) {
  return kvdms_take_place(unit, &file, &offset) == 0;
}

bool kvdms_output::placed(std::int32_t unit, std::int64_t length, int error) {
  return kvdms_placed(unit, length, error) == 0;
}

void kvdms_slower::slower(const std::string &cause) { kvdms_note_slower(unit_, cause.c_str()); }

void kvdms_progress::note(std::int64_t position, std::int64_t count, std::int64_t records) {
  kvdms_note_progress(position, count, records);
}

}  // namespace zacc::boundary
