// Outputs that appear whole or not at all. A regular file, new or
// replaced, is written under a temporary name beside it and renamed over
// it in one step once complete, so a failed or interrupted run never leaves
// a cut-short file under the final name, and a replaced file keeps its
// mode. Devices and pipes are written directly: they cannot be replaced,
// and renaming over /dev/null would destroy it for every program. Standard
// output is either written directly by the caller or, for writers that
// need a file name, staged in the system's temporary directory and copied
// out once complete.
//
// Temporary files are removed on every way out the tools take: a failed
// commit, discard(), the destructor during unwinding, and the termination
// signals (see os.h).
#ifndef ZACC_TOOLS_COMMON_ATOMIC_OUTPUT_H
#define ZACC_TOOLS_COMMON_ATOMIC_OUTPUT_H

#include <optional>
#include <string>
#include <string_view>

#include "common/os.h"

namespace zacc::tools {

// Written instead of a path: standard output.
inline constexpr std::string_view standard_output_path = "-";

enum class output_mode {
  replace,          // a regular file, new or replaced
  write_through,    // a device or pipe that exists already
  standard_output,  // "-"
};

struct output_place {
  output_mode mode = output_mode::replace;
  // replace: the file to replace, links resolved, absolute; write_through:
  // the name as given; standard_output: "-".
  std::string path;
  // Of what exists there now (of standard output for "-", when open).
  std::optional<os::file_identity> identity;
};

// Where the bytes for the output named `name` go. Nullopt with `error` set
// to the cause when it cannot be an output: a directory, or a name that
// cannot be looked at for a reason other than being missing.
std::optional<output_place> place_output(const std::string &name, std::string &error);

// Creates an empty file in `directory` named "." + `stem` + "." and six
// random characters, trying other names while the one tried exists (a
// bounded number of times). It is tracked for removal on termination and
// gets the mode `mode_of` has when that is a regular file, else the mode a
// new file gets. Nullopt with `error` set.
std::optional<std::string> create_temporary(const std::string &directory, const std::string &stem,
                                            const std::string &mode_of, std::string &error);

class atomic_output {
 public:
  atomic_output() = default;
  ~atomic_output() { discard(); }
  atomic_output(atomic_output &&other) noexcept;
  atomic_output &operator=(atomic_output &&other) noexcept;
  atomic_output(const atomic_output &) = delete;
  atomic_output &operator=(const atomic_output &) = delete;

  // Starts the output to `place`: a replaced file gets its temporary file
  // beside it, standard output one in the system's temporary directory
  // named after `stdout_stem`; a device or pipe none. False with `error`
  // set to the cause.
  bool begin(const output_place &place, std::string_view stdout_stem, std::string &error);
  // The file to write now: the temporary file, or the device or pipe.
  const std::string &path() const { return staged() ? temporary_ : target_; }
  bool staged() const { return !temporary_.empty(); }
  // Moves what was written into place: renames the temporary file over the
  // target, or copies it to standard output. The temporary file is gone
  // afterwards either way. False with `error` set to the cause.
  bool commit(std::string &error);
  // Removes the temporary file, leaving the target as it was.
  void discard();

 private:
  output_mode mode_ = output_mode::replace;
  std::string target_;
  std::string temporary_;
};

}  // namespace zacc::tools

#endif
