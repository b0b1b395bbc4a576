// The operating-system services the tools need beyond the standard library,
// so that nothing else in them depends on the platform. os_posix.cpp and
// os_win32.cpp implement them; atomic_output.h builds its outputs on them.
#ifndef ZACC_TOOLS_COMMON_OS_H
#define ZACC_TOOLS_COMMON_OS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zacc::tools::os {

// What a path names, following symbolic links. Two paths with equal
// identities name the same file, however they are spelled.
struct file_identity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool regular = false;
  bool directory = false;
  friend bool operator==(const file_identity &a, const file_identity &b) {
    return a.device == b.device && a.inode == b.inode;
  }
};

// The identity of `path`, or nullopt with `error` set to the cause
// (`missing` true when nothing exists under that name).
std::optional<file_identity> identify(const std::string &path, std::string &error, bool &missing);
// The identity of standard output, or nullopt when it is closed.
std::optional<file_identity> identify_stdout();

// Empty when `path` can be opened for reading, else the cause. Files that
// are not regular (pipes) are not opened here, so nothing of them is
// consumed.
std::string read_problem(const std::string &path);

// Outputs are made so that no name is ever followed where someone else may
// have put a link: the destination directory is opened one component at a
// time and held open, the new file is created in it exclusively (mode 0600,
// never through a link), written only through the handle it was created
// with, and renamed into place relative to the directory.

// A POSIX file descriptor or a Windows HANDLE.
using native_file = std::intptr_t;
inline constexpr native_file no_file = -1;

// An open file or directory, closed with the object.
class file_handle {
 public:
  file_handle() = default;
  explicit file_handle(native_file f, std::string path = {}) : f_(f), path_(std::move(path)) {}
  ~file_handle() { reset(); }
  file_handle(file_handle &&o) noexcept
      : f_(std::exchange(o.f_, no_file)), path_(std::move(o.path_)) {}
  file_handle &operator=(file_handle &&o) noexcept {
    if (this != &o) {
      reset();
      f_ = std::exchange(o.f_, no_file);
      path_ = std::move(o.path_);
    }
    return *this;
  }
  file_handle(const file_handle &) = delete;
  file_handle &operator=(const file_handle &) = delete;

  bool valid() const { return f_ != no_file; }
  native_file get() const { return f_; }
  // The name it was opened by, for messages (and, on Windows, to name what
  // is made in a directory).
  const std::string &path() const { return path_; }
  void reset();

 private:
  native_file f_ = no_file;
  std::string path_;
};

// A directory this process created, removed again when a run fails.
struct made_directory {
  file_handle parent;
  std::string name;
};

// Opens the directory `path` to make outputs in, one component at a time.
// A symbolic link on the way is followed only when it belongs to the user
// running the tool or to root: another user's link is refused, the message
// naming it. With `made` given, missing components are created (mode 0777
// less the umask) and recorded there, outermost first. An invalid handle
// with `error` set to the cause.
file_handle open_directory(const std::string &path, std::vector<made_directory> *made,
                           std::string &error);
// Removes the recorded directories that are empty, innermost first. Until
// then or keep_made_directories(), the termination signals remove them too
// (after the tracked files, below; on POSIX systems).
void remove_made_directories(std::vector<made_directory> &made);
// Keeps the recorded directories: a run that succeeded leaves them.
void keep_made_directories(std::vector<made_directory> &made);

enum class entry_type { missing, regular, link, directory, other };
struct entry {
  entry_type type = entry_type::missing;
  unsigned mode = 0;  // permission bits of a regular file
};
// What `name` in `directory` is, links not followed. Nullopt with `error`.
std::optional<entry> look_at(const file_handle &directory, const std::string &name,
                             std::string &error);

enum class create_result { created, exists, failed };
// Creates the file `name` in `directory` only when nothing has that name
// (not even a dangling link), mode 0600, open for writing in `file`, and
// tracks it at once (below). `failed` sets `error`.
create_result create_file(const file_handle &directory, const std::string &name, file_handle &file,
                          std::string &error);
// Opens the device or pipe `path` for writing as it is, never through a
// link at its name (its directory is opened as open_directory does);
// refuses anything else (a file swapped in since it was looked at). An
// invalid handle with `error` set.
file_handle open_device(const std::string &path, std::string &error);
// Gives `file` the permission bits `mode` (none of set-user or set-group)
// and sends its bytes to the disk. False with `error` set.
bool finish_file(const file_handle &file, unsigned mode, std::string &error);
// Whether `name` in `directory` (not followed) is the open `file`: a new
// file that someone else replaced under its name is not renamed into place.
bool names_file(const file_handle &directory, const std::string &name, const file_handle &file);
// The mode a new file gets: 0666 less the umask.
unsigned new_file_mode();
// Renames the tracked file `from`, open as `file`, over `to` in
// `directory`, and stops tracking it. False with `error` set.
bool rename_file(const file_handle &directory, const file_handle &file, const std::string &from,
                 const std::string &to, std::string &error);
// Removes the tracked file `name` of `directory` and stops tracking it.
void remove_file(const file_handle &directory, const std::string &name);
// A file without a name in the directory for temporary files (TMPDIR), for
// standard output's bytes until they are complete. Invalid with `error`.
file_handle create_unnamed_temporary(std::string &error);

// Writes all of the bytes to `file`. False with `error` set.
bool write_all(const file_handle &file, const char *data, std::size_t size, std::string &error);
// A C stream writing to `file` (through a duplicate of its handle: closing
// the stream leaves `file` open), buffered by the caller. Null with `error`.
std::FILE *stream_on(const file_handle &file, std::string &error);
// Copies the bytes of `file`, from its start, to standard output,
// unchanged. False with `error` set.
bool copy_to_stdout(const file_handle &file, std::string &error);
// Whether standard output is a terminal.
bool stdout_is_terminal();

// Tracked files are removed when the process is ended by interrupt,
// termination, hangup, a broken pipe or the file size limit (on Windows:
// Ctrl+C, Ctrl+Break, a closed console, logoff, shutdown); a signal ignored
// when the process started (nohup) stays ignored. The handlers are
// installed with the first tracked file.

// A bus error prints `message` and exits with `status`, removing the
// tracked files first. It is the last resort for a memory-mapped accounting
// file cut short by someone else where kvdms cannot see it first: a cut
// since its last look at the file's size, and records the library still
// holds past the cut. Every other cut kvdms reports as damage.
void install_bus_error_handler(const std::string &message, int status);

// Makes the standard streams pass bytes on unchanged, so that messages,
// accounting files and reports on the standard streams end lines in "\n"
// on every system.
void use_binary_standard_streams();

// Whether standard error is a terminal that can redraw a status line.
bool stderr_is_smart_terminal();

// The platform as the report headers name it.
const char *platform_name();

// The processors this process may run on (at least 1).
int usable_processors();

// Under a limit on the process's address space, keeps the allocator to one
// pool for all threads: the system's allocator reserves address space for
// a pool of each thread's own (64 MiB each with glibc), which otherwise
// takes more of the limit than the library's threads use. Without such a
// limit, lets each pool grow in large steps: a step is a system call that
// holds the process's memory map, and threads that make thousands of
// identifiers' works at once waited on one another there. Nothing where the
// allocator has no such pools.
void tune_allocator_pools();

// Whether the pages of a file mapped at `data` (page-aligned) are, nearly
// all, in the system's page cache, judged from a sample of them; true where
// the system cannot tell. Threads that fault the pages of a file in
// together contend in the kernel, the more so when memory is short.
bool mapping_in_memory(const void *data, std::size_t size);

}  // namespace zacc::tools::os

#endif
