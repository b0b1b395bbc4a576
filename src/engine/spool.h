// The lines of one identifier while the one-pass engine collects them, and
// where its progress notes fall among them, kept in write order so that
// they can be written out later exactly as a pass of its own would have
// written them, several units interleaved.
//
// The spool is a byte stream of segments: a run of lines to one unit (each
// line followed by "\n", none holding a "\n" of its own, so that the run goes
// out in one write), a single line that holds one, or a progress note. It is held in memory up to a
// bound and the rest goes, in pieces of whole segments, to a spill file that the worker's
// identifiers share: a temporary file that the system removes when it is
// closed, also when the process ends without closing it.
#ifndef ZACC_ENGINE_SPOOL_H
#define ZACC_ENGINE_SPOOL_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "accounting/pass_meter.h"
#include "reports/report_output.h"

namespace zacc::engine {

// A temporary file that spools append pieces to and read them back from.
// Made on the first piece; a system that gives none leaves the pieces in
// memory.
class spill_file {
 public:
  spill_file() = default;
  spill_file(const spill_file &) = delete;
  spill_file &operator=(const spill_file &) = delete;
  ~spill_file();

  // Where the piece went: its offset, or -1 when there is no file (the
  // caller keeps the piece).
  std::int64_t append(const unsigned char *bytes, std::size_t length);
  // False when the bytes cannot be read back.
  bool read(std::int64_t offset, unsigned char *to, std::size_t length);
  std::int64_t size() const { return size_; }

 private:
  // Pieces are gathered and go to the file in large writes.
  bool write_staged();

  std::FILE *file_ = nullptr;
  bool unavailable_ = false;
  bool reading_ = false;      // the file stands where the last read left it
  std::int64_t size_ = 0;     // bytes taken, the staged ones included
  std::int64_t written_ = 0;  // bytes in the file
  std::vector<unsigned char> staged_;
};

class spool final : public reports::report_output {
 public:
  // `memory_bound`: bytes kept in memory before they go to `spill`.
  // `host`: the output the lines go to in the end, asked which units keep
  // lines (on the thread that makes the spool).
  spool(spill_file &spill, std::size_t memory_bound, const reports::report_output &host,
        char carriage_control)
      : spill_(&spill), bound_(memory_bound), host_(host), carriage_(carriage_control) {}

  bool write_line(std::int32_t unit, std::string_view line) override;
  char carriage_control() const override { return carriage_; }
  bool keeps_lines(std::int32_t unit) const override { return host_.keeps_lines(unit); }
  // Kept among the lines, and told to the output after the lines before it.
  void note_overflow(std::int32_t unit, std::int64_t fields) override;
  // A progress note with `records` at this point of the lines.
  void note_progress(std::int64_t records);

  // Bytes in memory now.
  std::size_t held() const { return bytes_.capacity(); }
  // Asks for the place the next line goes to be brought into the cache.
  void prefetch_end() const {
#if defined(__GNUC__)
    __builtin_prefetch(bytes_.data() + bytes_.size(), 1);
#endif
  }

  // Ends what is being written: nothing more comes (after the pass).
  void close() {
    if (open_) close_segment();
  }
  // Bytes in the spill file, and those bytes read back in order (whole
  // segments). Throws std::runtime_error when they cannot be read back.
  std::size_t spilled_size() const;
  void read_spilled(std::vector<unsigned char> &into) const;

  // Writes the lines to `out` and tells the notes to `progress` (as
  // position, count), in the order they came; the spilled ones from
  // `read_back` where they were read back already. False at the first line
  // that did not go out: nothing after it is written or told. Throws
  // std::runtime_error when spilled bytes cannot be read back.
  bool replay(reports::report_output &out, accounting::progress_observer *progress,
              std::int64_t position, std::int64_t count,
              const std::vector<unsigned char> *read_back = nullptr);

 private:
  void open_segment(std::uint32_t kind, std::int32_t unit);
  void close_segment();

  struct piece {
    std::int64_t offset;
    std::size_t length;
  };
  // Throws std::runtime_error when the piece cannot be read back.
  void read_piece(const piece &p, unsigned char *to) const;

  spill_file *spill_;
  std::size_t bound_;
  const reports::report_output &host_;
  char carriage_;
  std::vector<unsigned char> bytes_;  // segments not spilled, the open one last
  std::vector<piece> spilled_;        // in order, before bytes_
  std::size_t open_at_ = 0;           // where the open segment's head is in bytes_
  std::int32_t open_unit_ = 0;
  bool open_ = false;
};

}  // namespace zacc::engine

#endif
