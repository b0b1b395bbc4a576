// The bytes of one file of an accounting unit: the file as mapped_file has
// it (mapped, or read into memory), a stream's bytes as they arrive, or,
// for a gzip or zstd file, its decompressed content as it is read. Files
// are told compressed by their magic bytes, never by their names.
//
// A stream (a pipe, a device) is read as far as its reader asks (pull),
// into memory set aside once, so that the bytes held stay where they are
// while more arrive: a temporary file's pages mapped there, in the
// temporary directory (zacc/temporary/temporary_directory.h), so that the
// system writes them out rather than keeping them in memory; anonymous
// memory where no such file can be made (the failure then names it if
// memory runs out). Where the system cannot set it aside, and for a
// compressed stream, it is read to its end when opened. What a stream may
// hold is bounded by the input limit (input_limit.h).
//
// A compressed content is windowed: only a stretch of it is held, from
// window_start() on, decompressed as the reader asks (pull) and let go of
// before the offset the reader still needs (keep_from), so that its memory
// stays a few mebibytes whatever the content's size. A reader that goes
// back before the window (reposition) has the content decompressed again
// from its start. The window grows past its usual size only for a frame
// that needs it, up to the input limit.
//
// A compressed content may be kept as it is decompressed the first time
// (keep_decompressed; kept_content.h). Once decompressed to its end, it is
// then read as a file is: mapped whole, no longer windowed; or, where the
// process cannot map that much, still windowed, the window filled from the
// kept file instead of decompressing again. Where the kept file cannot be
// made or filled, the content is decompressed again as without it.
#ifndef ZACC_PLATFORM_KVDMS_INPUT_CONTENT_H
#define ZACC_PLATFORM_KVDMS_INPUT_CONTENT_H

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "decompress.h"
#include "decompress_ahead.h"
#include "growing_memory.h"
#include "kept_content.h"
#include "mapped_file.h"

namespace zacc::kvdms {

// "-" names standard input, which problems told to the host call so.
inline constexpr const char *standard_input_path = "-";
inline constexpr const char *standard_input_name = "standard input";

// Why a content could not be had in full.
enum class content_failure { none, unreadable, limit };

class input_content {
 public:
  input_content() = default;
  input_content(const input_content &) = delete;
  input_content &operator=(const input_content &) = delete;
  ~input_content();

  // False with `cause` set, in words, and `failure` saying which, when the
  // file cannot be opened or its content cannot be read or decompressed as
  // far as its first frame (a compressed file: in full, unless its first
  // frame is no record, which ends it there).
  bool open(const std::string &path, std::string &cause, content_failure &failure);

  // The bytes held, which are the content's from window_start() on.
  const unsigned char *data() const {
    return whole_ != nullptr ? whole_ : held_ != nullptr ? held_->data() : file_.data();
  }
  std::size_t held() const {
    return whole_ != nullptr ? kept_.size() : held_ != nullptr ? held_->size() : file_.size();
  }
  // The content's bytes known so far: of a windowed content, the most it has
  // been decompressed to (all of it once it was decompressed to its end).
  std::size_t size() const { return windowed() ? known_ : held(); }
  // As mapped_file's; content read into memory never shrinks.
  std::size_t current_size() const {
    return whole_ != nullptr || held_ != nullptr ? held() : file_.current_size();
  }
  // The content's first bytes (of a windowed content, at most its first
  // 64 KiB, kept from when it was opened).
  std::span<const unsigned char> head() const {
    if (windowed()) return {head_.data(), head_.size()};
    return {data(), std::min(size(), current_size())};
  }

  // Whether more of a stream may still arrive, or more of a compressed
  // content than size() says.
  bool arriving() const { return stream_ >= 0 || (windowed() && !known_whole_); }
  // Reads on until the bytes held reach content offset `target` or the
  // content ends (a stream's bytes held stay where they are; a window may
  // move, letting go of bytes before keep_from()). False, nothing more
  // read, when it cannot: `cause` in words and `failure` why.
  bool pull(std::size_t target, std::string &cause, content_failure &failure);

