// Input and output files of the subcommands. "-" is standard input or
// standard output, used directly. Other outputs are atomic_outputs: a
// regular file, new or replaced, appears only when complete, with the mode
// of the file it replaces, and never through a link; devices and pipes are
// written directly.
#ifndef ZACC_ACCT_STREAMS_H
#define ZACC_ACCT_STREAMS_H

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/atomic_output.h"
#include "zacc/format/frame_reader.h"

namespace zacc::acct {

class input_file {
 public:
  explicit input_file(const std::string &path);  // throws tool_error
  ~input_file();
  input_file(const input_file &) = delete;
  input_file &operator=(const input_file &) = delete;

  std::FILE *get() const { return file_; }
  const std::string &path() const { return path_; }
  const std::string &name() const { return name_; }
  // Up to `n` of its first bytes, read again when it can seek back there
  // (empty for a pipe); the position is left wherever that leaves it.
  std::vector<unsigned char> first_bytes(std::size_t n) const;

 private:
  std::string path_;  // as given
  std::string name_;  // for messages
  std::FILE *file_ = nullptr;
  long start_ = -1;  // where it was when opened, when it can seek
  std::unique_ptr<char[]> buffer_;
};

// The records of an accounting file, in order.
class record_source {
 public:
  explicit record_source(const std::string &path) : file_(path), reader_(file_.get()) {}

  // False at the end of the records or at the first damaged frame. Throws
  // tool_error when the first frame does not check out: the input is no
  // accounting file.
  bool next() {
    status_ = reader_.next();
    if (status_ == format::frame_status::record) [[likely]]
      return true;
    refuse_what_is_no_accounting_file();
    return false;
  }
  std::span<const unsigned char> record() const { return reader_.record(); }
  std::uint64_t record_offset() const { return reader_.record_offset(); }
  std::uint64_t bytes_read() const { return reader_.offset(); }
  const std::string &name() const { return file_.name(); }

  // After next() returned false: the damage, if any ("" for a sound end).
  std::string damage() const;
  // After next() returned false: "incomplete last record at byte offset N"
  // when the file ended inside a record being written, else "".
  std::string incomplete() const;
  // Throws tool_error naming the file and the damage, if there was any;
  // says on standard error that the last record was incomplete, if it was.
  void finish() const;

 private:
  void refuse_what_is_no_accounting_file() const;

  input_file file_;
  format::frame_reader reader_;
  format::frame_status status_ = format::frame_status::record;
};

// What the user allowed of every output of the run (--replace-links).
tools::output_rules &output_rules_of_run();

class output_file {
 public:
  // Throws tool_error (a symbolic link at `path` refused, as atomic_output
  // refuses it).
  explicit output_file(const std::string &path,
                       const tools::output_rules &rules = output_rules_of_run());
  ~output_file();  // removes an uncommitted file
  output_file(const output_file &) = delete;
  output_file &operator=(const output_file &) = delete;

  std::FILE *get() const { return file_; }
  const std::string &name() const { return name_; }
  // Throws tool_error, naming the cause, when something written has not
  // arrived.
  void check() const;
  // Flushes, closes and renames into place; throws tool_error.
  void commit();

 private:
  std::string name_;  // as given, for messages
  tools::atomic_output output_;
  std::FILE *file_ = nullptr;
  std::unique_ptr<char[]> buffer_;
};

}  // namespace zacc::acct

#endif
