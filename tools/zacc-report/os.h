// The few operating-system services the tool needs beyond the standard
// library, so that nothing else depends on the platform. os.cpp is the POSIX
// implementation.
#ifndef ZACC_REPORT_OS_H
#define ZACC_REPORT_OS_H

#include <cstdint>
#include <optional>
#include <string>

namespace zacc::report_tool::os {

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

// Creates an empty file in `directory` whose name starts with `stem`, for
// writing a report that replaces `final_path` later; it gets the mode that
// `final_path` has, or that a new file would get. Returns its path, or
// nullopt with `error` set.
std::optional<std::string> create_temporary(const std::string &directory, const std::string &stem,
                                            const std::string &final_path, std::string &error);
// Replaces `final_path` by `temporary` in one step; refuses when
// `final_path` exists and is not a regular file. False with `error` set.
bool replace(const std::string &temporary, const std::string &final_path, std::string &error);
void remove_file(const std::string &path);
// The directory for temporary files that have no target beside them.
std::string temporary_directory();
// Copies the file's bytes to standard output. False with `error` set.
bool copy_to_stdout(const std::string &path, std::string &error);

// Temporary files removed when the process is ended by a signal.
void track_temporary(const std::string &path);
void untrack_temporary(const std::string &path);

// Handlers for the process: a bus error prints `bus_error_message` and exits
// with `bus_error_status`; interrupt and termination remove the tracked
// temporary files first. The bus error is the last resort for a
// memory-mapped accounting file cut short by someone else where kvdms cannot
// see it first: a cut since its last look at the file's size, and records
// the library still holds past the cut. Every other cut kvdms reports as
// damage, and the reports before it are kept.
void install_signal_handlers(const std::string &bus_error_message, int bus_error_status);

// Makes the standard streams pass bytes on unchanged, so that messages,
// the dry run and reports sent to standard output end lines in "\n" on
// every system.
void use_binary_standard_streams();

// Whether standard error is a terminal that can redraw a status line.
bool stderr_is_smart_terminal();

// The platform as the report headers name it.
const char *platform_name();

}  // namespace zacc::report_tool::os

#endif
