// The spill files' storage, from the system itself (the standard library
// has no unnamed file in a chosen directory): a file in the temporary
// directory that has no name, or loses it at once, so that the system
// removes it when it is closed, also when the process ends without closing
// it. Failures are the system's error numbers.
#ifndef ZACC_ENGINE_TEMPORARY_FILE_H
#define ZACC_ENGINE_TEMPORARY_FILE_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/call_outcome.h"
#include "zacc/temporary/temporary_directory.h"

namespace zacc::engine {

// Where temporary files go (the one rule, the host stand-in's too).
using temporary::temporary_directory;

class temporary_file {
 public:
  temporary_file() = default;
  ~temporary_file();
  temporary_file(const temporary_file &) = delete;
  temporary_file &operator=(const temporary_file &) = delete;

  // Makes the file in `directory`; false, with error(), when the system
  // refuses.
  bool create(const std::string &directory);
  // Appends all `length` bytes; false, with error(), when fewer went out.
  bool append(const unsigned char *bytes, std::size_t length);
  // Appends the ranges in order, all their bytes (in one call where the
  // system gathers); false, with error(), when fewer went out.
  struct range {
    const unsigned char *bytes;
    std::size_t length;
  };
  bool append(std::span<const range> ranges);
  // Reads exactly `length` bytes at `offset`; false, with error(), when the
  // system fails or the file ends first (error() 0 then).
  bool read_at(std::int64_t offset, unsigned char *to, std::size_t length);
  int error() const { return error_; }
  // Copies `length` bytes at `offset` into `file` (a descriptor, a HANDLE on
  // Windows) at `to`, by the system alone where it can (copy_file_range);
  // where that fails, for whatever reason, the rest is read and written back,
  // so that a failure is known to be this file's or the other's. Safe on
  // several threads at once. 0, or the error number of what failed (EIO for
  // a file that ends first), with `reading_failed` set when it was reading.
  int copy_to(std::int64_t offset, std::size_t length, std::intptr_t file, std::int64_t to,
              bool &reading_failed) const;

 private:
  std::intptr_t handle_ = -1;
  int error_ = 0;
};

// Writes all `length` bytes into `file` at `offset` (a positional write, safe
// on several threads at once). 0, or the error number of what failed (ENOSPC
// for a write that takes nothing).
int write_at(std::intptr_t file, const unsigned char *bytes, std::size_t length,
             std::int64_t offset);

// The system's words for error `error` of the calls above.
bounded_text<256> system_words(int error);

}  // namespace zacc::engine

#endif
