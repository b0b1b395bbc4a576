// Outputs that appear whole or not at all, and that nobody else can
// redirect. A regular file, new or replaced, is written to a new file made
// beside it (exclusively, mode 0600, never through a link) in its directory,
// which is opened one component at a time and held open; the new file is
// written only through the handle it was made with, sent to the disk, given
// the mode of the file it replaces (0666 less the umask for a new one) and
// renamed over the final name relative to that directory. A symbolic link
// at the final name is refused unless the rules say to replace links (the
// link itself is then replaced; its target is never touched). Devices and
// pipes are written directly: they cannot be replaced, and renaming over
// /dev/null would destroy it for every program. Standard output's bytes are
// held in a file without a name in the temporary directory and copied out
// once complete.
//
// A run with several outputs calls ready() on every one before it commits
// the first, so that a refusal replaces nothing. Temporary files are removed
// on every way out the tools take: a failed commit, discard(), the
// destructor during unwinding, and the termination signals (see os.h).
//
//   atomic_output out;
//   if (!out.begin(name, rules, error)) ...          // refused or failed
//   write through out.file() (os::stream_on, output_stream, kvdms)
//   if (!out.ready(error) || !out.commit(error)) ...
#ifndef ZACC_TOOLS_COMMON_ATOMIC_OUTPUT_H
#define ZACC_TOOLS_COMMON_ATOMIC_OUTPUT_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/os.h"

namespace zacc::tools {

// Written instead of a path: standard output.
inline constexpr std::string_view standard_output_path = "-";

// What the user allowed.
struct output_rules {
  // A symbolic link at an output's name is replaced by the output (the link,
  // never what it points to) instead of being refused.
  bool replace_links = false;
};

enum class output_mode {
  replace,          // a regular file, new or replaced
  write_through,    // a device or pipe that exists already
  standard_output,  // "-"
};

struct output_place {
  output_mode mode = output_mode::replace;
  // The name as given ("-" for standard output).
  std::string path;
  // Of what the name leads to now, links followed, for telling two names of
  // one file apart (of standard output for "-", when open).
  std::optional<os::file_identity> identity;
};

// Where the bytes for the output named `name` go. Nullopt with `error` set
// to the cause when it cannot be an output: a directory, or a name that
// cannot be looked at for a reason other than being missing. A symbolic
// link is placed as a file to replace; begin() decides on it.
std::optional<output_place> place_output(const std::string &name, std::string &error);

class atomic_output {
 public:
  atomic_output() = default;
  ~atomic_output() { discard(); }
  atomic_output(atomic_output &&other) noexcept;
  atomic_output &operator=(atomic_output &&other) noexcept;
  atomic_output(const atomic_output &) = delete;
  atomic_output &operator=(const atomic_output &) = delete;

  // Checks the destination and makes the file to write. False with `error`
  // set to the cause (a link refused names itself as a link). With `made`
  // given, the missing directories of a file are made and recorded there
  // (see os::open_directory), for the caller to keep or remove.
  bool begin(const output_place &place, const output_rules &rules, std::string &error,
             std::vector<os::made_directory> *made = nullptr);
  // The output `name` ("-" for standard output) placed and begun.
  bool begin(const std::string &name, const output_rules &rules, std::string &error);
  // The file to write: the new file, the device or pipe, or the holder of
  // standard output's bytes.
  const os::file_handle &file() const { return file_; }
  bool staged() const { return !temporary_.empty() || mode_ == output_mode::standard_output; }
  // Whether the output is standard output on a terminal.
  bool to_terminal() const { return terminal_; }
  // Sends the new file to the disk with its final mode and checks its
  // destination again (a link put there meanwhile is refused). False with
  // `error` set.
  bool ready(std::string &error);
  // Moves what was written into place (ready() first, if not done): renames
  // the new file over the final name, or copies the bytes to standard
  // output. The new file is gone afterwards either way. False with `error`.
  bool commit(std::string &error);
  // Removes the new file, leaving the destination as it was.
  void discard();

 private:
  bool check_destination(std::string &error);

  output_mode mode_ = output_mode::replace;
  output_rules rules_;
  std::string name_;       // as given, for messages
  std::string final_;      // the final name in directory_
  std::string temporary_;  // the new file's name in directory_
  os::file_handle directory_;
  os::file_handle file_;
  unsigned final_mode_ = 0;
  bool terminal_ = false;
  bool ready_ = false;
};

}  // namespace zacc::tools

#endif
