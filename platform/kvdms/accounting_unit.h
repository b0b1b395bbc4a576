// An accounting unit: an accounting file open for reading, record by record,
// with positions that are the byte offsets of record frames.
//
// Records that are one subrecord are handed out as views into the file's
// bytes, valid until the unit is closed. A split record is assembled into
// the unit's own buffer, valid until the next operation on the unit.
//
// The first damaged frame is reported once (problems.h) and becomes the end of
// the file for good: the records before it stay readable, also after a
// rewind or a seek, and the unit's close reports the failure.
//
// A file cut short by someone else while it is open is damaged the same way
// at the first frame that no longer fits. The unit looks at the file's size
// (one system call) when it reads or seeks into another 1 MiB window of the
// file than the one it looked at last, on every rewind, and after report
// output went to the system (a write that may have kept the process
// waiting). A cut made since the last look, and the views handed out
// before, are beyond it: bytes past the new end fault when touched.
#ifndef ZACC_PLATFORM_KVDMS_ACCOUNTING_UNIT_H
#define ZACC_PLATFORM_KVDMS_ACCOUNTING_UNIT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mapped_file.h"

namespace zacc::kvdms {

// Status values of read().
inline constexpr int read_in_file = 0;
inline constexpr int read_assembled = 1;
inline constexpr int read_end = -1;

class accounting_unit {
 public:
  accounting_unit(std::int32_t number, std::string path)
      : number_(number), path_(std::move(path)) {}

  // False when the file cannot be opened; nothing is printed.
  bool open();

  int read(const unsigned char **bytes, std::int64_t *length);
  void rewind();
  // Back before the record the last read consumed (again before the same
  // one when repeated); false when no record was read since the last rewind
  // or seek.
  bool step_back();
  std::int64_t tell() const { return static_cast<std::int64_t>(at_); }
  // False for an offset that is not the start of a record frame nor the end.
  bool seek(std::int64_t position);

  // The file's bytes as mapped or read, up to its end as last known.
  const unsigned char *bytes() const { return file_.data(); }
  std::size_t known_end() const { return end_; }

  void offer_positions(bool on) { offers_positions_ = on; }
  bool offers_positions() const { return offers_positions_; }

  // Records read since the last rewind; a record read again after a step
  // back counts once.
  std::int64_t records_read() const { return records_read_; }
  bool damaged() const { return damaged_; }

  // The process may have waited since the last look at the file's size
  // (on output): look again before the next read or seek.
  void forget_size_check() { checked_length_ = 0; }

 private:
  // One comparison: below checked_from_ the difference wraps around.
  bool unchecked(std::size_t position) const { return position - checked_from_ >= checked_length_; }
  // Looks at the file's size before the unit reads at `position`, whose
  // window then counts as checked. When the file has shrunk below the end,
  // the end moves to the first frame that no longer fits, and that is
  // reported as damage.
  void check_size(std::size_t position);
  void report_damage(std::size_t offset, const std::string &cause);

  static constexpr std::size_t no_record = static_cast<std::size_t>(-1);

  std::int32_t number_;
  std::string path_;
  mapped_file file_;
  std::size_t at_ = 0;            // offset of the next frame
  std::size_t last_ = no_record;  // offset of the frame the last read consumed
  std::size_t end_ = 0;           // the file's size, or the damage offset
  // Frames starting in the window of checked_length_ bytes from
  // checked_from_ are read without a look at the file's size first.
  std::size_t checked_from_ = 0;
  std::size_t checked_length_ = 0;
  std::int64_t records_read_ = 0;
  bool damaged_ = false;
  bool offers_positions_ = true;
  std::vector<unsigned char> assembled_;
};

}  // namespace zacc::kvdms

#endif
