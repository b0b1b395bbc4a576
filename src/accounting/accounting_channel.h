// The accounting file as the scan sees it: the host's Rewind, Read and Step
// back on the accounting unit, with Read handing over a view of the record's
// bytes instead of filling an item list (the record buffer applies the fill
// rules to the view).
#ifndef ZACC_ACCOUNTING_ACCOUNTING_CHANNEL_H
#define ZACC_ACCOUNTING_ACCOUNTING_CHANNEL_H

#include <cstdint>
#include <span>

namespace zacc::accounting {

struct record_view {
  const unsigned char *bytes = nullptr;
  std::int64_t length = 0;
  // True when the bytes stay valid until the channel is closed (a file
  // mapping); false when they are valid only until the next operation.
  bool stable = false;
};

class accounting_channel {
 public:
  virtual ~accounting_channel() = default;
  virtual void rewind() = 0;
  // The next record; false at end of file.
  virtual bool read(record_view &record) = 0;
  // Positions the channel before the record the last read consumed.
  virtual void step_back() = 0;
  // Record positions, for revisiting records; channels that cannot give them
  // return false and the caller falls back to sequential passes.
  virtual bool tell(std::int64_t &position) = 0;
  virtual bool seek(std::int64_t position) = 0;
  // The whole file's bytes, when the host offers them to be walked in place
  // instead of read record by record: valid until the channel is closed,
  // its positions their offsets. False for a channel read record by record
  // only.
  virtual bool file_bytes(std::span<const unsigned char> &bytes) {
    (void)bytes;
    return false;
  }
};

}  // namespace zacc::accounting

#endif
