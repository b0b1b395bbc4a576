// The lines of one identifier while the one-pass engine collects them, and
// where its progress notes fall among them, kept in write order so that
// they can be written out later exactly as a pass of its own would have
// written them, several units interleaved.
//
// The spool is a byte stream of segments: a run of lines to one unit (each
// line followed by "\n", none holding a "\n" of its own, so that the run goes
// out in one write), a single line that holds one, or a progress note. The
// compiled layouts format their lines in the spool's own memory, so that a
// line is written once; only a line that prints a text may hold a "\n" and
// is looked through. It is held in memory up to a bound and the rest goes,
// in pieces of whole segments, to a spill file that the worker's
// identifiers share. Everything read back is checked against what was
// written: the pieces' lengths and places, and every segment's length
// within its piece.
#ifndef ZACC_ENGINE_SPOOL_H
#define ZACC_ENGINE_SPOOL_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "accounting/pass_meter.h"
#include "engine/call_outcome.h"
#include "engine/temporary_file.h"
#include "reports/report_output.h"

namespace zacc::engine {

// Bytes of a spool: memory of its own that lines are formatted into in
// place, past the bytes held (which a vector's end would not allow).
class spool_bytes {
 public:
  unsigned char *data() { return data_.get(); }
  const unsigned char *data() const { return data_.get(); }
  unsigned char *end() { return data_.get() + size_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  // Room for `more` bytes past those held; what is held is kept.
  void make_room(std::size_t more);
  void append(const void *bytes, std::size_t length);
  void push_back(unsigned char byte) {
    make_room(1);
    data_[size_++] = byte;
  }
  // Takes `length` bytes formatted past the end as held.
  void grow(std::size_t length) { size_ += length; }
  void resize_down(std::size_t size) { size_ = size; }
  void clear() { size_ = 0; }

 private:
  std::unique_ptr<unsigned char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// A temporary file that spools append pieces to and read them back from,
// in the temporary directory (temporary_file.h). Made on the first piece.
// A piece goes to the file from the spool's own memory: the spill file takes
// the spool's bytes and gives it back the memory of a piece written before,
// and pieces taken go out together in one gathering write. A write that does
// not go out whole fails it for good: what it holds past that point is
// unknown, so nothing more is written to it or read from it.
class spill_file {
 public:
  // The directory is taken on the thread that makes the object.
  spill_file() : directory_(temporary_directory()) {}
  spill_file(const spill_file &) = delete;
  spill_file &operator=(const spill_file &) = delete;

  // Takes `bytes` (a piece of whole segments) and leaves memory for the
  // next piece in its place, empty. Where the piece went. Throws
  // temporary_file_error when the file cannot be made or a write does not go
  // out whole, and once it has failed; `bytes` are then as they were.
  std::int64_t append(spool_bytes &bytes);
  // Reads back `length` bytes at `offset`, which lie within what was
  // appended (whole pieces). Throws temporary_file_error when they do not,
  // when the system fails to give them all, and once the file has failed.
  void read(std::int64_t offset, unsigned char *to, std::size_t length);
  // Copies `length` bytes at `offset` (whole pieces that lie end to end)
  // into `file` at `to`: from the file by the system, or from the memory of
  // pieces still to be gathered. 0, or the error number of what failed.
  // After the pass, on several threads at once: it changes nothing here.
  // `reading_failed` is set when reading this file failed.
  int copy_out(std::int64_t offset, std::size_t length, std::intptr_t file, std::int64_t to,
               bool &reading_failed);
  // Bytes in the file itself, the pieces still to be gathered not counted.
  std::int64_t written() const { return written_; }
  const std::string &directory() const { return directory_; }
  // Throws temporary_file_error for bytes read back that are not what was
  // written.
  [[noreturn]] void read_back_wrong() const;

 private:
  // The pieces taken go to the file, their memory kept for later ones.
  void write_gathered();
  void write(const unsigned char *bytes, std::size_t length);
  [[noreturn]] void fail(const bounded_text<256> &cause);
  [[noreturn]] void throw_failure() const;

  std::string directory_;
  temporary_file file_;
  bool made_ = false;
  bool failed_ = false;
  bounded_text<256> failure_;          // the system's words for the first failure
  std::int64_t size_ = 0;              // bytes taken, the gathered ones included
  std::int64_t written_ = 0;           // bytes in the file
  std::vector<spool_bytes> gathered_;  // pieces taken, not yet written, in order
  std::size_t gathered_size_ = 0;
  std::vector<spool_bytes> spare_;  // memory of pieces written
  // Reading back and copying out may happen on two threads at once after
  // the pass: the calling thread's and a lane's.
  std::mutex mutex_;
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
  // Lines of the compiled layouts are formatted in the spool itself; only a
  // line that may hold a "\n" is looked through for one.
  char *line_room(std::int32_t unit, std::size_t width) override;
  bool take_line(std::int32_t unit, std::size_t length, bool may_hold_newline) override;
  char carriage_control() const override { return carriage_; }
  bool keeps_lines(std::int32_t unit) const override { return host_.keeps_lines(unit); }
  // Kept among the lines, and told to the output after the lines before it.
  void note_overflow(std::int32_t unit, std::int64_t fields) override;
  // A progress note with `records` at this point of the lines.
  void note_progress(std::int64_t records);

  // The lines of a unit the host offers places for (`offers_places`) are
  // kept apart from the rest, their bytes as its file will hold them: each
  // line followed by "\n", whatever it holds. Bytes of `unit`'s such lines.
  std::int64_t placed_size(std::int32_t unit) const;
  // Writes them into `file` from offset `to` (on any thread, once the spool
  // is closed). 0, or the error number of what failed, with
  // `reading_failed` set when it was reading the spill file.
  int write_placed(std::int32_t unit, std::intptr_t file, std::int64_t to,
                   bool &reading_failed) const;
  const std::string &spill_directory() const { return spill_->directory(); }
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
  // Before its lines are taken, one identifier at a time: holds up to
  // `memory_bound` bytes from now on, in `room` (memory an earlier spool
  // gave back, or none) when that is larger than what it holds.
  void rebound(std::size_t memory_bound, spool_bytes room);
  // After its lines are written out: its memory, emptied, for another
  // spool; it holds nothing more.
  spool_bytes give_back_memory();
  // Bytes in the spill file, and those bytes read back in order (whole
  // segments). Throws temporary_file_error when they cannot be read back.
  std::size_t spilled_size() const;
  void read_spilled(std::vector<unsigned char> &into) const;

  // Writes the lines to `out` and tells the notes to `progress` (as
  // position, count), in the order they came; the spilled ones from
  // `read_back` where they were read back already. False at the first line
  // that did not go out: nothing after it is written or told. Throws
  // temporary_file_error when spilled bytes cannot be read back or are not
  // what was written.
  bool replay(reports::report_output &out, accounting::progress_observer *progress,
              std::int64_t position, std::int64_t count,
              const std::vector<unsigned char> *read_back = nullptr);

 private:
  void open_segment(std::uint32_t kind, std::int32_t unit);
  void close_segment();
  // A line that holds a "\n", as a segment of its own.
  void add_single_line(std::int32_t unit, std::string_view line);

  struct piece {
    std::int64_t offset;
    std::size_t length;
  };
  struct placed_lines {
    std::int32_t unit = 0;
    spool_bytes bytes;           // not spilled
    std::vector<piece> spilled;  // in order, before bytes
    std::int64_t size = 0;       // every byte, the spilled ones too
  };
  // The placed lines of `unit`, or null when its lines go among the rest.
  placed_lines *placed_of(std::int32_t unit);
  // Past the bound, the largest of the placed lines goes to the spill file.
  void after_placed_line(placed_lines &p, std::size_t length);
  // Past the last of the pieces from `first` on that lie end to end in the
  // file, `most` bytes together at most (one piece at least).
  std::size_t run_end(std::size_t first, std::size_t most) const;
  // Pieces first to end read back in one read. Throws temporary_file_error
  // when they cannot be.
  void read_run(std::size_t first, std::size_t end, unsigned char *to) const;

  spill_file *spill_;
  std::size_t bound_;
  const reports::report_output &host_;
  char carriage_;
  spool_bytes bytes_;           // segments not spilled, the open one last
  std::vector<piece> spilled_;  // in order, before bytes_
  std::size_t open_at_ = 0;     // where the open segment's head is in bytes_
  std::int32_t open_unit_ = 0;
  bool open_ = false;
  std::array<placed_lines, 3> placed_;  // the first placed_count_ in use
  std::size_t placed_count_ = 0;
  std::size_t placed_held_ = 0;  // bytes of placed lines in memory
  // The units asked about, and the answer for the last one.
  std::array<std::int32_t, 5> asked_{};
  std::size_t asked_count_ = 0;
  std::int32_t last_unit_ = 0;
  placed_lines *last_placed_ = nullptr;
  bool last_known_ = false;
  placed_lines *room_placed_ = nullptr;  // where line_room gave room
};

}  // namespace zacc::engine

#endif
