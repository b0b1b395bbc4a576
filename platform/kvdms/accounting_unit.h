// An accounting unit: a sequence of accounting files open for reading as
// one, record by record, with positions that are byte offsets of record
// frames in the files' concatenation. Most units hold one file.
//
// Each file's frames are checked within that file: a frame never spans two
// files. A last frame that is a record still being written ends the input
// when no later file has bytes; before another file's bytes it is damage.
//
// Records that are one subrecord are handed out as views into the file's
// bytes, valid until the unit is closed. A split record is assembled into
// the unit's own buffer, valid until the next operation on the unit; so is
// the view of a record in a compressed file's content, which is
// decompressed as it is read (input_content.h): a rewind, or a seek before
// the stretch held, decompresses it again from its start.
//
// The first damaged frame is reported once (problems.h), naming its file and
// its offset in that file, and becomes the end of the input for good: the
// records before it stay readable, also after a rewind or a seek, and the
// unit's close reports the failure.
//
// Read past damage (salvage), a damaged frame ends no input: reading takes
// up again where format/resync.h says, within the same file, and the bytes
// between are dropped, each stretch reported once (KVDMS_DROPPED) and kept
// for the host to list; empty frames are dropped likewise. Positions stay
// offsets in the concatenation; a position before a dropped stretch (as a
// tell before the read that met it gives) seeks to it, and the next read
// goes past it.
//
// A file cut short by someone else while it is open is damaged the same way
// at the first frame that no longer fits. The unit looks at the file's size
// (one system call) when it reads or seeks into another 1 MiB window of the
// input than the one it looked at last, or into another file, on every
// rewind, and after report output went to the system (a write that may
// have kept the process waiting). A cut made since the last look, and the
// views handed out before, are beyond it: bytes past the new end fault when
// touched.
#ifndef ZACC_PLATFORM_KVDMS_ACCOUNTING_UNIT_H
#define ZACC_PLATFORM_KVDMS_ACCOUNTING_UNIT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "input_content.h"
#include "zacc/format/framing.h"

namespace zacc::kvdms {

// Status values of read().
inline constexpr int read_in_file = 0;
inline constexpr int read_assembled = 1;
inline constexpr int read_end = -1;

class accounting_unit {
 public:
  // `paths` in the order they are read; "-" is standard input.
  accounting_unit(std::int32_t number, std::vector<std::string> paths);

  // Opens every file; false when one cannot be opened, read or
  // decompressed, with `failed` its index, `cause` why and `limit` whether
  // it is past the input limit. Nothing is printed. A stream that is the
  // last file is read as the reading gets there (its bytes stay where they
  // are as more arrive); one before another file is read whole, unless its
  // first frame is no record.
  bool open(std::size_t &failed, std::string &cause, bool &limit);

  int read(const unsigned char **bytes, std::int64_t *length);
  void rewind();
  // Back before the record the last read consumed (again before the same
  // one when repeated); false when no record was read since the last rewind
  // or seek.
  bool step_back();
  std::int64_t tell() const { return static_cast<std::int64_t>(at_); }
  // False for an offset that is not the start of a record frame nor the end.
  bool seek(std::int64_t position);

  // A unit of one file: its bytes as mapped or read, and where its input
  // ends as last known. Null for a unit of several files, and for a
  // compressed file's content while it is decompressed as it is read.
  const unsigned char *bytes() const {
    return parts_.size() == 1 && !parts_.front()->content.windowed()
               ? parts_.front()->content.data()
               : nullptr;
  }
  // Whether file `index`'s content is decompressed as it is read (a
  // compressed file): none of it stays, and going back before the stretch
  // held decompresses it again from its start.
  bool streams(std::size_t index) const { return parts_[index]->content.windowed(); }
  // Compressed contents decompressed on threads of their own, ahead of the
  // reading (the host's choice: kvdms starts none otherwise).
  void decompress_ahead(bool on) {
    for (auto &p : parts_) p->content.decompress_ahead(on);
  }
  // Compressed contents kept as they are decompressed the first time, in
  // temporary files written by `writers` threads (1: by the reading; 0:
  // none kept), for the passes after it (the host's choice, as above).
  void keep_decompressed(int writers) {
    for (auto &p : parts_) p->content.keep_decompressed(writers);
  }
  // Mapped files let go of by `threads` threads when closed (the host's
  // choice, as above).
  void release_threads(int threads) {
    for (auto &p : parts_) p->content.release_threads(threads);
  }
  // A unit of one compressed file: its content decompressed whole into
  // memory to stay (bounded by the input limit), for a reader of all its
  // bytes in place. False when it cannot be, told to the reporter, the
  // input then ending at its start.
  bool hold_whole();
  std::size_t known_end() const { return end_; }
  // Reads a stream that is the last file to its end, its frames checked as
  // they arrive: it stops at the first damaged frame (nothing after it is
  // read) unless reading past damage, or at the input limit, which ends
  // the input there.
  void arrive_all();

  // Reading past damage (above), for reads from now on; a stream or a
  // compressed file's window brings in as much past the damage as finding
  // where reading takes up again needs.
  void read_past_damage(bool on) { salvage_ = on; }
  bool reads_past_damage() const { return salvage_; }
  // A stretch dropped past damage: in file `file`, bytes `first` to `last`.
  struct dropped_stretch {
    std::size_t file = 0;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::string cause;
  };
  // In the order of the input.
  const std::vector<dropped_stretch> &dropped() const { return dropped_; }

