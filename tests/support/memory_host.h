// In-memory stand-ins for the host's units, for driving the library core
// without files: an accounting channel over a list of records and an output
// that keeps every line with its unit, in write order.
#ifndef ZACC_TESTS_SUPPORT_MEMORY_HOST_H
#define ZACC_TESTS_SUPPORT_MEMORY_HOST_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "accounting/accounting_channel.h"
#include "reports/report_output.h"
#include "zacc/format/framing.h"

namespace zacc::testing {

class memory_channel final : public accounting::accounting_channel {
 public:
  explicit memory_channel(std::vector<std::vector<unsigned char>> records, bool stable = true)
      : records_(std::move(records)), stable_(stable) {}
  void rewind() override {
    next_ = 0;
    ++rewinds;
  }
  bool read(accounting::record_view &record) override {
    if (next_ >= records_.size()) return false;
    const auto &r = records_[next_++];
    if (stable_) {
      record = {r.data(), static_cast<std::int64_t>(r.size()), true};
    } else {
      scratch_ = r;  // valid only until the next read, as assembled records are
      record = {scratch_.data(), static_cast<std::int64_t>(scratch_.size()), false};
    }
    ++reads;
    return true;
  }
  void step_back() override {
    if (next_ > 0) --next_;
  }
  bool tell(std::int64_t &position) override {
    position = static_cast<std::int64_t>(next_);
    return positions_;
  }
  bool seek(std::int64_t position) override {
    if (!positions_ || position < 0 || static_cast<std::size_t>(position) > records_.size())
      return false;
    next_ = static_cast<std::size_t>(position);
    return true;
  }
  void offer_positions(bool on) { positions_ = on; }

  int rewinds = 0;
  int reads = 0;

 private:
  std::vector<std::vector<unsigned char>> records_;
  std::vector<unsigned char> scratch_;
  std::size_t next_ = 0;
  bool stable_;
  bool positions_ = true;
};

// An accounting channel over a framed file held in memory, as a host's
// mapped unit: positions are frame offsets, records split into subrecords
// are assembled (valid until the next read), and the file's bytes are
// offered to be walked in place when `walk` is on.
class framed_channel final : public accounting::accounting_channel {
 public:
  // Records longer than `largest_subrecord` bytes are split (0: none).
  explicit framed_channel(const std::vector<std::vector<unsigned char>> &records,
                          std::size_t largest_subrecord = 0) {
    for (const auto &r : records) {
      std::size_t at = 0;
      do {
        const std::size_t n =
            largest_subrecord == 0 ? r.size() - at : std::min(largest_subrecord, r.size() - at);
        const bool first = at == 0, last = at + n == r.size();
        put(last ? static_cast<std::int32_t>(n) : -static_cast<std::int32_t>(n));
        file_.insert(file_.end(), r.begin() + static_cast<std::ptrdiff_t>(at),
                     r.begin() + static_cast<std::ptrdiff_t>(at + n));
        put(first ? static_cast<std::int32_t>(n) : -static_cast<std::int32_t>(n));
        at += n;
      } while (at < r.size());
    }
  }
  void rewind() override {
    at_ = 0;
    last_ = -1;
    ++rewinds;
  }
  bool read(accounting::record_view &record) override {
    const format::frame f = format::read_frame(file_, static_cast<std::size_t>(at_));
    if (f.outcome != format::frame_outcome::record) return false;
    last_ = at_;
    at_ = static_cast<std::int64_t>(f.next);
    ++reads;
    if (!f.split) {
      record = {file_.data() + f.payload, static_cast<std::int64_t>(f.length), true};
      return true;
    }
    assembled_.resize(f.length);
    format::gather_frame(file_.data(), static_cast<std::size_t>(last_), assembled_.data());
    record = {assembled_.data(), static_cast<std::int64_t>(f.length), false};
    return true;
  }
  void step_back() override {
    if (last_ >= 0) at_ = last_;
  }
  bool tell(std::int64_t &position) override {
    position = at_;
    return positions_;
  }
  bool seek(std::int64_t position) override {
    if (!positions_ || position < 0 || static_cast<std::size_t>(position) > file_.size())
      return false;
    const auto p = static_cast<std::size_t>(position);
    if (p < file_.size() && !format::starts_frame(file_, p)) return false;
    ++seeks;
    at_ = position;
    last_ = -1;
    return true;
  }
  bool file_bytes(std::span<const unsigned char> &bytes) override {
    if (!walk) return false;
    bytes = file_;
    return true;
  }
  void offer_positions(bool on) { positions_ = on; }
  // The framed bytes, for a test to damage.
  std::vector<unsigned char> &bytes() { return file_; }

