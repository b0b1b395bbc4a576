// Input and output files of the subcommands. "-" is standard input or
// standard output, used directly. Other outputs are atomic_outputs: a
// regular file, new or replaced, appears only when complete, with the mode
// of the file it replaces, and never through a link; devices and pipes are
// written directly.
#ifndef ZACC_ACCT_STREAMS_H
#define ZACC_ACCT_STREAMS_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/atomic_output.h"
#include "common/input/accounting_input.h"
#include "zacc/kvdms.h"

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

 private:
  std::string path_;  // as given
  std::string name_;  // for messages
  std::FILE *file_ = nullptr;
  std::unique_ptr<char[]> buffer_;
};

// The records of one or more accounting files read as one, in order,
// through the tools' one input layer (common/input): "-" is standard input,
// gzip and zstd files are read as their content. Before any record is read,
// a file that cannot be read or is no accounting file is refused (a
// tool_error naming it).
class record_source {
 public:
  // With `past_damage` (--salvage), the input is read past damage and
  // finish() lists what was dropped.
  explicit record_source(const std::vector<std::string> &paths, bool past_damage = false);

  // False at the end of the records or at the first damaged frame.
  bool next() {
    std::int64_t at = 0;
    kvdms_tell(input_.unit(), &at);
    std::int64_t length = 0;
    if (kvdms_read_record(input_.unit(), &bytes_, &length) < 0) [[unlikely]]
      return false;
    offset_ = static_cast<std::uint64_t>(at);
    length_ = static_cast<std::size_t>(length);
    return true;
  }
  std::span<const unsigned char> record() const { return {bytes_, length_}; }
  // The record's frame offset in the files' concatenation (of a compressed
  // file, in its content).
  std::uint64_t record_offset() const { return offset_; }
  // After next() returned false: the bytes read, up to the end of the input
  // (the damaged or incomplete frame, if any).
  std::uint64_t bytes_read() const;
  std::int32_t unit() const { return input_.unit(); }

  // After next() returned false: the damage, if any ("" for a sound end).
  std::string damage() const;
  // After next() returned false: "incomplete last record at byte offset N"
  // when the file ended inside a record being written, else "".
  std::string incomplete() const;
  // Throws tool_error naming the file and the damage, if there was any (and
  // the files after it, not read), or, read past damage, after listing on
  // standard error every stretch dropped, if any was; says on standard
  // error that the last record was incomplete, if it was.
  void finish();

  // Throws when the reading stopped short (the input limit, a failure of
  // the input layer's own): what was read is no answer to write.
  void refuse_if_stopped() const;

 private:
  tools::accounting_input input_;
  const unsigned char *bytes_ = nullptr;
  std::size_t length_ = 0;
  std::uint64_t offset_ = 0;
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
  // Whether the output is standard output on a terminal.
  bool to_terminal() const { return file_ == stdout && tools::os::stdout_is_terminal(); }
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
