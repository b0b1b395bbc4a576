// The operating-system services the tools need beyond the standard library,
// so that nothing else in them depends on the platform. os_posix.cpp and
// os_win32.cpp implement them; atomic_output.h builds its outputs on them.
#ifndef ZACC_TOOLS_COMMON_OS_H
#define ZACC_TOOLS_COMMON_OS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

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

enum class create_result { created, exists, failed };

// Creates the empty file `path` only when nothing has that name yet (not
// even a dangling link), and tracks it at once (below). It gets the mode
// that `mode_of` has when that is a regular file, else the mode a new file
// gets. `failed` sets `error` to the cause.
create_result create_tracked(const std::string &path, const std::string &mode_of,
                             std::string &error);
// Renames `from` over `to` in one step; refuses when `to` exists and is not
// a regular file. False with `error` set.
bool replace(const std::string &from, const std::string &to, std::string &error);
// Removes a tracked file and stops tracking it.
void remove_tracked(const std::string &path);
// Stops tracking a file that is no longer under its name.
void untrack(const std::string &path);
// The directory for temporary files that have no target beside them,
// without a trailing separator.
std::string temporary_directory();
// Copies the file's bytes to standard output, unchanged. False with
// `error` set.
bool copy_to_stdout(const std::string &path, std::string &error);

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
// takes more of the limit than the library's threads use. Nothing where no
// such limit is set, or the allocator has no such pools.
void share_allocator_pools_under_a_limit();

// Whether the pages of a file mapped at `data` (page-aligned) are, nearly
// all, in the system's page cache, judged from a sample of them; true where
// the system cannot tell. Threads that fault the pages of a file in
// together contend in the kernel, the more so when memory is short.
bool mapping_in_memory(const void *data, std::size_t size);

}  // namespace zacc::tools::os

#endif