  bool walk = true;
  int rewinds = 0;
  int reads = 0;
  int seeks = 0;

 private:
  void put(std::int32_t marker) {
    unsigned char b[format::marker_size];
    format::store_marker(marker, b);
    file_.insert(file_.end(), b, b + format::marker_size);
  }

  std::vector<unsigned char> file_;
  std::vector<unsigned char> assembled_;
  std::int64_t at_ = 0;
  std::int64_t last_ = -1;
  bool positions_ = true;
};

class memory_output final : public reports::report_output {
 public:
  // From the `fail_from`th line on (1-based; 0 never), lines do not go out,
  // as on a unit whose writes have started failing.
  bool write_line(std::int32_t unit, std::string_view line) override {
    ++attempts;
    if (fail_from != 0 && attempts >= fail_from) return false;
    lines.emplace_back(unit, std::string(line));
    return true;
  }
  char carriage_control() const override { return carriage; }
  bool keeps_lines(std::int32_t unit) const override {
    for (std::int32_t u : discarding)
      if (u == unit) return false;
    return true;
  }

  // With `placing`, the kept units offer places: what is laid there goes to a
  // temporary file of the unit's, whose lines are taken into `lines` when
  // the place is given back (after the lines written meanwhile: compare
  // units by text). Not on Windows, where a place is a HANDLE.
  bool offers_places(std::int32_t unit) const override {
#ifdef _WIN32
    static_cast<void>(unit);
    return false;
#else
    return placing && keeps_lines(unit);
#endif
  }
  bool take_place(std::int32_t unit, std::intptr_t &file, std::int64_t &offset) override {
    std::FILE *&f = place_files[unit];
    if (f != nullptr) return false;  // one at a time
    f = std::tmpfile();
    if (f == nullptr) return false;
    file = fileno(f);
    offset = 0;
    ++places_taken;
    return true;
  }
  bool placed(std::int32_t unit, std::int64_t length, int error) override {
    std::FILE *&f = place_files[unit];
    if (f == nullptr) return false;
    std::string bytes(static_cast<std::size_t>(length), '\0');
    std::rewind(f);
    const bool read = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    std::fclose(f);
    f = nullptr;
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t end = bytes.find('\n', at);
      lines.emplace_back(unit, bytes.substr(at, end - at));
      at = end == std::string::npos ? bytes.size() : end + 1;
    }
    return read && error == 0;
  }

  // The text of one unit, a line feed after every line.
  std::string text(std::int32_t unit) const {
    std::string out;
    for (const auto &[u, l] : lines)
      if (u == unit) out += l + "\n";
    return out;
  }
  std::vector<std::string> lines_of(std::int32_t unit) const {
    std::vector<std::string> out;
    for (const auto &[u, l] : lines)
      if (u == unit) out.push_back(l);
    return out;
  }

  char carriage = '1';
  std::vector<std::int32_t> discarding;  // units that keep no lines
  std::vector<std::pair<std::int32_t, std::string>> lines;
  std::size_t fail_from = 0;
  std::size_t attempts = 0;  // lines written or tried
  bool placing = false;
  std::map<std::int32_t, std::FILE *> place_files;  // places taken, not given back
  int places_taken = 0;
};

}  // namespace zacc::testing

#endif