  void offer_positions(bool on) { offers_positions_ = on; }
  bool offers_positions() const { return offers_positions_; }
  // Whether the library may walk the unit's bytes in place (see kvdms.h).
  void offer_walk(bool on) { offers_walk_ = on; }
  bool offers_walk() const { return offers_walk_; }
  // Threads the host offers the calls that read this unit (1 or more).
  void offer_workers(std::int32_t count) { workers_ = count < 1 ? 1 : count; }
  std::int32_t workers() const { return workers_; }

  // Records read since the last rewind; a record read again after a step
  // back counts once.
  std::int64_t records_read() const { return records_read_; }
  bool damaged() const { return damaged_; }
  // The file in which damage was found, or -1.
  std::int64_t damaged_file() const { return damaged_file_; }

  std::size_t file_count() const { return parts_.size(); }
  // The first file's name for messages ("standard input" for "-").
  std::string first_name() const { return parts_.empty() ? std::string() : parts_.front()->name; }
  // Whether file `index` begins as an accounting file does: empty, or with a
  // well-formed frame, or with a record being written (read past damage:
  // or takes up again within its first MiB). When it does not,
  // `head` receives its first bytes (at most format::content_head_size).
  bool starts_as_accounting(std::size_t index, std::span<const unsigned char> &head) const;

  // The process may have waited since the last look at the file's size
  // (on output): look again before the next read or seek.
  void forget_size_check() { checked_length_ = 0; }

 private:
  struct part {
    std::string path;
    std::string name;  // for messages: the path, or "standard input"
    input_content content;
    std::size_t base = 0;  // offset of its first byte in the input
  };

  // One comparison: below checked_from_ the difference wraps around. The
  // window lies inside the part being read, so that a position outside it
  // is unchecked too.
  bool unchecked(std::size_t position) const { return position - checked_from_ >= checked_length_; }
  // Makes the part holding `position` (before end_) the one read, looks at
  // its file's size and checks the window around `position`. False when
  // the input ends at or before `position`.
  bool prepare(std::size_t position);
  // The non-empty part holding `position` (< total_).
  std::size_t part_of(std::size_t position) const;
  void enter(std::size_t index);
  // When the current part's file has shrunk, the input ends at the first
  // frame that no longer fits, which is reported as damage.
  void check_size();
  // A frame at at_ that is no record ends the input there.
  void end_at_bad_frame(const format::frame &f);
  // The input ends at `end` (no later than before).
  void set_end(std::size_t end);
  void report_damage(std::size_t offset, const std::string &cause);
  // Reading past damage: goes on past the frame `f` at at_, which is no
  // record to take; false when the input ends there all the same (a record
  // still being written at its end, a stream that cannot be read on).
  bool skip_damage(const format::frame &f);
  // Where reading takes up again past a stretch dropped from input offset
  // `at`; 0 when none was dropped from there.
  std::size_t skip_end(std::size_t at) const;
  // Reads the last file on, when it is a stream still arriving, until it
  // holds `target` bytes or ends; whether more arrived. A stream that
  // cannot be read on (a read error, the input limit) ends the input at
  // the first frame not whole in what arrived, reported once.
  // A windowed part (any file, compressed) likewise brings more of its
  // content into its window, which lets go of nothing from `keep` (a unit
  // position), the position and the last record read on.
  bool arrive(std::size_t index, std::size_t target, std::size_t keep = no_record);
  // Where the bytes held of file `index` must reach (an offset in it) for
  // the frame at `local` in it.
  std::size_t wanted_for(std::size_t index, std::size_t local) const;
  // The offset in the file being read of `local` in the bytes at data_.
  std::size_t in_file(std::size_t local) const { return base_ + local - parts_[current_]->base; }

  static constexpr std::size_t no_record = static_cast<std::size_t>(-1);

  std::int32_t number_;
  std::vector<std::unique_ptr<part>> parts_;
  std::size_t total_ = 0;         // bytes of all the parts
  std::size_t at_ = 0;            // offset of the next frame
  std::size_t last_ = no_record;  // offset of the frame the last read consumed
  std::size_t end_ = 0;           // total_, or where damage or a record being written ends it
  // The part being read: its bytes, where they start in the input, and how
  // many of them lie before end_.
  static constexpr std::size_t no_part = static_cast<std::size_t>(-1);
  std::size_t current_ = no_part;
  const unsigned char *data_ = nullptr;
  std::size_t base_ = 0;
  std::size_t limit_ = 0;
  bool windowed_ = false;  // data_ is a window onto a compressed content
  // Frames starting in the window of checked_length_ bytes from
  // checked_from_ are read without a look at the file's size first.
  std::size_t checked_from_ = 0;
  std::size_t checked_length_ = 0;
  std::int64_t records_read_ = 0;
  bool damaged_ = false;
  std::int64_t damaged_file_ = -1;
  bool offers_positions_ = true;
  bool offers_walk_ = false;
  std::int32_t workers_ = 1;
  std::vector<unsigned char> assembled_;
  // Reading past damage: the stretches dropped, in the input's offsets
  // (from `from` up to `to`, where reading took up again), found once and
  // skipped again by every later pass; in order of `from`.
  struct skip {
    std::size_t from = 0;
    std::size_t to = 0;
  };
  bool salvage_ = false;
  std::vector<skip> skips_;
  std::vector<dropped_stretch> dropped_;
};

}  // namespace zacc::kvdms

#endif