  bool windowed() const { return windowed_; }
  // A windowed content is decompressed from now on by a thread of its own,
  // ahead of its reader (when a thread can be had), not by the reader.
  void decompress_ahead(bool on) { ahead_wanted_ = on; }
  // A compressed content is kept from now on as it is decompressed from
  // its start (above), in a file in the temporary directory written by
  // `writers` threads (1: by the reader; 0: not kept).
  void keep_decompressed(int writers) { keep_writers_ = writers; }
  // Whether the kept file now holds the whole content, which is read from
  // there (mapped whole: no longer windowed).
  bool read_from_kept() const { return whole_ != nullptr || from_kept_; }
  // As mapped_file's.
  void release_threads(int threads) { file_.release_threads(threads); }
  std::size_t window_start() const { return window_from_; }
  // Whether more bytes after those held can be had.
  bool more_to_hold() const { return arriving() || window_from_ + held() < size(); }
  // The reader needs no byte before `offset` any more (windowed content).
  void keep_from(std::size_t offset) { keep_ = offset; }
  // Moves the window so that it holds content offset `offset`, or ends
  // there when the content does: from the content's start again when
  // `offset` lies before it. False as for pull.
  bool reposition(std::size_t offset, std::string &cause, content_failure &failure);
  // A windowed content decompressed once to its end, so that its size is
  // known, and its window back at its start. False as for pull.
  bool measure(std::string &cause, content_failure &failure);
  // A windowed content decompressed whole into memory, to stay (for a
  // reader of all its bytes in place): held() is then size(). False as for
  // pull (the input limit bounding what it may hold), the window then at
  // the content's start.
  bool hold_whole(std::string &cause, content_failure &failure);

 private:
  void stop_arriving();
  // The compressed bytes a windowed content is decompressed from.
  std::span<const unsigned char> compressed() const;
  void restart();
  // The decompressor's step, on the thread ahead when there is one.
  std::string inflate_more(growing_memory &out, std::size_t target);
  bool inflated_all() const {
    if (from_kept_) return kept_read_ == kept_.size();
    return ahead_ ? ahead_->finished() : inflater_->finished();
  }
  // Adds what the window holds past the kept bytes to the kept file, and
  // reads the content from there once it is whole.
  void keep_inflated();
  void settle_kept();
  // The window's next bytes from the kept file, as inflate_more.
  std::string read_kept(growing_memory &out, std::size_t target);

  mapped_file file_;
  growing_memory stream_bytes_;  // what a stream brought
  std::string spill_directory_;  // where its temporary file is, or was refused
  int spill_error_ = 0;          // why none could be made there
  growing_memory inflated_;      // decompressed content: the window, or all of it
  const growing_memory *held_ = nullptr;
  int stream_ = -1;  // a stream still being read
  // A windowed content: its decompressor, how it was compressed, where the
  // window lies, what the reader still needs, and how far the content is
  // known.
  bool windowed_ = false;
  std::unique_ptr<decompressor> inflater_;
  std::unique_ptr<decompressor_ahead> ahead_;  // has the decompressor, when there
  bool ahead_wanted_ = false;
  format::compression kind_ = format::compression::gzip;
  std::size_t window_from_ = 0;
  std::size_t keep_ = 0;
  std::size_t known_ = 0;
  bool known_whole_ = false;
  bool from_stream_ = false;  // the compressed bytes are a stream's, in stream_bytes_
  // Keeping the decompressed content: wanted, refused for good (no file,
  // or no room for it), and once whole, mapped (whole_) or read through
  // the window (from_kept_, from kept_read_ on).
  int keep_writers_ = 0;
  bool keep_refused_ = false;
  kept_content kept_;
  const unsigned char *whole_ = nullptr;
  bool from_kept_ = false;
  std::size_t kept_read_ = 0;
  std::vector<unsigned char> head_;
};

}  // namespace zacc::kvdms

#endif
