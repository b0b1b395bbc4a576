// A record as the reports see it: the one record buffer's fill rule applied
// to the records of a file in order. Each record fills the full layout's
// fields that lie wholly inside it and leaves the others as the records
// before it left them; one whose record_kind is not 1 is then read again in
// the short layout, whose fields shared by name take their places. That is
// how every record is read when every record is reported (a report on all
// identifiers over all dates).
//
// For the tools that keep records elsewhere (zacc-acct load): the columns
// they decode are then what a pass over the file sees.
#ifndef ZACC_ACCOUNTING_RECORD_FILL_H
#define ZACC_ACCOUNTING_RECORD_FILL_H

#include <cstdint>
#include <memory>
#include <span>

#include "zacc/format/record_layout.h"

namespace zacc::accounting {

class record_fill {
 public:
  record_fill();
  ~record_fill();
  record_fill(const record_fill &) = delete;
  record_fill &operator=(const record_fill &) = delete;

  // All fields zero bytes, as at the start of a file.
  void clear();
  // Takes the next record of the file. Returns the buffer in the full
  // layout, valid until the next call.
  std::span<const unsigned char, format::full_record_size> take(const unsigned char *bytes,
                                                                std::int64_t length);

 private:
  struct state;
  std::unique_ptr<state> state_;
};

}  // namespace zacc::accounting

#endif
